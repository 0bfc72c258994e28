"""graph-tool's random_rewire, timed as edge_swaps times its trials.

    /usr/bin/python3 graph_tool_rewire.py [--directed] FILE TRIALS [SEED]

Reads the edge list (node numbers 0..N-1; with --directed, an arc from the first to the second, and the
rewiring keeps every in- and out-degree), then on two copies runs
random_rewire(model="configuration", n_iter=T, edge_sweep=False, no loops, no
parallel edges) with T = TRIALS / 100 and T = TRIALS.  graph-tool counts
trials (attempted moves; it returns the rejected ones).  The figures are CPU
time (user + system) of the call alone; the steady rate takes the difference
of the two calls, which cancels what a call costs before its first trial.
Prints one JSON line; exits 3 with a note if graph-tool is missing."""
import json
import sys

from peer_clock import cpu_us

try:
    import numpy
    import graph_tool
    from graph_tool.generation import random_rewire
except ImportError as e:
    print("graph-tool is not importable by %s: %s" % (sys.executable, e), file=sys.stderr)
    sys.exit(3)


def timed(source, trials):
    g = source.copy()
    t0 = cpu_us()
    rejected = random_rewire(g, model="configuration", n_iter=trials, edge_sweep=False,
                             parallel_edges=False, self_loops=False)
    return cpu_us() - t0, int(rejected)


def main():
    args = sys.argv[1:]
    directed = args[:1] == ["--directed"]
    args = args[directed:]
    path, trials = args[0], int(args[1])
    if len(args) > 2:
        graph_tool.seed_rng(int(args[2]))
    pairs = numpy.loadtxt(path, dtype=numpy.int64, ndmin=2, comments="#")
    g = graph_tool.Graph(directed=directed)
    g.add_edge_list(pairs)
    small = max(trials // 100, 1)
    small_us, _ = timed(g, small)
    full_us, rejected = timed(g, trials)
    rate = trials * 1e6 / full_us if full_us else 0.0
    steady = (trials - small) * 1e6 / (full_us - small_us) if full_us > small_us else rate
    print(json.dumps({"peer": "graph-tool", "version": graph_tool.__version__.split()[0], "counts": "trials",
                      "directed": directed, "nodes": g.num_vertices(), "edges": g.num_edges(), "trials": trials,
                      "rejected": rejected,
                      "cpu_us": full_us, "small_trials": small, "small_cpu_us": small_us,
                      "trials_per_s": round(rate), "steady_per_s": round(steady)}))


main()
