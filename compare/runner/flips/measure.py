"""One run of one program, timed or counted, read and checked.

A timed run gives the programs' own loop time (clock ticks, the report's elapsed line) and the kernel's
account of the whole process from wait4 (user and system time to the microsecond, peak memory).  A counted
run is the same program under cachegrind, whose instruction and simulated data-cache miss counts repeat
exactly from run to run at any load.  Either is refused with one line if the program did not do what it was
asked: a bad exit, a report it cannot have printed for this M, a count file that is not cachegrind's.
"""

import os
import re

from ..common import cachegrind, process
from ..common.errors import Failure

HUGE_PAGES = "glibc.malloc.hugetlb=1"

REPORT = re.compile(
    r"start: t0=(?P<t0>\d+\.\d\d) seconds\n"
    r"end: t1=(?P<t1>\d+\.\d\d) seconds\n"
    r"(?P<elapsed>\d+\.\d{6}) seconds user time elapsed\n"
    r"(?P<rate>\d+|inf) flips per second\n"
)


COUNT_LIMIT = 20  # a counted run's time limit over a timed one's: cachegrind's slowdown here is 16 or less


def run_limit(time_limit, flips):
    """Seconds a timed run of flips may take: the base, and 20 us per flip (50 times the slowest seen)."""
    return time_limit + 20e-6 * flips


def environment(huge_pages):
    env = dict(os.environ)
    if huge_pages:
        env["GLIBC_TUNABLES"] = HUGE_PAGES
    return env


def read_report(where, stdout, flips, tick_rate):
    """The loop's clock ticks from a program's four-line report, after checking that its lines agree with
    each other and with M: the elapsed time a whole number of ticks, t1 - t0 that time, the rate M over it."""
    try:
        text = stdout.decode()
    except UnicodeDecodeError:
        raise Failure(f"{where}: its report is not UTF-8 text") from None
    match = REPORT.fullmatch(text)
    if not match:
        lines = text.splitlines()
        bad = next((line for line in lines if "flips per second" in line), lines[-1] if lines else "")
        raise Failure(f"{where}: no well-formed report (rate line {bad!r})")
    elapsed = float(match["elapsed"])
    ticks = round(elapsed * tick_rate)
    if abs(elapsed * tick_rate - ticks) > 1e-3:
        raise Failure(f"{where}: its elapsed time {match['elapsed']} s is not a whole number of clock ticks "
                      f"(1/{tick_rate} s)")
    if abs(float(match["t1"]) - float(match["t0"]) - elapsed) > 0.5 / tick_rate + 0.005:
        raise Failure(f"{where}: its elapsed time {match['elapsed']} s is not t1 - t0 "
                      f"({match['t1']} - {match['t0']})")
    # The rate must be what M flips over the elapsed time give: a program that ran another M than asked,
    # or timed nothing, is caught here.
    expected = "0" if flips == 0 else "inf" if ticks == 0 else f"{flips / elapsed:.0f}"
    if match["rate"] != expected:
        raise Failure(f"{where}: its rate line {match['rate']!r} is not {flips} flips over "
                      f"{match['elapsed']} s: it did not run what it was asked")
    return ticks


def timed_run(path, nodes, flips, time_limit, huge_pages, tick_rate):
    """One timed run: its loop ticks, user, system and wall seconds, and peak KiB."""
    where = f"{os.path.basename(path)} {nodes} {flips}"
    f = process.checked([path, str(nodes), str(flips)], time_limit=run_limit(time_limit, flips),
                        env=environment(huge_pages), where=where)
    return {"loop_ticks": read_report(where, f.stdout, flips, tick_rate), "user_s": f.user_s,
            "system_s": f.system_s, "wall_s": f.wall_s, "max_rss_kib": f.max_rss_kib}


def counted_job(path, nodes, flips, time_limit, tick_rate, graph_bytes=0):
    """The counted run of one program at N and M (its graph of graph_bytes): cachegrind's counts, its report
    checked as a timed run's."""
    where = f"cachegrind {os.path.basename(path)} {nodes} {flips}"
    return cachegrind.Job([path, str(nodes), str(flips)], where, COUNT_LIMIT * run_limit(time_limit, flips),
                          graph_bytes, check=lambda stdout: read_report(where, stdout, flips, tick_rate))
