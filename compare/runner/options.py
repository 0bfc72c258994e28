"""The sweep's options: parsed, checked against each other, and refused with one line before anything runs."""

import argparse
import os
import re

from .errors import UsageError

DEFAULT_NODES = "1000,2000,5000,10000,20000,50000,100000,200000,500000,1000000"
MAX_COUNT = 2**32 - 1  # the programs read their counts modulo 2^32
# The longest wait the runner's timers take: poll and select count milliseconds in a signed 32-bit int.
MAX_TIME_LIMIT = 1000000
CACHE_MODELS = ("machine", "reference")
MAX_NODES = 100  # node counts in one sweep: each is a column of every module's listing and a cell of each


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise UsageError(message)


def count(text, option, low, high=MAX_COUNT):
    """A count that the programs take as written: decimal digits, low to high."""
    if not re.fullmatch(r"[0-9]+", text):
        raise UsageError(f"{option}: {text!r} is not a count (decimal digits only)")
    value = int(text)
    if not low <= value <= high:
        raise UsageError(f"{option}: {value} is outside {low} to {high}")
    return value


def distinct(items, option):
    """A comma-separated list given once each: a repeated item would make a second row of the same cell."""
    seen = set()
    for item in items:
        if item in seen:
            raise UsageError(f"{option}: {item} is given twice")
        seen.add(item)
    return items


def default_jobs():
    """About half the cores: the counted runs share the machine with whoever else is on it."""
    return max(1, (os.cpu_count() or 2) // 2)


def parser():
    p = Parser(prog="compare.py", description="Compares the flip benchmarks over a sweep of node counts, "
               "with counted work, a precise time figure and intervals that hold between sweeps.",
               epilog="Subcommands: 'compare.py diff OLD.json NEW.json' compares two result files; "
               "'compare.py readme docs/comparison.md' rewrites that page's generated sections from the "
               "committed results; 'compare.py swaps ...' runs the edge-swap comparison.")
    p.add_argument("--bin-dir", default="build-bench/bin", help="where the programs are (default: build-bench/bin)")
    p.add_argument("--programs", default="", help="comma-separated programs to run (default: every module's)")
    p.add_argument("--nodes", default=DEFAULT_NODES, help=f"comma-separated node counts N (default: {DEFAULT_NODES})")
    p.add_argument("--flips", default="", help="flips M per run (default: the programs' own, 1000000)")
    p.add_argument("--repeat", default="12",
                   help="the least number of passes, one timed run or more of every cell each (default: 12)")
    p.add_argument("--min-ticks", default="100",
                   help="the least summed clock ticks of the programs' own loop time per cell (default: 100)")
    p.add_argument("--max-runs", default="100", help="the most timed runs per cell (default: 100)")
    p.add_argument("--max-seconds", default="60", help="the most wall seconds of timed runs per cell (default: 60)")
    p.add_argument("--time-limit", default="30",
                   help="seconds a run may take beyond 20 us per flip before it is stopped (default: 30; "
                        "counted runs get 20 times as long)")
    p.add_argument("--machine-drift", default="15",
                   help="percent by which the machine's speed level may move between two sweeps (one standard "
                        "deviation), for the intervals that a second sweep should fall in; on the developers' "
                        "shared 16-core VM, sweeps minutes apart moved every cell by -19 %% and +28 %% "
                        "(default: 15; the spread measured within the sweep is taken when larger)")
    p.add_argument("--memory-cap", default="4", help="GB a graph may allocate; larger cells are left out (default: 4)")
    p.add_argument("--huge-pages", action="store_true",
                   help="run every cell a second time with GLIBC_TUNABLES=glibc.malloc.hugetlb=1")
    p.add_argument("--jobs", default=str(default_jobs()),
                   help=f"counted runs at a time (default: {default_jobs()}, about half the cores)")
    p.add_argument("--cache-model", default="machine", choices=CACHE_MODELS,
                   help="cachegrind's cache model: the one it takes for this machine, or 'reference', one fixed "
                        "model (I1 and D1 32 KiB 8-way, LL 8 MiB 16-way, 64-byte lines) that compares exactly "
                        "between machines (default: machine)")
    p.add_argument("--no-count", action="store_true", help="skip the counted runs (cachegrind)")
    p.add_argument("--valgrind", default="valgrind", help="the valgrind to count with (default: valgrind)")
    p.add_argument("--out", default="build-bench/results", help="folder for the results (default: build-bench/results)")
    p.add_argument("--no-plot", action="store_true", help="skip the gnuplot plot")
    p.add_argument("--no-flip-costs", action="store_true", help="skip the per-operation benchmark")
    p.add_argument("--readme", help="also rewrite this README's generated sections from the new result and every "
                                    "other machine's in the results/ folder beside it or beside its folder")
    p.add_argument("--list-programs", action="store_true", help="print the build's programs, one a line, and stop")
    p.add_argument("--check-options", action="store_true",
                   help="check every other option and stop: nothing printed and status 0, or one line and status 2")
    return p


def parse_options(argv):
    args = parser().parse_args(argv)
    args.raw = list(argv)
    args.flips = None if args.flips == "" else count(args.flips, "--flips", 1)
    args.repeat = count(args.repeat, "--repeat", 2)
    args.min_ticks = count(args.min_ticks, "--min-ticks", 0)
    args.max_runs = count(args.max_runs, "--max-runs", 1)
    args.max_seconds = count(args.max_seconds, "--max-seconds", 1)
    args.time_limit = count(args.time_limit, "--time-limit", 1, MAX_TIME_LIMIT)
    args.memory_cap = count(args.memory_cap, "--memory-cap", 1, 10**9) * 10**9
    args.jobs = count(args.jobs, "--jobs", 1, 1024)
    args.machine_drift = count(args.machine_drift, "--machine-drift", 0, 100) / 100
    nodes = args.nodes.split(",")
    if len(nodes) > MAX_NODES:
        raise UsageError(f"--nodes: {len(nodes)} node counts, more than the {MAX_NODES} a sweep takes")
    args.nodes = distinct([count(n, "--nodes", 2) for n in nodes], "--nodes")
    args.programs = distinct(args.programs.split(","), "--programs") if args.programs else []
    if args.max_runs < args.repeat:
        raise UsageError(f"--max-runs: {args.max_runs} is below --repeat {args.repeat}")
    for option, path in (("--out", args.out), ("--bin-dir", args.bin_dir), ("--readme", args.readme)):
        if path is not None and (not path or "\0" in path):
            raise UsageError(f"{option}: {path!r} is not a path the runner takes")
    return args
