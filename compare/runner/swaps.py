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

Results: swaps.md (machine, table, conclusions), swaps.json (every run), swaps.png (gnuplot), published
together into --out; with --readme the Markdown replaces the README's swaps section.
"""

import json
import math
import os
import random
import statistics
import tempfile

from . import cleanup, files, listing, machine, options, plot, process, results, sections
from .errors import Failure, UsageError
from .table import Column, human, markdown

PEERS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "peers")
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's networkx and graph_tool are importable from it only
DEFAULT_SIZES = "1000:10000,10000:100000,100000:1000000,1000000:10000000"
MAX_SIZES = 100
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
    a = p.parse_args(argv)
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
    sizes = a.sizes.split(",")
    if len(sizes) > MAX_SIZES:
        raise UsageError(f"--sizes: {len(sizes)} sizes, more than the {MAX_SIZES} a sweep takes")
    pairs = []
    for s in sizes:
        n, colon, e = s.partition(":")
        if not colon:
            raise UsageError(f"--sizes: {s!r} is not an N:E pair")
        pairs.append((options.count(n, "--sizes", 2), options.count(e, "--sizes", 2, 2**63 - 1)))
    options.distinct([f"{n}:{e}" for n, e in pairs], "--sizes")
    a.sizes = pairs
    a.programs = options.distinct(a.programs.split(","), "--programs") if a.programs else []
    for option, path in (("--out", a.out), ("--bin-dir", a.bin_dir), ("--readme", a.readme)):
        if path is not None and (not path or "\0" in path):
            raise UsageError(f"{option}: {path!r} is not a path the runner takes")
    return a


def checked_json(argv, where, time_limit=TIME_LIMIT):
    """One run that must exit with status 0 and end its standard output with a JSON line: (report, Finished)."""
    f = process.checked(argv, time_limit=time_limit, where=where)
    lines = f.stdout.decode(errors="replace").strip().splitlines()
    try:
        report = json.loads(lines[-1]) if lines else None
    except (ValueError, RecursionError):
        report = None
    if not isinstance(report, dict):
        raise Failure(f"{where}: no JSON report on standard output")
    return report, f


def figure(report, key, where):
    value = report.get(key)
    if not isinstance(value, (int, float)) or isinstance(value, bool) or not math.isfinite(value) or value < 0:
        raise Failure(f"{where}: its report has no figure {key!r}")
    return value


# ---------------------------------------------------------------- cells


class Cell:
    """A program at one size with its runs.  kind: 'representation' or 'peer'; counts: what its rate counts."""

    def __init__(self, kind, name, label, size, argv, counts, steady=False):
        self.kind, self.name, self.label, self.size, self.argv = kind, name, label, size, argv
        self.counts, self.steady = counts, steady
        self.runs = []

    def where(self):
        return f"{self.name} at N = {self.size[0]}, E = {self.size[1]}"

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
                "edges": self.size[1], "counts": self.counts, "trials": getattr(self, "trials", None),
                "rate": self.rate(), "rate_low": low,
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


def peer_cells(a, size, path, notes):
    n, e = size
    cells = []
    igraph = os.path.join(a.bin_dir, "igraph_rewire")
    for name in (p for p in LABELS if p in a.chosen):
        if name == "igraph":
            if not os.access(igraph, os.X_OK):
                notes.add("igraph: skipped, igraph_rewire was not built (no libigraph-dev found by pkg-config)")
                continue
            argv = [igraph, path, "{trials}", str(a.seed)]
        elif not available(name):
            notes.add(f"{name}: skipped, not importable by {SYSTEM_PYTHON}")
            continue
        elif name == "networkx" and e > NETWORKX_MAX_EDGES:
            notes.add(f"networkx: skipped above E = {NETWORKX_MAX_EDGES} (reading the graph alone takes minutes "
                      "and gigabytes)")
            continue
        else:
            script = {"graph-tool": "graph_tool_rewire.py", "networkx": "networkx_swap.py"}[name]
            argv = [SYSTEM_PYTHON, os.path.join(PEERS, script), path,
                    "{trials}" if name == "graph-tool" else str(a.networkx_swaps), str(a.seed)]
        steady = name != "networkx"
        cells.append(Cell("peer", name, LABELS[name], size, argv, "trials" if steady else "accepted swaps", steady))
    return cells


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
            cells.append(Cell("representation", m["module"], m["label"], size,
                              [os.path.join(a.bin_dir, "edge_swaps"), "--graph", m["module"], "--input", path,
                               "--swaps", str(a.trials), "--seed", str(a.seed), "--json"], "trials"))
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
        report, _ = checked_json([arg.format(trials=cell.trials) for arg in cell.argv],
                                 f"{cell.where()}: calibrating")
        rate, trials, setup = steady_figures(report, cell.where())
        if rate is not None and setup / (report["cpu_us"] / 1e6) <= SETUP_SHARE / SETUP_MARGIN:
            return
        wanted = 10 * trials if rate is None else enough_trials(rate, setup)
        cell.trials = min(max(wanted, 2 * trials), 10 * trials, MAX_PEER_TRIALS_FACTOR * a.peer_trials)


def run_cell(cell):
    where = cell.where()
    argv = [arg.format(trials=getattr(cell, "trials", "")) for arg in cell.argv]
    report, finished = checked_json(argv, where)
    share = None
    if cell.kind == "representation":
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


def sweep(a, build):
    notes, cells = set(), []
    # The graphs' files go to the system's temporary folder, not into --out (a results folder under version
    # control would see them while the sweep runs).
    with cleanup.temporary_dir(tempfile.gettempdir(), "swaps-") as work:
        for size in a.sizes:
            n, e = size
            path = os.path.join(work, f"graph_{n}_{e}.txt")
            process.checked([os.path.join(a.bin_dir, "edge_swaps"), "--nodes", str(n), "--edges", str(e),
                             "--swaps", "0", "--seed", str(a.seed), "--output", path, "--json"],
                            time_limit=TIME_LIMIT, where=f"edge_swaps: making G({n}, {e})")
            here = representation_cells(a, build, size, path, notes) + peer_cells(a, size, path, notes)
            for cell in here:
                if cell.steady:
                    calibrate(cell, a)
            cells += here
        order = random.Random(a.seed)
        for round_number in range(a.runs):
            files.log(f"compare: swaps: round {round_number + 1} of {a.runs}, {len(cells)} cells")
            for cell in order.sample(cells, len(cells)):
                run_cell(cell)
    return cells, sorted(notes)


# ---------------------------------------------------------------- the report


def overlaps(x, y):
    (lo1, hi1), (lo2, hi2) = x.range(), y.range()
    return lo1 <= hi2 and lo2 <= hi1


def trials_of(cell):
    return getattr(cell, "trials", None) if cell.steady else None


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
    lines = []
    for size in sizes:
        here = [c for c in cells if c.size == size]
        trials = sorted((c for c in here if c.counts == "trials"), key=lambda c: -c.rate())
        if not trials:
            continue
        best = trials[0]
        ranked = []
        for c in trials:
            tie = " (tie with the fastest: the runs' ranges overlap)" if c is not best and overlaps(c, best) else ""
            flag = " (unsteady: its runs range over more than a factor 1.5)" if c.unsteady() else ""
            ranked.append(f"{c.label} {human(c.rate())}/s ({c.rate() / best.rate():.2f}){tie}{flag}")
        lines.append(f"- N = {size[0]}, E = {size[1]}: " + "; ".join(ranked) + ".")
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
            "sizes": [list(size) for size in a.sizes], "calibrated": True}


def markdown_report(m, cells, notes, a):
    """a: settings(...) as a namespace or a dict."""
    a = a if not isinstance(a, dict) else type("Settings", (), {**a, "sizes": [tuple(s) for s in a["sizes"]]})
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
    if notes:
        out += ["", "Skipped:", ""] + [f"- {n}" for n in notes]
    return "\n".join(out) + "\n"


def draw(cells):
    """One data block per program (gnuplot's index), E on x, its median rate on y."""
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
        return ["swaps.png"]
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
    """(machine block, cells, notes, settings) of a swap result (swaps.json, this runner's or the older one's
    without a schema), or Failure in one line."""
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
                    (c["nodes"], c["edges"]), None, c["counts"], steady)
        cell.runs = [_run(r, steady, path) for r in c["runs"]]
        if steady:
            cell.trials = max(figure(r["report"], "trials", path) for r in cell.runs)
        cells.append(cell)
    written_settings = data.get("options")
    if isinstance(written_settings, dict) and all(k in written_settings for k in ("runs", "trials", "sizes")):
        how = {k: written_settings.get(k) for k in ("runs", "trials", "peer_trials", "networkx_swaps", "sizes",
                                                    "calibrated")}
    else:  # the older runner's: what its runs did
        ours = [c for c in cells if c.kind == "representation"]
        nx = [c for c in cells if c.name == "networkx"]
        how = {"runs": max(len(c.runs) for c in cells) if cells else 0,
               "trials": ours[0].runs[0]["report"].get("trials") if ours else None,
               "peer_trials": min((c.trials for c in cells if c.steady), default=None),
               "networkx_swaps": nx[0].runs[0]["report"].get("swaps") if nx else None,
               "sizes": [list(size) for size in dict.fromkeys(c.size for c in cells)], "calibrated": False}
    return m, cells, notes, how


def committed(results_dir):
    """The newest swap result under results_dir (results/<machine>/swaps.json), read, or None."""
    found = []
    try:
        names = sorted(os.listdir(results_dir))
    except OSError:
        return None
    for name in names:
        path = os.path.join(results_dir, name, FILE)
        if os.path.isfile(path):
            found.append(read(path))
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
    if not plot.available():
        raise Failure("gnuplot is needed for the plot (Debian package gnuplot-nox)")
    files.check_out(a.out)
    loads = [os.getloadavg()[0]]
    cells, notes = sweep(a, build)
    loads.append(os.getloadavg()[0])
    m = machine.machine(a.bin_dir, build, build["modules"], loads)
    report = markdown_report(m, cells, notes, settings(a))
    generated = {"swaps.md": report,
                 FILE: json.dumps({"schema": SCHEMA, "schema_version": 2, "machine": m,
                                   "options": {**{k: v for k, v in vars(a).items() if k != "chosen"}, **settings(a)},
                                   "notes": notes, "cells": [c.record() for c in cells]}, indent=1) + "\n"}
    new_readme = (a.readme, sections.splice(sections.check(a.readme, (SECTION,)), SECTION, report)) if a.readme \
        else None
    files.publish(a.out, generated, draw=draw(cells), readme=new_readme)
    files.write_stdout(report)
    files.log(f"compare: swaps: wrote {', '.join(sorted([*generated, 'swaps.png']))} in {a.out}"
              + (f", and {a.readme}" if a.readme else ""))
    return 0
