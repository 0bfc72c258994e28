"""The Python package's speed, on as-22july06 (graph-tool's collection; 22963 nodes, 48436 edges):

  study      the 1000-sample study of triangles and assortativity, the program against a Python
             process that reads the same edge list and runs edge_swaps.study: whole processes' wall
             time, alternated, PAIRS pairs, medians and their ratio
  callable   what a callable statistic adds a sample: the study alone, with a callable on each
             sample's edge array, and with one on each sample as a NetworkX graph, alternated
  dask       the study here on WORKER_THREADS threads and on Dask clusters of 1 to 3 worker processes
             (`dask scheduler`, `dask worker` on localhost) of WORKER_THREADS threads each, the
             clusters started first and the runs alternated, PAIRS rounds

    PYTHONPATH=build/python /usr/bin/python3 python/bench/measure.py --program build/bin/edge_swaps \\
        --out results/MACHINE/python.json

Writes the figures as JSON (and prints them).  Wall times by time.monotonic; the study's CPU
times (user + system) too."""
import argparse
import json
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

STUDY = ["triangles", "assortativity"]

# The study in a process of its own, which prints the wall time of the call alone.
PYTHON_STUDY = """
import sys, time, numpy as np, edge_swaps
edges = np.loadtxt(sys.argv[1], dtype=np.int64)
began = time.monotonic()
s = edge_swaps.study(edges, nodes=int(edges.max()) + 1, samples=int(sys.argv[2]), seed=1, threads=int(sys.argv[3]),
                     statistics=%r)
print(time.monotonic() - began)
""" % STUDY


def as_22july06(folder):
    import graph_tool.collection
    g = graph_tool.collection.data["as-22july06"]
    path = os.path.join(folder, "as-22july06.txt")
    np.savetxt(path, g.get_edges()[:, :2], fmt="%d")
    return path


def timed(command):
    """A process's wall time, its CPU time (user + system, wait4's rusage), in seconds, and its
    standard output."""
    began = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    out = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise subprocess.CalledProcessError(process.returncode, command)
    return time.monotonic() - began, usage.ru_utime + usage.ru_stime, out


def median_of(runs):
    return statistics.median(runs)


def measure_study(program, path, samples, threads, pairs):
    cli = [program, "--input", path, "--samples", str(samples), "--seed", "1", "--threads", str(threads),
           "--statistics", ",".join(STUDY), "--quiet"]
    python = [sys.executable, "-c", PYTHON_STUDY, path, str(samples), str(threads)]
    times = {"program": [], "python": []}
    cpu = {"program": [], "python": []}
    calls = []  # the Python process's study() call alone
    for _ in range(pairs):
        for name, command in (("program", cli), ("python", python)):
            w, c, out = timed(command)
            times[name].append(w)
            cpu[name].append(c)
        calls.append(float(out))
    medians = {k: median_of(v) for k, v in times.items()}
    # The machine's load moves between pairs more than within one: each pair's ratio, and their median.
    ratios = [b / a for a, b in zip(times["program"], times["python"])]
    return {"command_program": " ".join(cli), "samples": samples, "threads": threads, "wall_s": times,
            "cpu_s": cpu, "median_s": medians, "median_cpu_s": {k: median_of(v) for k, v in cpu.items()},
            "python_over_program": medians["python"] / medians["program"], "pair_ratios": ratios,
            "median_pair_ratio": median_of(ratios), "python_call_s": calls,
            "median_call_over_program": median_of(calls) / medians["program"]}


def measure_callable(path, samples, threads, rounds):
    import networkx as nx
    import edge_swaps
    edges = np.loadtxt(path, dtype=np.int64)
    n = int(edges.max()) + 1
    g = nx.Graph()
    g.add_nodes_from(range(n))
    g.add_edges_from(edges.tolist())
    runs = {
        "named": lambda: edge_swaps.study(edges, nodes=n, samples=samples, seed=1, threads=threads, statistics=STUDY),
        "named + a callable on edges": lambda: edge_swaps.study(
            edges, nodes=n, samples=samples, seed=1, threads=threads, statistics=STUDY + [("nothing", lambda e: 0)],
            output="edges"),
        "named + a callable on a NetworkX graph": lambda: edge_swaps.study(
            g, samples=samples, seed=1, threads=threads, statistics=STUDY + [("nothing", lambda h: 0)]),
    }
    times = {k: [] for k in runs}
    for _ in range(rounds):
        for name, run in runs.items():
            began = time.monotonic()
            run()
            times[name].append(time.monotonic() - began)
    medians = {k: median_of(v) for k, v in times.items()}
    base = medians["named"]
    return {"samples": samples, "threads": threads, "wall_s": times, "median_s": medians,
            "added_ms_a_sample": {k: 1000 * (v - base) / samples for k, v in medians.items() if k != "named"}}


def cluster(folder, workers):
    """A scheduler and `workers` single-threaded workers on localhost; the processes started."""
    dask = shutil.which("dask")
    address = os.path.join(folder, "scheduler-%d.json" % workers)
    log = open(os.path.join(folder, "cluster.log"), "a")
    started = [subprocess.Popen([dask, "scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
                                 "--scheduler-file", address], stdout=log, stderr=log, start_new_session=True)]
    for _ in range(workers):
        started.append(subprocess.Popen([dask, "worker", "--scheduler-file", address, "--host", "127.0.0.1",
                                         "--nthreads", "1", "--no-dashboard", "--local-directory", folder],
                                        stdout=log, stderr=log, start_new_session=True))
    while not os.path.exists(address):
        time.sleep(0.1)
    return address, started


def stop(started):
    for p in started:
        os.killpg(p.pid, signal.SIGTERM)
    for p in started:
        p.wait()


def measure_dask(folder, path, samples, threads, rounds):
    """The study here on `threads` threads (one worker's share) and on clusters of 1, 2 and 3 workers
    of `threads` threads each, all clusters started first and the runs alternated round by round."""
    import distributed
    import edge_swaps
    edges = np.loadtxt(path, dtype=np.int64)
    n = int(edges.max()) + 1
    options = dict(nodes=n, samples=samples, seed=1, threads=threads, statistics=STUDY)
    here = edge_swaps.study(edges, **options)
    sizes = (1, 2, 3)
    started, clients = [], {}
    try:
        for workers in sizes:
            address, processes = cluster(folder, workers)
            started += processes
            clients[workers] = distributed.Client(scheduler_file=address, timeout=60)
            clients[workers].wait_for_workers(workers, timeout=60)
        times = {"local": [], **{w: [] for w in sizes}}
        parts = {}
        for _ in range(rounds):
            began = time.monotonic()
            edge_swaps.study(edges, **options)
            times["local"].append(time.monotonic() - began)
            for workers in sizes:
                began = time.monotonic()
                there = edge_swaps.study(edges, client=clients[workers], **options)
                times[workers].append(time.monotonic() - began)
                assert there.summary == here.summary and there.rows.tobytes() == here.rows.tobytes()
                parts[workers] = there.figures["parts"]
    finally:
        for c in clients.values():
            c.close()
        stop(started)
    out = {"samples": samples, "threads_a_worker": threads, "rounds": rounds, "wall_s": times,
           "samples_per_s": {str(k): samples / median_of(v) for k, v in times.items()},
           "parts": parts}
    # What a part's result carries: its rows, 8 bytes a value a sample.
    out["row_bytes_a_sample"] = 8 * len(here.rows.dtype.names[1:])
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--program", required=True)
    p.add_argument("--out")
    p.add_argument("--pairs", type=int, default=5)
    p.add_argument("--threads", type=int, default=8)
    p.add_argument("--worker-threads", type=int, default=2)
    p.add_argument("--only", choices=["study", "callable", "dask"])
    a = p.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        path = as_22july06(folder)
        figures = {"machine": platform.processor() or platform.machine(), "cpu": cpu_name(), "cores": os.cpu_count()}
        if a.only in (None, "study"):
            figures["study"] = measure_study(a.program, path, 1000, a.threads, a.pairs)
        if a.only in (None, "callable"):
            figures["callable"] = measure_callable(path, 200, a.threads, a.pairs)
        if a.only in (None, "dask"):
            figures["dask"] = measure_dask(folder, path, 1000, a.worker_threads, a.pairs)
    text = json.dumps(figures, indent=1)
    print(text)
    if a.out:
        with open(a.out, "w") as f:
            f.write(text + "\n")


def cpu_name():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return ""


if __name__ == "__main__":
    main()
