"""compare.py swaps: degree-preserving double edge swaps on every representation of the list and on the peers
(igraph, graph-tool, NetworkX), over a sweep of graph sizes (N, E).

For each size one seeded G(N, E) graph is made by edge_swaps itself (--swaps 0 --output) and handed to every
program as the same edge-list file.  A cell is one program at one size; runs go in rounds, each round every
cell once (in a fresh order), so that a slow phase of the machine spreads over all of them.  A cell's figure
is the median of its runs' rates, its range the lowest and highest run; two cells whose ranges overlap are
called a tie.  Peak memory is each run's own (wait4 through GNU time), the largest of the cell's runs.

What each figure counts: edge_swaps, igraph and graph-tool count trials (attempted swaps, rejections
included), in CPU time (user + system) of the trial loop or of the library call; NetworkX counts accepted
swaps only (it retries until the count is reached), so it is compared with our accepted swaps per second.
igraph and graph-tool build an index in every call before its first trial: each run makes two calls, T / 100
and T trials, and its steady rate is the difference of the two.  That difference holds only when the trials
outweigh the index, so T is set per size by first runs of each such peer (not counted), from --peer-trials
up, until the index is a tenth of the long call (twice the margin of a fifth), and raised again after a run
whose index took more than a fifth.  A peer whose runs range over more
than a factor MAX_PEER_SPREAD is flagged unsteady and given no ratio.

Beside them, at each size: a directed cell, edge_swaps --directed on a seeded random digraph against igraph's
and graph-tool's directed swaps, ranked apart the same way; each representation's cache lines a trial and its
fraction of the memory system's limit (limit.py: cachegrind runs first, --jobs at a time, then memory_limit
once); and last, many samples on many threads (scaling.py).

Results: swaps.md (machine, table, conclusions, the limit, the scaling), swaps.json (every run),
swaps.png and swaps_scaling.png (gnuplot), published together into --out; with --readme the Markdown
replaces the README's swaps section.
"""

import json
import math
import os
import random
import shutil
import statistics
import tempfile

from . import cleanup, files, limit, listing, machine, options, plot, process, results, scaling, sections
from .errors import Failure, UsageError
from .process import checked_json, figure
from .table import Column, human, markdown

PEERS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "peers")
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's networkx and graph_tool are importable from it only
DEFAULT_SIZES = "1000:10000,10000:100000,100000:1000000,1000000:10000000"
MAX_SIZES = 100
TRIALS = "{trials}"  # where a cell's command takes its trials
SECTION = "swaps"
FILE = "swaps.json"
SCHEMA = "graph-swap-bench results"
NETWORKX_MAX_EDGES = 1000000  # beyond, reading the graph alone takes minutes and gigabytes
TIME_LIMIT = 1800
SETUP_SHARE = 0.2  # the most of a steady-rate peer's long call its index may take
SETUP_MARGIN = 2.0
CALIBRATION_RUNS = 3
MAX_PEER_TRIALS_FACTOR = 100  # a peer's trials at most this many times --peer-trials
MAX_PEER_SPREAD = 1.5  # a peer's highest run over its lowest beyond which its rate is not used for a ratio
LABELS = {"igraph": "igraph igraph_rewire", "graph-tool": "graph-tool random_rewire",
          "networkx": "NetworkX double_edge_swap"}


def size_pairs(text, option):
    """N:E pairs, comma-separated, each given once."""
    sizes = text.split(",")
    if len(sizes) > MAX_SIZES:
        raise UsageError(f"{option}: {len(sizes)} sizes, more than the {MAX_SIZES} a sweep takes")
    pairs = []
    for s in sizes:
        n, colon, e = s.partition(":")
        if not colon:
            raise UsageError(f"{option}: {s!r} is not an N:E pair")
        pairs.append((options.count(n, option, 2), options.count(e, option, 2, 2**63 - 1)))
    options.distinct([f"{n}:{e}" for n, e in pairs], option)
    return pairs


def parse_args(argv):
    p = options.Parser(prog="compare.py swaps", description="Degree-preserving edge swaps, compared.")
    p.add_argument("--bin-dir", default=os.environ.get("GRAPH_BENCH_BIN", "build-bench/bin"),
                   help="where the programs are (default: build-bench/bin)")
    p.add_argument("--out", default="build-bench/results", help="folder for the results (default: build-bench/results)")
    p.add_argument("--sizes", default=DEFAULT_SIZES, help=f"N:E pairs, comma-separated (default: {DEFAULT_SIZES})")
    p.add_argument("--runs", default="5", help="runs per cell (rounds; default: 5)")
    p.add_argument("--trials", default="10000000", help="trials per run of edge_swaps (default: 10000000)")
    p.add_argument("--peer-trials", default="1000000",
                   help="the fewest trials per run of igraph and graph-tool; more where their index needs it "
                        "(default: 1000000)")
    p.add_argument("--networkx-swaps", default="20000", help="accepted swaps per run of NetworkX (default: 20000)")
    p.add_argument("--programs", default="", help="comma-separated modules and peers to run (default: all)")
    p.add_argument("--memory-cap", default="4", help="GiB: skip a representation that allocates more (default: 4)")
    p.add_argument("--seed", default="1", help="the graphs' and the programs' seed (default: 1)")
    p.add_argument("--readme", help="README to update between its swaps markers")
    p.add_argument("--no-directed", action="store_true",
                   help="skip the directed cells (edge_swaps --directed against the peers' directed swaps)")
    p.add_argument("--no-count", action="store_true", help="skip the counted runs (cachegrind's lines a trial)")
    p.add_argument("--count-trials", default="100000",
                   help="trials of the shorter counted run; the longer does twice as many (default: 100000)")
    p.add_argument("--jobs", default=str(options.default_jobs()),
                   help=f"counted runs at a time (default: {options.default_jobs()}, about half the cores)")
    p.add_argument("--valgrind", default="valgrind", help="the valgrind to count with (default: valgrind)")
    p.add_argument("--cache-model", default="machine", choices=options.CACHE_MODELS,
                   help="cachegrind's cache model, as the flip sweep's --cache-model (default: machine)")
    p.add_argument("--limit-bytes", default="",
                   help="memory_limit's buffer (default: its own, four times the last-level cache)")
    p.add_argument("--no-scaling", action="store_true", help="skip the many-samples scaling over threads")
    p.add_argument("--scaling-sizes", default=scaling.DEFAULT_SIZES,
                   help=f"N:E pairs of the scaling (default: {scaling.DEFAULT_SIZES})")
    p.add_argument("--scaling-threads", default=scaling.DEFAULT_THREADS,
                   help=f"thread counts of the scaling, those above the usable cores left out (default: "
                        f"{scaling.DEFAULT_THREADS})")
    p.add_argument("--scaling-samples", default="16", help="samples a run of the scaling (default: 16)")
    p.add_argument("--scaling-trials", default="2000000", help="trials a sample of the scaling (default: 2000000)")
    p.add_argument("--scaling-runs", default="3", help="runs a point of the scaling (default: 3)")
    p.add_argument("--scaling-graph", help="the representation of the scaling (default: edge_swaps' own choice)")
    a = p.parse_args(argv)
    a.count_trials = options.count(a.count_trials, "--count-trials", 1, 2**62)
    a.jobs = options.count(a.jobs, "--jobs", 1, 1024)
    a.limit_bytes = options.count(a.limit_bytes, "--limit-bytes", 4096, 2**62) if a.limit_bytes else None
    a.scaling_samples = options.count(a.scaling_samples, "--scaling-samples", 1, 10000000)
    a.scaling_trials = options.count(a.scaling_trials, "--scaling-trials", 1, 2**63 - 1)
    a.scaling_runs = options.count(a.scaling_runs, "--scaling-runs", 1, 1000)
    threads = options.distinct([options.count(t, "--scaling-threads", 1, 1024)
                                for t in a.scaling_threads.split(",")], "--scaling-threads")
    a.scaling_threads = sorted(t for t in threads if t <= scaling.usable_cores())
    if not a.scaling_threads and not a.no_scaling:
        raise UsageError(f"--scaling-threads: none of {', '.join(map(str, threads))} is within the "
                         f"{scaling.usable_cores()} cores this process may use")
    a.skipped_threads = sorted(t for t in threads if t > scaling.usable_cores())
    a.runs = options.count(a.runs, "--runs", 1, 1000)
    a.trials = options.count(a.trials, "--trials", 1, 2**63 - 1)
    a.peer_trials = options.count(a.peer_trials, "--peer-trials", 100, 2**63 - 1)
    a.networkx_swaps = options.count(a.networkx_swaps, "--networkx-swaps", 1)
    a.seed = options.count(a.seed, "--seed", 0)
    try:
        cap = float(a.memory_cap)
    except ValueError:
        raise UsageError(f"--memory-cap: {a.memory_cap!r} is not a number of GiB") from None
    if not (math.isfinite(cap) and 0 < cap <= 1e6):
        raise UsageError(f"--memory-cap: {a.memory_cap} is outside 0 to 1000000 GiB")
    a.memory_cap = cap
    a.sizes = size_pairs(a.sizes, "--sizes")
    a.scaling_sizes = size_pairs(a.scaling_sizes, "--scaling-sizes")
    a.programs = options.distinct(a.programs.split(","), "--programs") if a.programs else []
    for option, path in (("--out", a.out), ("--bin-dir", a.bin_dir), ("--readme", a.readme),
                         ("--valgrind", a.valgrind)):
        if path is not None and (not path or "\0" in path):
            raise UsageError(f"{option}: {path!r} is not a path the runner takes")
    return a


# ---------------------------------------------------------------- cells


class Cell:
    """A program at one size with its runs.  kind: 'representation' or 'peer'; counts: what its rate counts."""

    def __init__(self, kind, name, label, size, argv, counts, steady=False, directed=False):
        self.kind, self.name, self.label, self.size, self.argv = kind, name, label, size, argv
        self.counts, self.steady, self.directed = counts, steady, directed
        self.runs = []
        self.trials = None  # a run's trials where the command takes them
        self.counted = None  # lines a trial (limit.count_all)

    def command(self, trials):
        """The cell's command with its trials in the place kept for them."""
        return [str(trials) if arg == TRIALS else arg for arg in self.argv]

    def run(self, trials, where):
        """One run of the cell's command: (report, Finished); a directed cell's report must say so."""
        report, finished = checked_json(self.command(trials), where)
        if self.directed and report.get("kind" if self.kind == "representation" else "directed") not in (
                "directed", True):
            raise Failure(f"{where}: its report does not say that it swapped arcs")
        return report, finished

    def where(self):
        return f"{self.name}{' --directed' if self.directed else ''} at N = {self.size[0]}, E = {self.size[1]}"

    def rate(self, key="rate"):
        return statistics.median(r[key] for r in self.runs)

    def range(self, key="rate"):
        return min(r[key] for r in self.runs), max(r[key] for r in self.runs)

    def unsteady(self):
        low, high = self.range()
        return self.kind == "peer" and (low <= 0 or high / low > MAX_PEER_SPREAD)

    def setup_share(self):
        shares = [r["setup_share"] for r in self.runs if r.get("setup_share") is not None]
        return max(shares) if shares else None

    def record(self):
        low, high = self.range()
        return {"program": self.name, "label": self.label, "kind": self.kind, "nodes": self.size[0],
                "edges": self.size[1], "counts": self.counts, "trials": self.trials,
                "directed": self.directed, "counted": self.counted, "rate": self.rate(), "rate_low": low,
                "rate_high": high, "unsteady": self.unsteady(), "setup_share": self.setup_share(),
                "peak_bytes": max(r["max_rss_kib"] for r in self.runs) * 1024, "runs": self.runs}


def chosen(a, names):
    """The peers and modules --programs names (all of them without it); UsageError for a name not there."""
    if not a.programs:
        return set(names)
    unknown = [p for p in a.programs if p not in names]
    if unknown:
        raise UsageError(f"--programs: {', '.join(unknown)} is not among {', '.join(names)}")
    return set(a.programs)


def peer_cells(a, size, path, notes, directed=False):
    n, e = size
    cells = []
    igraph = os.path.join(a.bin_dir, "igraph_rewire")
    first = ["--directed"] if directed else []
    for name in (p for p in LABELS if p in a.chosen):
        if name == "igraph":
            if not os.access(igraph, os.X_OK):
                notes.add("igraph: skipped, igraph_rewire was not built (no libigraph-dev found by pkg-config)")
                continue
            argv = [igraph, *first, path, TRIALS, str(a.seed)]
        elif name == "networkx" and directed:
            notes.add("networkx: no directed cell (NetworkX 2.8, Debian's, has no directed swap)")
            continue
        elif not available(name):
            notes.add(f"{name}: skipped, not importable by {SYSTEM_PYTHON}")
            continue
        elif name == "networkx" and e > NETWORKX_MAX_EDGES:
            notes.add(f"networkx: skipped above E = {NETWORKX_MAX_EDGES} (reading the graph alone takes minutes "
                      "and gigabytes)")
            continue
        else:
            script = {"graph-tool": "graph_tool_rewire.py", "networkx": "networkx_swap.py"}[name]
            argv = [SYSTEM_PYTHON, os.path.join(PEERS, script), *first, path,
                    TRIALS if name == "graph-tool" else str(a.networkx_swaps), str(a.seed)]
        steady = name != "networkx"
        cells.append(Cell("peer", name, LABELS[name] + (", directed" if directed else ""), size, argv,
                          "trials" if steady else "accepted swaps", steady, directed))
    return cells


def directed_cells(a, size, path, notes):
    """edge_swaps --directed (its own representation) and the peers' directed swaps, on a random digraph."""
    ours = Cell("representation", "edge_swaps", "edge_swaps, directed", size,
                [os.path.join(a.bin_dir, "edge_swaps"), "--directed", "--input", path, "--swaps", TRIALS,
                 "--seed", str(a.seed), "--json"], "trials", directed=True)
    ours.trials = a.trials
    return [ours, *peer_cells(a, size, path, notes, directed=True)]


_available = {}


def available(name):
    if name not in _available:
        module = {"graph-tool": "graph_tool", "networkx": "networkx"}[name]
        ok = os.access(SYSTEM_PYTHON, os.X_OK)
        if ok:
            f = process.run([SYSTEM_PYTHON, "-c", f"import {module}"], time_limit=120, where=f"import {module}")
            ok = f.returncode == 0
        _available[name] = ok
    return _available[name]


def representation_cells(a, build, size, path, notes):
    n, _ = size
    cells = []
    for m in build["modules"]:
        if m["module"] not in a.chosen:
            continue
        allocated = m["bytes"].get(str(n), 0)
        if n > m["max_nodes"]:
            notes.add(f"{m['module']}: skipped at N = {n}, above its {m['max_nodes']} nodes")
        elif allocated > a.memory_cap * 2**30:
            notes.add(f"{m['module']}: skipped at N = {n}, it allocates {allocated / 2**30:.1f} GiB "
                      f"(cap {a.memory_cap:g} GiB)")
        else:
            cell = Cell("representation", m["module"], m["label"], size,
                        [os.path.join(a.bin_dir, "edge_swaps"), "--graph", m["module"], "--input", path,
                         "--swaps", TRIALS, "--seed", str(a.seed), "--json"], "trials")
            cell.trials = a.trials
            cells.append(cell)
    return cells


# ---------------------------------------------------------------- runs


def steady_figures(report, where):
    """(steady rate, trials, setup seconds a call) of a two-call peer report: the long call less the short one
    gives the rate, and the short call less its trials at that rate the setup."""
    trials, small = figure(report, "trials", where), figure(report, "small_trials", where)
    full_s, small_s = figure(report, "cpu_us", where) / 1e6, figure(report, "small_cpu_us", where) / 1e6
    if full_s <= small_s or trials <= small:
        return None, trials, small_s
    rate = (trials - small) / (full_s - small_s)
    return rate, trials, max(small_s - small / rate, 0.0)


def enough_trials(rate, setup):
    """The trials that make a peer's index a fifth of its long call, twice over: the index's own time moves
    between runs (7.1 to 8.0 s for igraph at N = 1e6 here), and the rate with the machine."""
    return math.ceil(setup * rate * (1 - SETUP_SHARE) / SETUP_SHARE * SETUP_MARGIN)


def calibrate(cell, a):
    """First runs of a steady-rate peer, not counted, that set its trials: from --peer-trials up, each run's
    index share checked and the trials grown (tenfold at most a step: a short run's steady rate is a small
    difference of two calls and may be far off) until the index is a tenth of the long call or less."""
    cell.trials = a.peer_trials
    for _ in range(CALIBRATION_RUNS):
        report, _ = cell.run(cell.trials, f"{cell.where()}: calibrating")
        rate, trials, setup = steady_figures(report, cell.where())
        if rate is not None and setup / (report["cpu_us"] / 1e6) <= SETUP_SHARE / SETUP_MARGIN:
            return
        wanted = 10 * trials if rate is None else enough_trials(rate, setup)
        cell.trials = min(max(wanted, 2 * trials), 10 * trials, MAX_PEER_TRIALS_FACTOR * a.peer_trials)


def run_cell(cell):
    where = cell.where()
    report, finished = cell.run(cell.trials, where)
    share = None
    if cell.kind == "representation":
        if cell.directed:  # its label: the representation edge_swaps chose
            cell.label = f"{report.get('label', '?')}, directed"
        rate = figure(report, "trials_per_s", where)
        trials = figure(report, "trials", where)
        accepted = rate * figure(report, "accepted", where) / trials if trials else 0.0
    elif not cell.steady:
        rate = accepted = figure(report, "swaps_per_s", where)
    else:
        rate, trials, setup = steady_figures(report, where)
        accepted = None
        if rate is None:  # the clock did not see the long call take longer: its whole rate, index and all
            full_s = figure(report, "cpu_us", where) / 1e6
            if not full_s:
                raise Failure(f"{where}: its calls took no CPU time that the clock could see")
            rate = trials / full_s
        else:
            share = setup / (report["cpu_us"] / 1e6)
            if share > SETUP_SHARE:  # the index took longer than at the calibration: more trials from now on
                cell.trials = max(cell.trials, enough_trials(rate, setup))
    cell.runs.append({"rate": rate, "accepted_per_s": accepted, "setup_share": share,
                      "max_rss_kib": finished.max_rss_kib, "report": report})


def make_graph(a, work, size, directed=False):
    """A seeded random graph (or digraph) of size in work, made by edge_swaps itself; its path."""
    n, e = size
    path = os.path.join(work, f"{'digraph' if directed else 'graph'}_{n}_{e}.txt")
    process.checked([os.path.join(a.bin_dir, "edge_swaps"), *(["--directed"] if directed else []), "--nodes",
                     str(n), "--edges", str(e), "--swaps", "0", "--seed", str(a.seed), "--output", path, "--json"],
                    time_limit=TIME_LIMIT, where=f"edge_swaps: making {'D' if directed else 'G'}({n}, {e})")
    return path


def sweep(a, build):
    """The cells, counted first (--jobs at a time), then the machine's limit, the timed rounds and the
    scaling.  Returns (cells, scaling points, the limit's report, cachegrind's model, notes)."""
    notes, cells = set(), []
    # The graphs' files go to the system's temporary folder, not into --out (a results folder under version
    # control would see them while the sweep runs).
    with cleanup.temporary_dir(tempfile.gettempdir(), "swaps-") as work:
        graphs = {}
        for size in dict.fromkeys([*a.sizes, *([] if a.no_scaling else a.scaling_sizes)]):
            graphs[size] = make_graph(a, work, size)
        for size in a.sizes:
            here = representation_cells(a, build, size, graphs[size], notes)
            here += peer_cells(a, size, graphs[size], notes)
            if not a.no_directed:
                here += directed_cells(a, size, make_graph(a, work, size, directed=True), notes)
            for cell in here:
                if cell.steady:
                    calibrate(cell, a)
            cells += here
        model = None
        if not a.no_count:
            counted = [c for c in cells if c.kind == "representation" and not c.directed]
            files.log(f"compare: swaps: counting {len(counted)} cells, {a.jobs} runs at a time")
            model = limit.count_all(counted, a)
        memory_limit = None
        if os.access(os.path.join(a.bin_dir, "memory_limit"), os.X_OK):
            memory_limit = limit.measure_limit(a.bin_dir, a.limit_bytes)
        else:
            notes.add("the memory system's limit: not measured, memory_limit is not in --bin-dir")
        order = random.Random(a.seed)
        for round_number in range(a.runs):
            files.log(f"compare: swaps: round {round_number + 1} of {a.runs}, {len(cells)} cells")
            for cell in order.sample(cells, len(cells)):
                run_cell(cell)
        points = [] if a.no_scaling else scaling.points(a, graphs)
        scaling.run_all(points, a)
    if a.skipped_threads and not a.no_scaling:
        notes.add(f"scaling: {', '.join(map(str, a.skipped_threads))} threads left out, above the "
                  f"{scaling.usable_cores()} cores this process may use")
    return cells, points, memory_limit, model, sorted(notes)


# ---------------------------------------------------------------- the report


def overlaps(x, y):
    (lo1, hi1), (lo2, hi2) = x.range(), y.range()
    return lo1 <= hi2 and lo2 <= hi1


def trials_of(cell):
    return cell.trials if cell.steady else None


COLUMNS = [
    Column("N", None, lambda c: str(c.size[0])),
    Column("E", None, lambda c: str(c.size[1])),
    Column("program", None, lambda c: c.label, text=True),
    Column("counts", None, lambda c: c.counts, text=True),
    Column("trials a run", None, lambda c: human(trials_of(c)) if trials_of(c) else "–"),
    Column("rate", "/s", lambda c: human(c.rate())),
    Column("range", "/s", lambda c: f"{human(c.range()[0])} to {human(c.range()[1])}"),
    Column("index share", None, lambda c: "–" if c.setup_share() is None else f"{c.setup_share():.0%}"),
    Column("peak memory", "MiB", lambda c: f"{max(r['max_rss_kib'] for r in c.runs) / 1024:.0f}"),
    Column("", None, lambda c: "unsteady" if c.unsteady() else "", text=True),
]


def times_fastest_peer(ours, peer):
    """(median ratio, lowest, highest): our rate over the peer's, the range from the two cells' ranges."""
    (lo, hi), (plo, phi) = ours.range(), peer.range()
    return ours.rate() / peer.rate(), lo / phi, hi / plo


def conclusions(cells, sizes):
    """Each size's cells ranked, undirected and directed apart."""
    lines = []
    for size, directed in ((size, directed) for size in sizes for directed in (False, True)):
        here = [c for c in cells if c.size == size and c.directed == directed]
        trials = sorted((c for c in here if c.counts == "trials"), key=lambda c: -c.rate())
        if not trials:
            continue
        best = trials[0]
        ranked = []
        for c in trials:
            tie = " (tie with the fastest: the runs' ranges overlap)" if c is not best and overlaps(c, best) else ""
            flag = " (unsteady: its runs range over more than a factor 1.5)" if c.unsteady() else ""
            ranked.append(f"{c.label} {human(c.rate())}/s ({c.rate() / best.rate():.2f}){tie}{flag}")
        kind = ", directed" if directed else ""
        lines.append(f"- N = {size[0]}, E = {size[1]}{kind}: " + "; ".join(ranked) + ".")
        ours = [c for c in trials if c.kind == "representation"]
        peers = [c for c in trials if c.kind == "peer"]
        steady = [c for c in peers if not c.unsteady()]
        if ours and steady:
            r, low, high = times_fastest_peer(ours[0], steady[0])
            lines.append(f"  The fastest representation, {ours[0].label}, runs {r:.1f} times the fastest steady "
                         f"peer's rate ({steady[0].label}; {low:.1f} to {high:.1f} from the two ranges).")
        elif ours and peers:
            lines.append(f"  No ratio to the peers: {', '.join(c.label for c in peers)} ranged over more than a "
                         f"factor {MAX_PEER_SPREAD:g} in their runs.")
        nx = [c for c in here if c.name == "networkx"]
        if ours and nx:
            accepted = statistics.median(r["accepted_per_s"] for r in ours[0].runs)
            lines.append(f"  In accepted swaps per second, {ours[0].label} does {human(accepted)}/s, "
                         + (f"against NetworkX's unsteady {human(nx[0].rate())}/s (no ratio)." if nx[0].unsteady()
                            else f"{accepted / nx[0].rate():.0f} times NetworkX's {human(nx[0].rate())}/s."))
    return lines


def settings(a):
    """What the report says of how the cells ran."""
    return {"runs": a.runs, "trials": a.trials, "peer_trials": a.peer_trials, "networkx_swaps": a.networkx_swaps,
            "sizes": [list(size) for size in a.sizes], "calibrated": True, "scaling_samples": a.scaling_samples,
            "scaling_trials": a.scaling_trials, "scaling_runs": a.scaling_runs}


def markdown_report(m, cells, notes, how, points=()):
    """how: settings(...), a dict; points: the scaling's."""
    a = type("Settings", (), {**how, "sizes": [tuple(s) for s in how["sizes"]]})
    out = [f"Machine: {machine.name(m)}, {m['cores']} cores, {m.get('memory_gib')} GiB, Linux {m['kernel']}; "
           f"{m['compiler']}, {m['build_type']}.  {a.runs} runs a cell in alternating rounds; edge_swaps does "
           f"{a.trials} trials a run, igraph and graph-tool "
           + (f"at least {a.peer_trials} (their steady rate, with the trials that keep each call's index under "
              f"{SETUP_SHARE:.0%} of it" if a.calibrated else
              f"{a.peer_trials} (their steady rate; this run's trials were not set by its peers' index")
           + f"; *index share* is the largest share in the cell's runs), NetworkX {a.networkx_swaps} accepted "
           "swaps.  Rates per CPU second (user + system): median, and the range of the runs; a peer whose range "
           "is wider than a factor "
           f"{MAX_PEER_SPREAD:g} is *unsteady* and given no ratio.", "",
           *markdown(COLUMNS, cells),
           "", "Conclusions (generated from the table):", "", *conclusions(cells, a.sizes)]
    if m.get("memory_limit") or limit.counted_cells(cells):
        out += limit.section(cells, m.get("memory_limit"), (m.get("cache_model") or {}).get("text", "?"))
    out += scaling.section(points, how)
    if notes:
        out += ["", "Skipped:", ""] + [f"- {n}" for n in notes]
    return "\n".join(out) + "\n"


def draw(cells, points):
    """One data block per program (gnuplot's index), E on x, its median rate on y; and the scaling's plot."""
    def make(folder):
        names = list(dict.fromkeys(c.label for c in cells))
        blocks = ["".join(f"{c.size[1]} {c.rate():.0f}\n" for c in cells if c.label == name) for name in names]
        files.write_file(os.path.join(folder, "swaps.dat"), "\n\n".join(blocks))
        lines = ", ".join(f"'swaps.dat' index {i} using 1:2 with linespoints title {plot.quote(name)}"
                          for i, name in enumerate(names))
        plot.gnuplot(folder, "set terminal pngcairo size 900,600 noenhanced\nset output 'swaps.png'\n"
                             "set logscale xy\nset xlabel 'edges E (the table gives N)'\n"
                             "set ylabel 'trials per CPU second (NetworkX: accepted swaps)'\n"
                             f"set key outside right\nset grid\nplot {lines}\n")
        os.unlink(os.path.join(folder, "swaps.dat"))
        return ["swaps.png", *(scaling.draw(points, folder) if points else [])]
    return make


# ---------------------------------------------------------------- reading a committed result


def _run(run, steady, where):
    """A written run, checked; an older file's lacks its index share, computed from its report."""
    if not (isinstance(run, dict) and isinstance(run.get("report"), dict)
            and isinstance(run.get("max_rss_kib"), int)):
        raise Failure(f"{where}: not a swap result of this runner (a run without its report or memory)")
    rate = figure(run, "rate", where)
    share = run.get("setup_share")
    if steady and share is None:
        steady_rate, _, setup = steady_figures(run["report"], where)
        share = setup / (run["report"]["cpu_us"] / 1e6) if steady_rate else None
    accepted = run.get("accepted_per_s")
    return {**run, "rate": rate, "setup_share": share,
            "accepted_per_s": None if accepted is None else figure(run, "accepted_per_s", where)}


def read(path):
    """(machine block, cells, notes, settings, scaling points) of a swap result (swaps.json, this runner's or
    the older one's without a schema), or Failure in one line."""
    data = results.parse_json(results.read_bytes(path), path)
    if not isinstance(data, dict) or data.get("schema", SCHEMA) != SCHEMA:
        raise Failure(f"{path}: not a swap result of this runner")
    m, written, notes = data.get("machine"), data.get("cells"), data.get("notes", [])
    if not (isinstance(m, dict) and isinstance(m.get("cpu"), str) and isinstance(m.get("cores"), int)
            and isinstance(m.get("kernel"), str) and isinstance(written, list) and isinstance(notes, list)
            and all(isinstance(n, str) for n in notes)):
        raise Failure(f"{path}: not a swap result of this runner (its machine, cells or notes)")
    build = m.get("build") if isinstance(m.get("build"), dict) else {}
    m = {"compiler": build.get("compiler", "?"), "build_type": build.get("type", "?"), **m}
    cells = []
    for c in written:
        if not (isinstance(c, dict) and all(isinstance(c.get(k), str) for k in ("program", "label", "counts"))
                and all(isinstance(c.get(k), int) and c[k] >= 2 for k in ("nodes", "edges"))
                and isinstance(c.get("runs"), list) and c["runs"]):
            raise Failure(f"{path}: not a swap result of this runner (a cell without its program, size or runs)")
        steady = c["program"] in LABELS and c["program"] != "networkx"
        cell = Cell("peer" if c["program"] in LABELS else "representation", c["program"], c["label"],
                    (c["nodes"], c["edges"]), None, c["counts"], steady, c.get("directed") is True)
        cell.runs = [_run(r, steady, path) for r in c["runs"]]
        if c.get("counted") is not None:
            if not isinstance(c["counted"], dict):
                raise Failure(f"{path}: not a swap result of this runner (a cell's counted figures)")
            for key in ("instructions_per_trial", "d1_misses_per_trial", "ll_misses_per_trial"):
                figure(c["counted"], key, path)
            cell.counted = c["counted"]
        if steady:
            cell.trials = max(figure(r["report"], "trials", path) for r in cell.runs)
        cells.append(cell)
    written_settings = data.get("options")
    if isinstance(written_settings, dict) and all(k in written_settings for k in ("runs", "trials", "sizes")):
        how = {k: written_settings.get(k) for k in ("runs", "trials", "peer_trials", "networkx_swaps", "sizes",
                                                    "calibrated", "scaling_samples", "scaling_trials",
                                                    "scaling_runs")}
    else:  # the older runner's: what its runs did
        ours = [c for c in cells if c.kind == "representation"]
        nx = [c for c in cells if c.name == "networkx"]
        how = {"runs": max(len(c.runs) for c in cells) if cells else 0,
               "trials": ours[0].runs[0]["report"].get("trials") if ours else None,
               "peer_trials": min((c.trials for c in cells if c.steady), default=None),
               "networkx_swaps": nx[0].runs[0]["report"].get("swaps") if nx else None,
               "sizes": [list(size) for size in dict.fromkeys(c.size for c in cells)], "calibrated": False}
    points = scaling.read(data.get("scaling", []) if isinstance(data.get("scaling", []), list) else [None], path)
    if m.get("memory_limit") is not None:
        if not isinstance(m["memory_limit"], dict):
            raise Failure(f"{path}: not a swap result of this runner (its machine's memory limit)")
        for key in limit.FIGURES:
            figure(m["memory_limit"], key, path)
    return m, cells, notes, how, points


def committed(results_dir):
    """The newest swap result under results_dir (results/<machine>/swaps.json), read, or None."""
    found = [read(path) for path in results.machine_files(results_dir, FILE).values()]
    return max(found, key=lambda r: r[0].get("date", ""), default=None)


def report_of(found):
    return markdown_report(*found)


def main(argv):
    a = parse_args(argv)
    if a.readme:
        files.check_readme(a.readme)
        sections.check(a.readme, (SECTION,))  # before the sweep starts
    build = listing.build_listing(a.bin_dir, sorted({n for n, _ in a.sizes}))
    a.chosen = chosen(a, [*LABELS, *(m["module"] for m in build["modules"])])
    modules = [m["module"] for m in build["modules"]]
    if a.scaling_graph is not None and a.scaling_graph not in modules:
        raise UsageError(f"--scaling-graph: {a.scaling_graph} is not among {', '.join(modules)}")
    if not a.no_count and not shutil.which(a.valgrind):
        raise UsageError(f"{a.valgrind}: valgrind is needed for the counted figures (Debian package valgrind), "
                         "or pass --no-count")
    if not plot.available():
        raise Failure("gnuplot is needed for the plot (Debian package gnuplot-nox)")
    files.check_out(a.out)
    loads = [os.getloadavg()[0]]
    cells, points, memory_limit, model, notes = sweep(a, build)
    loads.append(os.getloadavg()[0])
    m = {**machine.machine(a.bin_dir, build, build["modules"], loads, a.cache_model, model),
         "memory_limit": memory_limit}
    report = markdown_report(m, cells, notes, settings(a), points)
    generated = {"swaps.md": report,
                 FILE: json.dumps({"schema": SCHEMA, "schema_version": 2, "machine": m,
                                   "options": {**{k: v for k, v in vars(a).items() if k != "chosen"}, **settings(a)},
                                   "notes": notes, "cells": [c.record() for c in cells],
                                   "scaling": [p.record() for p in points]}, indent=1) + "\n"}
    new_readme = (a.readme, sections.splice(sections.check(a.readme, (SECTION,)), SECTION, report)) if a.readme \
        else None
    files.publish(a.out, generated, draw=draw(cells, points), readme=new_readme)
    files.write_stdout(report)
    pngs = ["swaps.png", *(["swaps_scaling.png"] if points else [])]
    files.log(f"compare: swaps: wrote {', '.join(sorted([*generated, *pngs]))} in {a.out}"
              + (f", and {a.readme}" if a.readme else ""))
    return 0
