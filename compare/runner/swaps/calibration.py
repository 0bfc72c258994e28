"""A cell's runs and their figures, and the steady peers' trials.

What each figure counts: edge_swaps, igraph and graph-tool count trials (attempted swaps, rejections included),
in CPU time (user + system) of the trial loop or of the library call; NetworkX counts accepted swaps only (it
retries until the count is reached), so it is compared with our accepted swaps per second.  igraph and
graph-tool build an index in every call before its first trial: each run makes two calls, T / 100 and T trials,
and its steady rate is the difference of the two.  That difference holds only when the trials outweigh the index,
so T is set per size by first runs of each such peer (not counted), from --peer-trials up, until the index is a
tenth of the long call (twice the margin of a fifth), and raised again after a run whose index took more than a
fifth."""

import math

from . import peers
from ..common.errors import Failure
from ..common.process import figure

SETUP_SHARE = 0.2  # the most of a steady-rate peer's long call its index may take
SETUP_MARGIN = 2.0
CALIBRATION_RUNS = 3
MAX_PEER_TRIALS_FACTOR = 100  # a peer's trials at most this many times --peer-trials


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


def calibrate(cell, peer_trials):
    """First runs of a steady-rate peer, not counted, that set its trials: from --peer-trials up, each run's
    index share checked and the trials grown (tenfold at most a step: a short run's steady rate is a small
    difference of two calls and may be far off) until the index is a tenth of the long call or less."""
    cell.trials = peer_trials
    for _ in range(CALIBRATION_RUNS):
        report, _ = cell.run(cell.trials, f"{cell.where()}: calibrating")
        rate, trials, setup = steady_figures(report, cell.where())
        if rate is not None and setup / (report["cpu_us"] / 1e6) <= SETUP_SHARE / SETUP_MARGIN:
            return
        wanted = 10 * trials if rate is None else enough_trials(rate, setup)
        cell.trials = min(max(wanted, 2 * trials), 10 * trials, MAX_PEER_TRIALS_FACTOR * peer_trials)


def run_cell(cell):
    """One run of the cell, its figures appended to cell.runs."""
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
        rate = accepted = figure(report, peers.BY_NAME[cell.program].rate, where)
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
