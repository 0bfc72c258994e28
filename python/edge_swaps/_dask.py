"""A study's chains spread over a dask.distributed cluster.

The job is sent once to every worker (scattered, broadcast), and the chains are cut into parts by the
layout's part_range (each part whole chains, in order), a task each.  A task runs its part on its
worker's cores and returns its samples' rows only: 8 bytes a value a sample (and 8 a callable's
value, and 8 for r at the sample), never a graph, with 72 bytes a chain of the figures the checks of
mixing read.  The client puts each part's rows in place by sample number as it comes, summarises them
and checks the chains as a local run does: a sample depends on the seed, its number and the input alone, so
the figures are a local run's whatever the workers, their number, the order they finish in, and a
worker lost mid-task (Dask runs the task again elsewhere and it makes the same samples).

A worker keeps the job of the last work it was given, so that its parts share one copy of the graph
and one observed row.
"""
import threading
import time

import numpy as np

from . import _api

_cache = {}
_cache_lock = threading.Lock()


def _job_of(work):
    with _cache_lock:
        job = _cache.get(work.token)
        if job is None:
            _cache.clear()
            job = _cache[work.token] = work.job()
        return job


def run_part(work, first, end):
    """On a worker: the chains [first, end) of the work's study; its first sample's number, its
    samples' rows (raw, as Job.rows), the callables' values and the figures."""
    job = _job_of(work)
    values, figures, mixing = _api.run_chains(work, job, first, end)
    start, stop = job.chain_start(first), job.chain_start(end)
    return start, job.rows(start, stop), values, figures, mixing


def run(client, work, job, parts):
    """The work's chains on the client's workers, their rows put into job: the callables' values (a
    row a sample), the run's figures and the checks of mixing over all the parts."""
    import distributed

    began = time.monotonic()
    workers = len(client.scheduler_info()["workers"])
    parts = parts or min(job.chains, 4 * max(1, workers))
    if not 1 <= parts <= job.chains:
        raise ValueError("parts is 1 to the run's %d chains, got %r" % (job.chains, parts))
    [shared] = client.scatter([work], broadcast=True)
    futures = [client.submit(run_part, shared, *job.part(i, parts), key="edge_swaps-%s-%d" % (work.token, i))
               for i in range(1, parts + 1)]
    values = np.zeros((job.samples, len(work.callables)))
    figures = {"parts": parts, "workers": workers, "trials": 0, "accepted": 0}
    mixing = []
    try:
        for future in distributed.as_completed(futures):
            start, rows, part_values, part_figures, part_mixing = future.result()
            mixing.append(part_mixing)
            job.set_rows(start, rows)
            values[start:start + len(part_values)] = part_values
            figures["trials"] += part_figures["trials"]
            figures["accepted"] += part_figures["accepted"]
            figures.setdefault("representation", part_figures["representation"])
    finally:
        client.cancel(futures + [shared])
    figures["wall_s"] = time.monotonic() - began
    return values, figures, job.check_mixing(mixing)
