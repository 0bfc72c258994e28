"""compare.py swaps: degree-preserving double edge swaps on every representation of the list and on the peers
(peers.py), over a sweep of graph sizes (N, E).

For each size one seeded G(N, E) graph is made by edge_swaps itself (--swaps 0 --output) and handed to every
program as the same edge-list file.  A cell is one program at one size; runs go in rounds, each round every
cell once (in a fresh order), so that a slow phase of the machine spreads over all of them; a size that --runs-at
gives fewer runs (the largest, whose every run reads a large file) leaves the later rounds.  Peak memory is each
run's own (wait4 through GNU time), the largest of the cell's runs.  Beside them, at each size: a directed cell,
edge_swaps --directed on a seeded random digraph against the peers' directed swaps, ranked apart the same way;
each representation's cache lines a trial and its fraction of the memory system's limit (limit.py: cachegrind
runs first, --jobs at a time, at the sizes of --count-sizes, then memory_limit once); and last, many samples on many threads (scaling.py).

Results: swaps.md (report.py), swaps.json (result.py), swaps.png and swaps_scaling.png (gnuplot), published
together into --out; with --readme the Markdown replaces the swaps section of that page (docs/comparison.md).
"""

import os
import random
import shutil
import tempfile

from . import calibration, cells as swap_cells, limit, options, peers, report, result, scaling
from ..common import cleanup, files, gnuplot, listing, machine, process, sections
from ..common.errors import Failure, UsageError

TIME_LIMIT = 1800


def chosen(settings, names):
    """The peers and modules --programs names (all of them without it); UsageError for a name not there."""
    if not settings.programs:
        return set(names)
    unknown = [p for p in settings.programs if p not in names]
    if unknown:
        raise UsageError(f"--programs: {', '.join(unknown)} is not among {', '.join(names)}")
    return set(settings.programs)


def make_graph(settings, work, size, directed=False):
    """A seeded random graph (or digraph) of size in work, made by edge_swaps itself; its path."""
    n, e = size
    path = os.path.join(work, f"{'digraph' if directed else 'graph'}_{n}_{e}.txt")
    process.checked([os.path.join(settings.bin_dir, "edge_swaps"), *(["--directed"] if directed else []), "--nodes",
                     str(n), "--edges", str(e), "--swaps", "0", "--seed", str(settings.seed), "--output", path,
                     "--json"], time_limit=TIME_LIMIT, where=f"edge_swaps: making {'D' if directed else 'G'}({n}, {e})")
    return path


def calibrate_program(settings):
    """edge_swaps measures this machine's speeds (--calibrate) before any run: the directed cells and the scaling
    take its default, which it chooses by them, and a counted run under valgrind must find them made rather than
    measure them inside the tool.  Not where the environment tells it never to (EDGE_SWAPS_NO_CALIBRATE)."""
    if os.environ.get("EDGE_SWAPS_NO_CALIBRATE"):
        return
    files.log("compare: swaps: edge_swaps --calibrate (this machine's swap speeds, kept in the user's cache)")
    process.checked([os.path.join(settings.bin_dir, "edge_swaps"), "--calibrate"], time_limit=TIME_LIMIT,
                    where="edge_swaps --calibrate")


def size_cells(settings, modules, names, size, work, graph, notes):
    """The cells of one size, the steady peers' trials calibrated."""
    here = swap_cells.representation_cells(settings, modules, names, size, graph)
    here += swap_cells.peer_cells(settings, names, size, graph, notes)
    if not settings.no_directed and size in settings.directed_sizes:
        here += swap_cells.directed_cells(settings, names, size, make_graph(settings, work, size, True), notes)
    elif not settings.no_directed:
        notes.add(f"directed: no cell at N = {size[0]}, E = {size[1]} (--directed-sizes)")
    for cell in here:
        if cell.steady:
            calibration.calibrate(cell, settings.peer_trials)
    return here


def sweep(settings, build, names):
    """The cells, counted first (--jobs at a time), then the machine's limit, the timed rounds and the scaling.
    Returns (cells, scaling points, the limit's report, the cache model or None, notes)."""
    notes, cells, memory_limit, model = set(), [], None, None
    # The graphs' files go to the system's temporary folder, not into --out (a results folder under version
    # control would see them while the sweep runs).
    with cleanup.temporary_dir(tempfile.gettempdir(), "swaps-") as work:
        sizes = dict.fromkeys([*settings.sizes, *([] if settings.no_scaling else settings.scaling_sizes)])
        graphs = {size: make_graph(settings, work, size) for size in sizes}
        for size in settings.sizes:
            cells += size_cells(settings, build["modules"], names, size, work, graphs[size], notes)
        ran = swap_cells.measured(cells)
        counted = [c for c in ran if c.kind == "representation" and not c.directed and c.size in settings.count_sizes]
        if not settings.no_count:
            notes.update(f"lines a trial: not counted at N = {n}, E = {e} (--count-sizes)" for n, e in settings.sizes
                         if (n, e) not in settings.count_sizes)
        if not settings.no_count and counted:
            files.log(f"compare: swaps: counting {len(counted)} cells, {settings.jobs} runs at a time")
            model = limit.count_all(counted, settings)
        if os.access(os.path.join(settings.bin_dir, "memory_limit"), os.X_OK):
            memory_limit = limit.measure_limit(settings.bin_dir, settings.limit_bytes)
        else:
            notes.add("the memory system's limit: not measured, memory_limit is not in --bin-dir")
        order = random.Random(settings.seed)
        rounds = max(options.runs_of(settings, size) for size in settings.sizes)
        for round_number in range(rounds):
            here = [c for c in ran if options.runs_of(settings, c.size) > round_number]
            files.log(f"compare: swaps: round {round_number + 1} of {rounds}, {len(here)} cells")
            for cell in order.sample(here, len(here)):
                calibration.run_cell(cell)
        points = [] if settings.no_scaling else scaling.points(settings, graphs)
        scaling.run_all(points, settings)
    if settings.skipped_threads and not settings.no_scaling:
        notes.add(f"scaling: {', '.join(map(str, settings.skipped_threads))} threads left out, above the "
                  f"{options.usable_cores()} cores this process may use")
    return cells, points, memory_limit, model, sorted(notes)


def check_early(settings, build):
    """What can be refused before the first run, after the README: the programs named, the tools and --out."""
    modules = [m["module"] for m in build["modules"]]
    names = chosen(settings, [*peers.BY_NAME, *modules])
    if settings.scaling_graph is not None and settings.scaling_graph not in modules:
        raise UsageError(f"--scaling-graph: {settings.scaling_graph} is not among {', '.join(modules)}")
    if not settings.no_count and not shutil.which(settings.valgrind):
        raise UsageError(f"{settings.valgrind}: valgrind is needed for the counted figures (Debian package "
                         "valgrind), or pass --no-count")
    if not gnuplot.available():
        raise Failure("gnuplot is needed for the plot (Debian package gnuplot-nox)")
    files.check_out(settings.out)
    return names


def main(argv):
    settings = options.parse_options(argv)
    if settings.readme:
        files.check_readme(settings.readme)
        sections.check(settings.readme, (report.SECTION,))
    build = listing.build_listing(settings.bin_dir, sorted({n for n, _ in settings.sizes}))
    names = check_early(settings, build)
    calibrate_program(settings)
    loads = [os.getloadavg()[0]]
    cells, points, memory_limit, model, notes = sweep(settings, build, names)
    loads.append(os.getloadavg()[0])
    m = {**machine.machine(settings.bin_dir, build, build["modules"], loads, model), "memory_limit": memory_limit}
    run = result.SwapRun(m, cells, notes, settings.method(), points)
    text = report.markdown(run)
    generated = {"swaps.md": text, result.FILE: result.document(run, settings)}
    new_readme = None
    if settings.readme:
        readme_text = sections.check(settings.readme, (report.SECTION,))
        new_readme = (settings.readme, sections.splice(readme_text, report.SECTION, text, settings.readme))
    files.publish(settings.out, generated, draw=report.draw(cells, points), readme=new_readme)
    files.write_stdout(text)
    pngs = ["swaps.png", *(["swaps_scaling.png"] if points else [])]
    files.log(f"compare: swaps: wrote {', '.join(sorted([*generated, *pngs]))} in {settings.out}"
              + (f", and {settings.readme}" if settings.readme else ""))
    return 0
