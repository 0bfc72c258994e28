#!/usr/bin/env python3
"""Compares the flip benchmarks over a sweep of node counts, with stated errors.

A cell is one program at one node count N doing M flips (M fixed: the
programs' own workload).  Each run is a separate process, run as a user runs
it.  Runs go in passes, round-robin over every cell still short of its
figure, so that a slow phase of the machine spreads over all programs; a
cell stays in until it has both MIN_RUNS runs and MIN_TICKS clock ticks of
loop time summed over its runs (or reaches MAX_RUNS runs or MAX_SECONDS of
wall time).  Its figure is pooled: runs x M flips over the summed loop time,
with a 0-tick run counted like any other.  Its 95 % interval comes from a
bootstrap over its runs.

Beside the loop's user time (the programs' own figure), each run's user and
kernel time and peak memory come from the kernel's accounting of the
finished process, as GNU time reads it with wait4; a setup-only run of the
same program and N (M = 0) is subtracted from them, giving the whole cost of
a flip, page faults included.

Outputs, all written aside and moved into place together: a Markdown report
(flip_rates.md: the machine, the table, the per-operation costs), every run
(flip_rates.csv), the cells and the machine (flip_rates.json), and a plot
(flip_rates.png).
"""

import argparse
import csv
import datetime
import io
import json
import math
import os
import platform
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

GNU_TIME = "/usr/bin/time"
HUGE_PAGES = "glibc.malloc.hugetlb=1"
DEFAULT_NODES = "1000,2000,5000,10000,20000,50000,100000,200000,500000,1000000"
MAX_COUNT = 2**32 - 1  # the programs read their counts modulo 2^32

REPORT = re.compile(
    r"start: t0=\d+\.\d\d seconds\n"
    r"end: t1=\d+\.\d\d seconds\n"
    r"(?P<elapsed>\d+\.\d{6}) seconds user time elapsed\n"
    r"(?P<rate>\d+|inf) flips per second\n"
)


class Failure(Exception):
    """A problem that ends the comparison with a one-line message and status 1."""


class UsageError(Exception):
    """A bad option: one line and status 2."""


# ---------------------------------------------------------------- options


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise UsageError(message)


def count(text, option, low):
    """A count that the programs take as written: decimal digits, low to 2^32 - 1."""
    if not re.fullmatch(r"[0-9]+", text):
        raise UsageError(f"{option}: {text!r} is not a count (decimal digits only)")
    value = int(text)
    if not low <= value <= MAX_COUNT:
        raise UsageError(f"{option}: {value} is outside {low} to {MAX_COUNT}")
    return value


def parse_options(argv):
    p = Parser(prog="compare", description=__doc__.splitlines()[0])
    p.add_argument("--bin-dir", default="build-bench/bin", help="where the programs are (default: build-bench/bin)")
    p.add_argument("--programs", default="", help="comma-separated programs to run (default: every module's)")
    p.add_argument("--nodes", default=DEFAULT_NODES, help=f"comma-separated node counts N (default: {DEFAULT_NODES})")
    p.add_argument("--flips", default="1000000", help="flips M per run (default: 1000000, the programs' own)")
    p.add_argument("--repeat", default="5", help="the least number of runs per cell (default: 5)")
    p.add_argument("--min-ticks", default="200", help="the least summed loop ticks per cell (default: 200)")
    p.add_argument("--max-runs", default="100", help="the most runs per cell (default: 100)")
    p.add_argument("--max-seconds", default="60", help="the most wall seconds per cell (default: 60)")
    p.add_argument("--time-limit", default="30",
                   help="seconds a run may take beyond 20 us per flip before it is stopped (default: 30)")
    p.add_argument("--memory-cap", default="4", help="GB a graph may allocate; larger cells are left out (default: 4)")
    p.add_argument("--huge-pages", action="store_true",
                   help=f"run every cell a second time with GLIBC_TUNABLES={HUGE_PAGES}")
    p.add_argument("--out", default="build-bench/results", help="folder for the results (default: build-bench/results)")
    p.add_argument("--no-plot", action="store_true", help="skip the gnuplot plot")
    p.add_argument("--no-flip-costs", action="store_true", help="skip the per-operation benchmark")
    p.add_argument("--readme", help="also rewrite the Results section of this README from the new report")
    p.add_argument("--list-programs", action="store_true", help="print the build's programs, one a line, and stop")
    args = p.parse_args(argv)
    args.flips = count(args.flips, "--flips", 0)
    args.repeat = count(args.repeat, "--repeat", 1)
    args.min_ticks = count(args.min_ticks, "--min-ticks", 0)
    args.max_runs = count(args.max_runs, "--max-runs", 1)
    args.max_seconds = count(args.max_seconds, "--max-seconds", 1)
    args.time_limit = count(args.time_limit, "--time-limit", 1)
    args.memory_cap = count(args.memory_cap, "--memory-cap", 1) * 10**9
    args.nodes = [count(n, "--nodes", 2) for n in args.nodes.split(",")]
    if args.max_runs < args.repeat:
        raise UsageError(f"--max-runs: {args.max_runs} is below --repeat {args.repeat}")
    return args


# ---------------------------------------------------------------- the build's modules


def build_listing(bin_dir, nodes=()):
    """The build's module list and build flags, as its graph_modules program prints them."""
    path = os.path.join(bin_dir, "graph_modules")
    try:
        listing = subprocess.run([path, *map(str, nodes)], capture_output=True, timeout=30)
        return json.loads(listing.stdout.decode())
    except (OSError, subprocess.SubprocessError, ValueError) as e:
        raise Failure(f"{path}: cannot read the module list ({e}); build the programs first") from None


def modules(bin_dir):
    return build_listing(bin_dir)["modules"]


# ---------------------------------------------------------------- one run


def run_limit(args, flips):
    """Seconds a run of flips may take: the base, and 20 us per flip (50 times the slowest seen)."""
    return args.time_limit + 20e-6 * flips


def signal_name(number):
    try:
        return f"{signal.Signals(number).name} ({number})"
    except ValueError:
        return str(number)


def run_once(path, nodes, flips, limit, huge_pages=False):
    """One run of one program: a dict of loop ticks, user, system and wall seconds, peak KiB."""
    where = f"{os.path.basename(path)} {nodes} {flips}"
    env = dict(os.environ)
    if huge_pages:
        env["GLIBC_TUNABLES"] = HUGE_PAGES
    with tempfile.NamedTemporaryFile("r") as usage:
        command = [GNU_TIME, "-f", "%e %U %S %M", "-o", usage.name, path, str(nodes), str(flips)]
        proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                start_new_session=True)
        try:
            out, err = proc.communicate(timeout=limit)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.communicate()
            raise Failure(f"{where}: no report after {limit:.0f} s, the time limit for {flips} flips; stopped") from None
        usage_lines = usage.read().splitlines()
    killed = next((line for line in usage_lines if line.startswith("Command terminated by signal")), None)
    if killed:
        raise Failure(f"{where}: killed by signal {signal_name(int(killed.split()[-1]))}")
    if proc.returncode != 0:
        first = err.decode(errors="replace").strip().splitlines()
        raise Failure(f"{where}: exit status {proc.returncode}" + (f": {first[-1]}" if first else ""))
    try:
        text = out.decode()
    except UnicodeDecodeError:
        raise Failure(f"{where}: its report is not UTF-8 text") from None
    match = REPORT.fullmatch(text)
    if not match:
        lines = text.splitlines()
        bad = next((l for l in lines if "flips per second" in l), lines[-1] if lines else "")
        raise Failure(f"{where}: no well-formed report (rate line {bad!r})")
    ticks = round(float(match["elapsed"]) * os.sysconf("SC_CLK_TCK"))
    # The rate line must be what M flips over the elapsed time give: a
    # program that ran another M (or N) than asked is caught here.
    if ticks and match["rate"] != f"{flips / float(match['elapsed']):.0f}":
        raise Failure(f"{where}: its rate line {match['rate']!r} is not {flips} flips over "
                      f"{match['elapsed']} s: it did not run what it was asked")
    wall, user, system, rss = usage_lines[-1].split()
    return {"loop_ticks": ticks, "user_s": float(user), "system_s": float(system), "wall_s": float(wall),
            "max_rss_kib": int(rss)}


# ---------------------------------------------------------------- the sweep


class Cell:
    """A program at one N and M, in one environment, with its runs so far."""

    def __init__(self, module, nodes, flips, kind, huge_pages):
        self.module, self.nodes, self.flips, self.kind, self.huge_pages = module, nodes, flips, kind, huge_pages
        self.runs = []
        self.wall = 0.0

    @property
    def program(self):
        return self.module["program"]

    @property
    def ticks(self):
        return sum(r["loop_ticks"] for r in self.runs)

    def done(self, args):
        if len(self.runs) >= args.max_runs or self.wall >= args.max_seconds:
            return True
        if self.kind != "flips":  # setup and baseline runs: their memory and whole time, no loop
            return len(self.runs) >= args.repeat
        return len(self.runs) >= args.repeat and self.ticks >= args.min_ticks

    def runs_to_go(self, args):
        if self.done(args):
            return 0
        k = len(self.runs)
        if self.kind != "flips" or not k:
            return max(args.repeat - k, 1)
        per_run, short = self.ticks / k, args.min_ticks - self.ticks
        by_ticks = 0 if short <= 0 else math.ceil(short / per_run) if per_run else args.max_runs - k
        return min(max(args.repeat - k, by_ticks, 1), args.max_runs - k)


def make_cells(args, mods):
    """Interleaved: every program at one N before the next N."""
    cells = []
    variants = [False, True] if args.huge_pages else [False]
    for huge in variants:
        for m in mods:
            cells.append(Cell(m, 2, 0, "baseline", huge))
        for n in args.nodes:
            for m in mods:
                if n <= m["max_nodes"] and m["bytes"][str(n)] <= args.memory_cap:
                    cells.append(Cell(m, n, args.flips, "flips", huge))
                    cells.append(Cell(m, n, 0, "setup", huge))
    return cells


REFERENCE_TICKS = 50  # one reference run measures the machine to 2 %


def reference_cell(mods):
    """One fixed cell run in every pass to watch the machine drift: the first program at N = 1000, its M
    set by a first calibration run so that one run takes some REFERENCE_TICKS ticks."""
    m = mods[0]
    return Cell(m, min(1000, m["max_nodes"]), 2000000, "reference", False)


def batch(cell, args):
    """How many runs a cell makes in a row within one pass: enough for a tenth of its tick floor, so that
    a cell needs some ten passes whatever its speed, and the passes stay few."""
    to_go = cell.runs_to_go(args)
    if cell.kind != "flips" or not cell.runs:
        return min(1, to_go)
    per_run = cell.ticks / len(cell.runs)
    wanted = math.ceil(args.min_ticks / 10 / per_run) if per_run else args.max_runs // 10
    return max(1, min(wanted, to_go))


def run_cell(cell, times, bin_dir, args, passes):
    """Up to times runs of cell, fewer if it is done before (the reference cell never is)."""
    path = os.path.join(bin_dir, cell.program)
    for _ in range(times):
        if cell.kind != "reference" and cell.done(args):
            break
        began = time.monotonic()
        run = run_once(path, cell.nodes, cell.flips, run_limit(args, cell.flips), cell.huge_pages)
        cell.wall += time.monotonic() - began
        run.update({"flips": cell.flips, "pass": passes, "run": len(cell.runs) + 1})
        cell.runs.append(run)


def sweep(args, mods, bin_dir, log):
    cells = make_cells(args, mods)
    reference = reference_cell(mods)
    warnings = []
    loads = [os.getloadavg()[0]]
    start = time.monotonic()
    passes = 0
    while True:
        active = [c for c in cells if not c.done(args)]
        if not active:
            break
        passes += 1
        for c in active:
            run_cell(c, batch(c, args), bin_dir, args, passes)
        run_cell(reference, 1, bin_dir, args, passes)
        if passes == 1:  # calibrate
            ticks = reference.runs[0]["loop_ticks"]
            reference.flips = min(MAX_COUNT, round(reference.flips * REFERENCE_TICKS / max(ticks, 1)))
        loads.append(os.getloadavg()[0])
        drift = reference_drift(reference)
        if drift is not None and abs(drift) > 0.10:
            warnings.append(f"pass {passes}: the reference cell ({reference.program} at N = {reference.nodes}, "
                            f"M = {reference.flips}) ran {drift:+.0%} against its median")
            log(f"compare: warning: {warnings[-1]}")
        per_pass = reference.wall / len(reference.runs)
        left = sum(c.runs_to_go(args) * (c.wall / len(c.runs)) for c in cells if c.runs)
        left += per_pass * max((math.ceil(c.runs_to_go(args) / max(batch(c, args), 1)) for c in cells), default=0)
        log(f"compare: pass {passes} done after {time.monotonic() - start:.0f} s: "
            f"{sum(not c.done(args) for c in cells)} of {len(cells)} cells to go, about {left:.0f} s left")
    return cells, reference, warnings, loads


def reference_drift(reference):
    """The last pass's reference run against the median of the calibrated ones, or None."""
    ticks = [r["loop_ticks"] for r in reference.runs if r["flips"] == reference.flips]
    if len(ticks) < 2 or not statistics.median(ticks):
        return None
    return ticks[-1] / statistics.median(ticks) - 1


# ---------------------------------------------------------------- statistics


BOOTSTRAP = 2000
SEED_EDGES = 10000  # the programs' settings before the timed flips


def expected_edges(n, m):
    """Edges a program's graph holds after its seeding and m flips, for pairs drawn uniformly: a pair is
    present if it was seeded and flipped an even number of times, or not seeded and flipped an odd one."""
    pairs = n * (n - 1) / 2
    seeded = 1 - math.exp(SEED_EDGES * math.log1p(-1 / pairs)) if pairs > 1 else 1.0
    odd = (1 - math.pow(1 - 2 / pairs, m)) / 2
    return pairs * (seeded * (1 - odd) + (1 - seeded) * odd)



def bootstrap(values, statistic, rng):
    """The 2.5 % and 97.5 % points of statistic over resamples of values."""
    k = len(values)
    points = sorted(statistic([values[rng.randrange(k)] for _ in range(k)]) for _ in range(BOOTSTRAP))
    return points[int(0.025 * BOOTSTRAP)], points[int(0.975 * BOOTSTRAP) - 1]


def summarize(cells, tick_rate, min_ticks):
    """One entry per flip cell, with what its setup and baseline cells give."""
    rng = random.Random(1)  # the same data give the same interval
    by_key = {(c.kind, c.program, c.nodes, c.huge_pages): c for c in cells}
    result = []
    for c in cells:
        if c.kind != "flips":
            continue
        setup = by_key[("setup", c.program, c.nodes, c.huge_pages)]
        baseline = by_key[("baseline", c.program, 2, c.huge_pages)]
        k, m, ticks = len(c.runs), c.flips, c.ticks
        flips = k * m

        def ns_per_flip(runs):
            return sum(r["loop_ticks"] for r in runs) / tick_rate / (len(runs) * m) * 1e9 if m else 0.0

        def whole(runs):
            return statistics.fmean(r["user_s"] + r["system_s"] for r in runs)

        setup_whole = whole(setup.runs)
        lo, hi = bootstrap(c.runs, ns_per_flip, rng) if m else (0.0, 0.0)
        whole_ns = (whole(c.runs) - setup_whole) / m * 1e9 if m else 0.0
        whole_lo, whole_hi = bootstrap(c.runs, lambda rs: (whole(rs) - setup_whole) / m * 1e9, rng) if m else (0, 0)
        ns = ns_per_flip(c.runs)
        rss = statistics.median(r["max_rss_kib"] for r in c.runs) * 1024
        base_rss = statistics.median(r["max_rss_kib"] for r in baseline.runs) * 1024
        result.append({
            "program": c.program, "representation": c.module["label"], "nodes": c.nodes, "flips": m,
            "huge_pages": c.huge_pages, "runs": k, "ticks": ticks,
            # A cell whose loop took no tick at all has no finite rate: its
            # figure is the bound that one more tick would give.
            "flips_per_second": flips / (ticks / tick_rate) if ticks else None,
            "flips_per_second_at_least": flips / (1 / tick_rate) if not ticks and m else None,
            "ns_per_flip": ns, "ns_low": lo, "ns_high": hi,
            "clock_error": 1 / ticks if ticks else None,
            "wide": bool(ns) and (hi - lo) / ns > 0.10,
            "capped": ticks < min_ticks,
            "whole_ns_per_flip": whole_ns, "whole_ns_low": whole_lo, "whole_ns_high": whole_hi,
            "peak_bytes": rss - base_rss, "predicted_bytes": c.module["bytes"][str(c.nodes)],
            "expected_edges": expected_edges(c.nodes, m),
        })
    return result


# ---------------------------------------------------------------- the machine


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def command_output(command, stream="stdout"):
    """What a command prints on one of its streams, or "" if it cannot run."""
    try:
        return getattr(subprocess.run(command, capture_output=True, text=True, timeout=10), stream).strip()
    except (OSError, subprocess.SubprocessError):
        return ""


def machine(bin_dir, listing, mods, loads):
    cpuinfo = read("/proc/cpuinfo")

    def cpu_field(name):
        found = re.search(rf"^{name}\s*:\s*(.*)$", cpuinfo, re.M)
        return found.group(1).strip() if found else "unknown"

    lscpu = command_output(["lscpu"])
    hypervisor = re.search(r"^Hypervisor vendor:\s*(.*)$", lscpu, re.M)
    thp = re.search(r"\[(\w+)\]", read("/sys/kernel/mm/transparent_hugepage/enabled"))
    glib = ""
    hash_program = next((m["program"] for m in mods if m["module"] == "graph_hash"), None)
    if hash_program:
        banner = command_output([os.path.join(bin_dir, hash_program), "2", "0"], "stderr")
        found = re.search(r"glib version=(\S+)", banner)
        glib = found.group(1) if found else ""
    source = os.path.dirname(os.path.abspath(__file__))
    commit = command_output(["git", "-C", source, "rev-parse", "--short", "HEAD"])
    if commit and command_output(["git", "-C", source, "status", "--porcelain", "--untracked-files=no"]):
        commit += " (with uncommitted changes)"
    return {
        "cpu": cpu_field("model name"), "mhz": cpu_field("cpu MHz"), "cores": os.cpu_count(),
        "hypervisor": hypervisor.group(1).strip() if hypervisor else ("yes" if " hypervisor" in cpuinfo else "none"),
        "kernel": platform.release(), "clock_ticks_per_second": os.sysconf("SC_CLK_TCK"),
        "transparent_huge_pages": thp.group(1) if thp else "unknown",
        "glibc": os.confstr("CS_GNU_LIBC_VERSION") or "unknown", "glib": glib or "unknown",
        "compiler": listing["build"]["compiler"], "build_type": listing["build"]["type"],
        "flags": listing["build"]["flags"], "commit": commit or "unknown",
        "date": datetime.datetime.now().astimezone().isoformat(timespec="seconds"),
        "load_during_sweep": f"{min(loads):.2f} to {max(loads):.2f} (1-minute load average)",
    }


def machine_lines(m):
    return [
        f"- CPU: {m['cpu']}, {m['mhz']} MHz, {m['cores']} cores; hypervisor: {m['hypervisor']}",
        f"- kernel {m['kernel']}, clock tick 1/{m['clock_ticks_per_second']} s, "
        f"transparent huge pages: {m['transparent_huge_pages']}",
        f"- {m['glibc']}, GLib {m['glib']}, {m['compiler']} ({m['build_type']}: {m['flags']})",
        f"- commit {m['commit']}, {m['date']}, load {m['load_during_sweep']}",
    ]


# ---------------------------------------------------------------- per-operation costs


def flip_costs(bin_dir, log):
    """Runs flip_costs with JSON output and returns {(name, N): ns per call}, or {} if it is not built."""
    path = os.path.join(bin_dir, "flip_costs")
    if not os.access(path, os.X_OK):
        log(f"compare: {path} is not built: no per-operation table")
        return {}
    with tempfile.NamedTemporaryFile("r", suffix=".json") as out:
        log("compare: per-operation costs (flip_costs)")
        proc = subprocess.run([path, f"--benchmark_out={out.name}", "--benchmark_out_format=json",
                               "--benchmark_min_time=0.2"], capture_output=True, timeout=1800)
        if proc.returncode != 0:
            raise Failure(f"{path}: exit status {proc.returncode}")
        data = json.load(out)
    costs = {}
    for b in data["benchmarks"]:
        name, _, nodes = b["name"].partition("/iterations")[0].rpartition("/")
        costs[(name, int(nodes))] = b["real_time"] if b["time_unit"] == "ns" else b["real_time"] * 1000
    return costs


def flip_costs_table(costs):
    """One row per benchmark (module/operation), one column per N."""
    names = list(dict.fromkeys(name for name, _ in costs))
    nodes = sorted({n for _, n in costs})
    lines = ["| operation | " + " | ".join(f"N = {n}" for n in nodes) + " |", "|---|" + "---:|" * len(nodes)]
    for name in names:
        cells = [f"{costs[(name, n)]:,.0f}" if (name, n) in costs else "–" for n in nodes]
        lines.append(f"| {name} | " + " | ".join(cells) + " |")
    return lines


# ---------------------------------------------------------------- outputs


def figure(value, digits=0):
    return "–" if value is None else f"{value:,.{digits}f}"


def percent(value):
    return "–" if value is None else f"{value:.1%}"


def table(summaries):
    lines = ["| representation | N | runs | ticks | flips/s (pooled) | ns/flip | 95 % interval | clock | "
             "whole ns/flip | whole 95 % | peak MiB | predicted MiB | edges | |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"]
    for s in summaries:
        rate = (figure(s["flips_per_second"]) if s["flips_per_second"] is not None
                else f"> {figure(s['flips_per_second_at_least'])}")
        flags = [f for f, on in (("wide", s["wide"]), ("capped", s["capped"]), ("huge pages", s["huge_pages"])) if on]
        lines.append(
            f"| {s['representation']} | {s['nodes']} | {s['runs']} | {s['ticks']} | {rate} | {figure(s['ns_per_flip'], 1)} "
            f"| {figure(s['ns_low'], 1)}–{figure(s['ns_high'], 1)} "
            f"| {percent(s['clock_error'])} "
            f"| {figure(s['whole_ns_per_flip'], 1)} | {figure(s['whole_ns_low'], 1)}–{figure(s['whole_ns_high'], 1)} "
            f"| {s['peak_bytes'] / 2**20:,.1f} | {s['predicted_bytes'] / 2**20:,.1f} | {s['expected_edges']:,.0f} "
            f"| {', '.join(flags)} |")
    return lines


def report(summaries, mach, warnings, costs, args):
    lines = ["The machine:", "", *machine_lines(mach), "",
             f"Each cell is M = {args.flips} flips per run, pooled over at least {args.repeat} runs and "
             f"{args.min_ticks} clock ticks of loop time (at most {args.max_runs} runs or {args.max_seconds} s a cell). "
             "*ns/flip* is the loop's user time per flip, the programs' own figure; *clock* is one tick over the "
             "summed ticks; *whole* is user and kernel time of the whole process less a setup-only run (M = 0), "
             "per flip; *peak* is peak resident memory less the program's own at N = 2, against what `graph_new` "
             "allocates (*predicted*; a hash set's table comes on top of it, and an array's untouched pages are not "
             "resident); *edges* is what the graph holds at the end, as expected for uniform pairs. *wide*: the interval is wider than 10 %; *capped*: the cell hit its cap "
             "before its tick floor.", "", *table(summaries), ""]
    if warnings:
        lines += ["Drift of the reference cell during the sweep:", ""] + [f"- {w}" for w in warnings] + [""]
    if costs:
        lines += ["Per operation (`flip_costs`, ns per call; flips and settings are the programs' first "
                  f"{1000000} on the seeded graph, presence tests on the graph those flips leave):", "",
                  *flip_costs_table(costs), ""]
    return "\n".join(lines)


CSV_FIELDS = ["program", "nodes", "flips", "huge_pages", "kind", "pass", "run", "loop_ticks", "user_s", "system_s",
              "wall_s", "max_rss_kib"]


def runs_csv(cells, reference):
    out = io.StringIO()
    writer = csv.DictWriter(out, fieldnames=CSV_FIELDS, lineterminator="\n")
    writer.writeheader()
    for c in [reference] + cells:
        for r in c.runs:
            writer.writerow({"program": c.program, "nodes": c.nodes, "huge_pages": int(c.huge_pages), "kind": c.kind,
                             **r})
    return out.getvalue()


def plot_script(png, data_dir, summaries, mach, costs):
    """Two panels: ns per flip against N (loop user time solid, whole cost dashed, the draw a dashed floor),
    and peak memory against N with each module's allocation as a line."""
    reps = list(dict.fromkeys((s["representation"], s["huge_pages"]) for s in summaries))
    plots, memory = [], []
    for i, (rep, huge) in enumerate(reps):
        name = rep + (" (huge pages)" if huge else "")
        data = os.path.join(data_dir, f"{i}.dat")
        with open(data, "w") as f:
            for s in summaries:
                if (s["representation"], s["huge_pages"]) == (rep, huge) and s["ns_per_flip"] > 0:
                    f.write(f"{s['nodes']} {s['ns_per_flip']} {s['ns_low']} {s['ns_high']} "
                            f"{max(s['whole_ns_per_flip'], 0.1)} {max(s['peak_bytes'], 1) / 2**20} "
                            f"{s['predicted_bytes'] / 2**20}\n")
        color = i + 1
        plots.append(f"'{data}' using 1:2:3:4 with yerrorlines lc {color} lw 2 pt 7 title '{name}: loop user time'")
        plots.append(f"'{data}' using 1:5 with linespoints lc {color} dt 2 pt 6 title '{name}: whole cost'")
        memory.append(f"'{data}' using 1:6 with points lc {color} pt 7 title '{name}: peak'")
        memory.append(f"'{data}' using 1:7 with lines lc {color} dt 2 title '{name}: graph_new'")
    draws = sorted((n, ns) for (name, n), ns in costs.items() if name == "draw")
    if draws:
        data = os.path.join(data_dir, "draw.dat")
        with open(data, "w") as f:
            f.writelines(f"{n} {ns}\n" for n, ns in draws)
        plots.append(f"'{data}' using 1:2 with lines lc rgb 'black' dt 3 lw 2 title 'the draw alone (two rand())'")
    title = (f"Edge flips: {mach['cpu']}, {mach['cores']} cores, {mach['hypervisor']}; "
             f"{mach['compiler']}, {mach['glibc']}, GLib {mach['glib']}; {mach['date'][:10]}, commit {mach['commit']}")
    return "\n".join([
        "set terminal pngcairo noenhanced size 1100,1000 font ',10'",
        f"set output '{png}'",
        "set multiplot layout 2,1 title \"" + title.replace('"', "'") + "\"",
        "set logscale xy", "set grid", "set key outside right top",
        "set xlabel 'N (nodes)'", "set ylabel 'ns per flip'", "set format y '%g'",
        "set title 'Cost of a flip: the loop in user time (error bars: 95 % interval) and the whole process'",
        "plot " + ", ".join(plots),
        "set ylabel 'MiB'",
        "set title 'Peak resident memory above the program at N = 2, and what graph_new allocates'",
        "plot " + ", ".join(memory),
        "unset multiplot",
    ])


def check_out(path):
    """The output folder exists or can be made, and takes files; before any run."""
    if os.path.exists(path) and not os.path.isdir(path):
        raise Failure(f"--out: {path} is not a folder")
    try:
        os.makedirs(path, exist_ok=True)
        tempfile.TemporaryDirectory(dir=path).cleanup()
    except OSError as e:
        raise Failure(f"--out: cannot write in {path}: {e.strerror}") from None


def write_outputs(out, files, plot=None):
    """Writes every file aside, draws the plot there, and only then moves them all into out."""
    with tempfile.TemporaryDirectory(dir=out, prefix=".compare-") as aside:
        for name, text in files.items():
            try:
                with open(os.path.join(aside, name), "w") as f:
                    f.write(text)
            except OSError as e:
                raise Failure(f"cannot write {os.path.join(out, name)}: {e.strerror}") from None
        if plot:
            png = os.path.join(aside, "flip_rates.png")
            proc = subprocess.run(["gnuplot"], input=plot(png, aside), capture_output=True, text=True)
            if proc.returncode != 0 or not os.path.exists(png):
                last = proc.stderr.strip().splitlines()
                raise Failure("gnuplot failed" + (f": {last[-1]}" if last else f" with status {proc.returncode}"))
            files = {**files, "flip_rates.png": None}
        for name in files:
            os.replace(os.path.join(aside, name), os.path.join(out, name))


README_BEGIN = "<!-- results: generated by compare/compare.py --readme; do not edit by hand -->"
README_END = "<!-- end of results -->"


def readme_with(readme_text, report_text):
    if README_BEGIN not in readme_text or README_END not in readme_text:
        raise Failure(f"--readme: the file has no section between {README_BEGIN!r} and {README_END!r}")
    head, rest = readme_text.split(README_BEGIN, 1)
    _, tail = rest.split(README_END, 1)
    return f"{head}{README_BEGIN}\n{report_text}\n{README_END}{tail}"


# ---------------------------------------------------------------- main


def main(argv=None):
    try:
        return run(argv)
    except UsageError as e:
        print(f"compare: {e}", file=sys.stderr)
        return 2
    except Failure as e:
        print(f"compare: {e}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("compare: interrupted; nothing written", file=sys.stderr)
        return 130


def run(argv):
    args = parse_options(argv)
    listing = build_listing(args.bin_dir, args.nodes)
    mods = listing["modules"]
    if args.list_programs:
        print("\n".join(m["program"] for m in mods))
        return 0
    if args.programs:
        known = {m["program"]: m for m in mods}
        wanted = args.programs.split(",")
        unknown = [p for p in wanted if p not in known]
        if unknown:
            raise UsageError(f"--programs: {', '.join(unknown)} is not among {', '.join(known)}")
        mods = [known[p] for p in wanted]
    if not mods:
        raise Failure(f"{args.bin_dir}: the build lists no programs")
    if not os.access(GNU_TIME, os.X_OK):
        raise Failure(f"{GNU_TIME} (GNU time, Debian package time) is needed for each run's time and memory")
    if not args.no_plot and not shutil.which("gnuplot"):
        raise Failure("gnuplot is needed for the plot (Debian package gnuplot-nox), or pass --no-plot")
    if args.readme and not os.access(args.readme, os.W_OK):
        raise Failure(f"--readme: cannot write {args.readme}")
    check_out(args.out)
    if not any(c.kind == "flips" for c in make_cells(args, mods)):
        limits = "; ".join(f"{m['program']} takes N up to {m['max_nodes']}" for m in mods)
        raise Failure(f"no program can run any of --nodes {','.join(map(str, args.nodes))} within the memory cap of "
                      f"{args.memory_cap // 10**9} GB ({limits})")

    def log(text):
        print(text, file=sys.stderr, flush=True)

    cells, reference, warnings, loads = sweep(args, mods, args.bin_dir, log)
    costs = {} if args.no_flip_costs else flip_costs(args.bin_dir, log)
    summaries = summarize(cells, os.sysconf("SC_CLK_TCK"), args.min_ticks)
    mach = machine(args.bin_dir, listing, mods, loads)
    text = report(summaries, mach, warnings, costs, args)
    files = {
        "flip_rates.md": text,
        "flip_rates.csv": runs_csv(cells, reference),
        "flip_rates.json": json.dumps({"machine": mach, "cells": summaries, "warnings": warnings,
                                       "flip_costs_ns": [{"benchmark": k[0], "nodes": k[1], "ns": v}
                                                         for k, v in costs.items()]}, indent=1) + "\n",
    }
    plot = None if args.no_plot else (lambda png, aside: plot_script(png, aside, summaries, mach, costs))
    new_readme = readme_with(read(args.readme), text) if args.readme else None
    write_outputs(args.out, files, plot)
    if new_readme is not None:
        with open(args.readme, "w") as f:
            f.write(new_readme)
    sys.stdout.write(text)
    log(f"compare: wrote {', '.join(sorted(files) + ([] if args.no_plot else ['flip_rates.png']))} in {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
