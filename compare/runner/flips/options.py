"""The flip sweep's options, parsed once into Settings and refused with one line before anything runs."""

import dataclasses

from ..common import arguments
from ..common.arguments import count
from ..common.errors import UsageError

DEFAULT_NODES = "1000,2000,5000,10000,20000,50000,100000,200000,500000,1000000"
# The longest wait the runner's timers take: poll and select count milliseconds in a signed 32-bit int.
MAX_TIME_LIMIT = 1000000
MAX_NODES = 100  # node counts in one sweep: each is a column of every module's listing and a cell of each


@dataclasses.dataclass(frozen=True)
class Settings:
    """The sweep's options as they were parsed (the JSON's "options" are these, with the argv)."""
    argv: tuple
    bin_dir: str
    programs: tuple
    nodes: tuple
    flips: int | None  # None: the programs' own
    repeat: int
    min_ticks: int
    max_runs: int
    max_seconds: int
    time_limit: int
    machine_drift: float  # relative, one standard deviation
    memory_cap: int  # bytes
    huge_pages: bool
    jobs: int
    cache_model: str
    no_count: bool
    valgrind: str
    out: str
    no_plot: bool
    no_flip_costs: bool
    readme: str | None
    list_programs: bool
    check_options: bool

    def record(self):
        """The options as the result file keeps them."""
        found = dataclasses.asdict(self)
        for name in ("check_options", "list_programs"):
            del found[name]
        return found


def parser():
    p = arguments.Parser(prog="compare.py", description="Compares the flip benchmarks over a sweep of node counts, "
                         "with counted work, a precise time figure and intervals that hold between sweeps.",
                         epilog="Subcommands: 'compare.py diff OLD.json NEW.json' compares two result files; "
                         "'compare.py readme docs/comparison.md' rewrites that page's generated sections from the "
                         "committed results; 'compare.py swaps ...' runs the edge-swap comparison.")
    p.add_argument("--bin-dir", default=arguments.bin_dir_default(), help=arguments.BIN_DIR_HELP)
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
    p.add_argument("--memory-cap", default="4", help=arguments.MEMORY_CAP_HELP)
    p.add_argument("--huge-pages", action="store_true",
                   help="run every cell a second time with GLIBC_TUNABLES=glibc.malloc.hugetlb=1")
    p.add_argument("--jobs", default=str(arguments.default_jobs()),
                   help=f"counted runs at a time (default: {arguments.default_jobs()}, about half the cores)")
    p.add_argument("--cache-model", default="machine", choices=arguments.CACHE_MODELS,
                   help=arguments.CACHE_MODEL_HELP)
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
    a = parser().parse_args(argv)
    nodes = a.nodes.split(",")
    if len(nodes) > MAX_NODES:
        raise UsageError(f"--nodes: {len(nodes)} node counts, more than the {MAX_NODES} a sweep takes")
    settings = Settings(
        argv=tuple(argv), bin_dir=a.bin_dir, programs=arguments.names(a.programs, "--programs"),
        nodes=arguments.counts(a.nodes, "--nodes", 2), flips=None if a.flips == "" else count(a.flips, "--flips", 1),
        repeat=count(a.repeat, "--repeat", 2), min_ticks=count(a.min_ticks, "--min-ticks", 0),
        max_runs=count(a.max_runs, "--max-runs", 1), max_seconds=count(a.max_seconds, "--max-seconds", 1),
        time_limit=count(a.time_limit, "--time-limit", 1, MAX_TIME_LIMIT),
        machine_drift=count(a.machine_drift, "--machine-drift", 0, 100) / 100,
        memory_cap=arguments.memory_cap(a.memory_cap), huge_pages=a.huge_pages,
        jobs=count(a.jobs, "--jobs", 1, 1024), cache_model=a.cache_model, no_count=a.no_count, valgrind=a.valgrind,
        out=a.out, no_plot=a.no_plot, no_flip_costs=a.no_flip_costs, readme=a.readme,
        list_programs=a.list_programs, check_options=a.check_options)
    if settings.max_runs < settings.repeat:
        raise UsageError(f"--max-runs: {settings.max_runs} is below --repeat {settings.repeat}")
    arguments.paths(out=settings.out, bin_dir=settings.bin_dir, readme=settings.readme)
    return settings

