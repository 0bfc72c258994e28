"""The sweep: which cells run, the counted runs in parallel, then the timed passes one run at a time.

A cell is one program at one N doing M flips.  Its counted runs (cachegrind: at M, and twice at M = 0 to
show that the counts repeat) go first, --jobs at a time; the timed runs follow, one at a time and never
beside a counted run, in passes: every pass runs each unfinished cell (a batch of flip runs, then one
setup-only run at M = 0 of the same program and N) and the reference cell, so that each cell's runs are
spread over the whole sweep.  A cell is done after --repeat passes and --min-ticks of its loop's clock
ticks, or at --max-runs runs or --max-seconds of wall time (then it is capped).
"""

import math
import os
import random
import statistics
import threading
import time

from . import measure, stats
from ..common import cachegrind, cleanup, files
from ..common.errors import Failure

REFERENCE_TICKS = 50  # one reference run measures the machine to 2 %
# Cachegrind's cost as seen here (GLib's 1.7 s loop takes 28 s under it, a near-empty run 0.7 s): what
# the estimate of the time left takes a counted run to say of a timed one, and the other way round.
COUNT_SLOWDOWN = 16
COUNT_STARTUP = 0.7
LOG_EVERY = 5.0  # seconds between progress lines of the counted runs


class Cell:
    """A program at one N and M, in one environment, with its runs so far."""

    def __init__(self, module, nodes, flips, huge_pages, kind="flips"):
        self.module, self.nodes, self.flips, self.huge_pages, self.kind = module, nodes, flips, huge_pages, kind
        self.runs, self.setups = [], []
        self.passes = 0
        self.wall = 0.0
        self.counts = {}  # "flips", "setup", "setup_again": a counted run's counts

    @property
    def program(self):
        return self.module["program"]

    @property
    def ticks(self):
        return sum(r["loop_ticks"] for r in self.runs)

    def done(self, settings):
        if len(self.runs) >= settings.max_runs or self.wall >= settings.max_seconds:
            return True
        return self.passes >= settings.repeat and self.ticks >= settings.min_ticks

    def capped(self, settings):
        return self.passes < settings.repeat or self.ticks < settings.min_ticks

    def batch(self, settings):
        """Flip runs this pass: enough that the tick floor is reached by the last of the --repeat passes."""
        k = len(self.runs)
        if not k:
            return 1
        passes_left = max(settings.repeat - self.passes, 1)
        short = settings.min_ticks - self.ticks
        per_run = self.ticks / k
        if short <= 0:
            wanted = 1
        elif per_run:
            wanted = math.ceil(short / per_run / passes_left)
        else:
            wanted = math.ceil((settings.max_runs - k) / passes_left)
        return max(1, min(wanted, settings.max_runs - k))

    def seconds_to_go(self, settings):
        """The timed runs' wall seconds this cell still needs, as its runs so far took them."""
        if self.done(settings) or not self.runs:
            return 0.0
        per_run = statistics.fmean(r["wall_s"] for r in self.runs)
        per_setup = statistics.fmean(r["wall_s"] for r in self.setups)
        passes_left = max(settings.repeat - self.passes, 1)
        runs_left = max(passes_left, min(settings.max_runs, len(self.runs) + passes_left * self.batch(settings))
                        - len(self.runs))
        return min(runs_left * per_run + passes_left * per_setup, max(settings.max_seconds - self.wall, 0.0))


def make_cells(settings, mods, flips):
    """Interleaved: every program at one N before the next N."""
    return [Cell(m, n, flips, huge) for huge in ([False, True] if settings.huge_pages else [False])
            for n in settings.nodes for m in mods
            if n <= m["max_nodes"] and m["bytes"][str(n)] <= settings.memory_cap]


def baseline_cells(settings, mods):
    """Each program at N = 2 and M = 0: its own memory, to take from the peaks."""
    return [Cell(m, 2, 0, huge, "baseline") for huge in ([False, True] if settings.huge_pages else [False])
            for m in mods]


def reference_cell(mods):
    """One fixed cell run in every pass, to state how the machine's speed moved during the sweep: the first
    program at N = 1000, its M set by a first calibration run so that one run takes some REFERENCE_TICKS."""
    m = mods[0]
    return Cell(m, min(1000, m["max_nodes"]), 2000000, False, "reference")


class Progress:
    """Progress lines with an estimate of the time left for everything still to come."""

    def __init__(self, flip_costs_estimate):
        self.start = time.monotonic()
        self.flip_costs_left = flip_costs_estimate

    def elapsed(self):
        return time.monotonic() - self.start

    def line(self, what, left):
        files.log(f"compare: {what} after {self.elapsed():.0f} s, about {left:.0f} s left")


# ---------------------------------------------------------------- counted runs


def count_jobs(cells):
    """(cell, key, M) of every counted run the cells need, the runs at M first; the huge-page twins share their
    counts (cachegrind has no TLB)."""
    own = [c for c in cells if not c.huge_pages]
    return [(c, "flips", c.flips) for c in own] + [(c, key, 0) for c in own for key in ("setup", "setup_again")]


def timed_estimate(flip_walls, cells, settings):
    """Seconds the timed passes would take, from the counted runs at M finished so far."""
    if not flip_walls:
        return 0.0
    per_run = max(statistics.fmean(flip_walls) - COUNT_STARTUP, 0.0) / COUNT_SLOWDOWN + 0.01
    return settings.repeat * len(cells) * per_run


class CountProgress:
    """A progress line every LOG_EVERY seconds of the counted runs, with the time left for all to come."""

    def __init__(self, jobs, cells, settings, progress):
        self.jobs, self.cells, self.settings, self.progress = jobs, cells, settings, progress
        self.lock = threading.Lock()
        self.done_count, self.busy, self.flip_walls, self.last_log = 0, 0.0, [], time.monotonic()

    def done(self, index, counts, wall):
        with self.lock:
            self.done_count, self.busy = self.done_count + 1, self.busy + wall
            if self.jobs[index][1] == "flips":
                self.flip_walls.append(wall)
            if time.monotonic() - self.last_log < LOG_EVERY and self.done_count < len(self.jobs):
                return
            self.last_log = time.monotonic()
            left = (self.busy / self.done_count * (len(self.jobs) - self.done_count) / self.settings.jobs
                    + timed_estimate(self.flip_walls, self.cells, self.settings) + self.progress.flip_costs_left)
            self.progress.line(f"counted {self.done_count} of {len(self.jobs)} runs", left)


def count_all(cells, settings, tick_rate, progress):
    """Every cell's counted runs (cell.counts), --jobs at a time; returns the cache model they were counted under."""
    jobs = count_jobs(cells)
    if not jobs:
        return None
    with cleanup.temporary_dir(settings.out, ".counts-") as folder:
        model = cachegrind.choose(settings.cache_model, settings.valgrind, folder)
        found = cachegrind.count_all(
            [measure.counted_job(os.path.join(settings.bin_dir, c.program), c.nodes, flips, settings.time_limit,
                                 tick_rate, c.module["bytes"][str(c.nodes)]) for c, _, flips in jobs],
            settings.valgrind, model, settings.jobs, folder, CountProgress(jobs, cells, settings, progress).done)
    for (cell, key, _), counts in zip(jobs, found):
        cell.counts[key] = counts
    twins = {(c.program, c.nodes): c for c in cells if not c.huge_pages}
    for c in cells:
        c.counts = twins[(c.program, c.nodes)].counts
        if not stats.counts_agree(c.counts["setup"], c.counts["setup_again"]):
            raise Failure(f"cachegrind {c.program} {c.nodes} 0: its counts vary between two identical runs "
                          f"({c.counts['setup']['instructions']} and {c.counts['setup_again']['instructions']} "
                          "instructions): the counted figures would not repeat")
    return model


# ---------------------------------------------------------------- timed runs


def timed(cell, path, settings, tick_rate, passes, kind="flips", flips=None):
    flips = cell.flips if flips is None else flips
    began = time.monotonic()
    run = measure.timed_run(path, cell.nodes, flips, settings.time_limit, cell.huge_pages, tick_rate)
    cell.wall += time.monotonic() - began
    run.update({"flips": flips, "pass": passes, "kind": kind})
    return run


def run_pass(cells, reference, baselines, settings, tick_rate, passes):
    active = [c for c in cells if not c.done(settings)]
    random.Random(passes).shuffle(active)  # no cell always follows the same neighbour
    for c in active:
        path = os.path.join(settings.bin_dir, c.program)
        for _ in range(c.batch(settings)):
            c.runs.append(timed(c, path, settings, tick_rate, passes))
        c.setups.append(timed(c, path, settings, tick_rate, passes, "setup", 0))
        c.passes += 1
    for b in baselines:
        if passes <= 3:
            b.runs.append(timed(b, os.path.join(settings.bin_dir, b.program), settings, tick_rate, passes, "baseline"))
    reference.runs.append(timed(reference, os.path.join(settings.bin_dir, reference.program), settings, tick_rate,
                                passes, "reference"))
    if passes == 1:  # calibrate
        ticks = reference.runs[0]["loop_ticks"]
        reference.flips = min(2**32 - 1, round(reference.flips * REFERENCE_TICKS / max(ticks, 1)))
    return active


def timed_seconds_to_go(cells, reference, settings):
    left = sum(c.seconds_to_go(settings) for c in cells)
    passes_left = max((max(settings.repeat - c.passes, 1) for c in cells if not c.done(settings)), default=0)
    return left + passes_left * statistics.fmean(r["wall_s"] for r in reference.runs)


def sweep(settings, mods, flips, tick_rate, flip_costs_estimate):
    """The counted runs, then the timed passes.  Returns (cells, reference, baselines, cache model, loads,
    progress)."""
    cells = make_cells(settings, mods, flips)
    baselines = baseline_cells(settings, mods)
    reference = reference_cell(mods)
    progress = Progress(flip_costs_estimate)
    loads = [os.getloadavg()[0]]
    files.log(f"compare: {len(cells)} cells, {settings.repeat} passes or more each"
              + ("" if settings.no_count else f", counted first on {settings.jobs} workers"))
    model = None
    if not settings.no_count:
        model = count_all(cells, settings, tick_rate, progress)
        loads.append(os.getloadavg()[0])
    passes = 0
    while any(not c.done(settings) for c in cells):
        passes += 1
        run_pass(cells, reference, baselines, settings, tick_rate, passes)
        loads.append(os.getloadavg()[0])
        to_go = sum(not c.done(settings) for c in cells)
        progress.line(f"pass {passes} done, {to_go} of {len(cells)} cells to go",
                      timed_seconds_to_go(cells, reference, settings) + progress.flip_costs_left)
    return cells, reference, baselines, model, loads, progress
