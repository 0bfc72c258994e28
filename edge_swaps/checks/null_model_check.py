"""The null models of edge_swaps against the peers that have them, on networks of graph-tool's collection:
the samples' mean of each statistic, ours and the peer's, with their standard errors and the z of their
difference.  Samples of the same null model agree within error; the plain model's mean (the degrees
alone) stands beside them, to show what the constraint changes.

  blocks    graph-tool's random_rewire(model="constrained-configuration", block_membership=...)
  fixed     a plain swap chain in Python whose pool leaves the fixed edges out, and graph-tool's
            random_rewire(model="configuration", pin=...) beside it, which is not held to ours: its
            pinned samples have fewer triangles than its unpinned ones (football: 153 against 158), where
            the Python chain's agree with ours
  connected NetworkX's connected_double_edge_swap (graph-tool 2.45 has no connected rewiring)

graph-tool's constrained-configuration on a digraph swaps heads within a block only, so it keeps each
tail's arcs into each block, a finer null model than the block matrix: polblogs' row is shown and not
held to ours.

A constrained chain refuses most of its proposals where the blocks are many (football's twelve), and
mixes more slowly for it: its runs here take 100 trials an edge.

    /usr/bin/python3 null_model_check.py EDGE_SWAPS_PROGRAM WORK_DIR [--samples K] [--full] [--out TABLE.md]

Without --full, the small networks only (football, polbooks, dolphins, lesmis), which the tests run;
--full adds polblogs (directed, its two blocks) and the power grid (connected, its 6594 edges: NetworkX
takes some 17 s a sample there, so its samples are at most 40).  Exits 1 when a difference passes
|z| = 4, and 77 (CTest's skip) when graph-tool, NetworkX or NumPy cannot be imported."""
import argparse
import csv
import json
import math
import os
import random
import subprocess
import sys
import time
import warnings

try:
    import networkx as nx
    import numpy as np
    import graph_tool
    import graph_tool.collection
    import graph_tool.stats
    from graph_tool.generation import random_rewire
except ImportError as e:
    print("graph-tool, networkx or numpy is not importable by", sys.executable, "-", e, "- skipped")
    sys.exit(77)

warnings.filterwarnings("ignore", "invalid value encountered", RuntimeWarning)

UNDIRECTED = ["triangles", "assortativity", "largest_component"]
DIRECTED = ["reciprocity.pairs", "assortativity"]


def statistics_of(g):
    """Our statistics' definitions, by NetworkX (statistics_check.py holds them equal on the observed graph)."""
    if g.is_directed():
        return {"reciprocity.pairs": g.number_of_edges() - g.to_undirected().number_of_edges(),
                "assortativity": nx.degree_assortativity_coefficient(g)}
    return {"triangles": sum(nx.triangles(g).values()) // 3, "assortativity": nx.degree_assortativity_coefficient(g),
            "largest_component": max(len(c) for c in nx.connected_components(g))}


def to_networkx(g):
    h = nx.DiGraph() if g.is_directed() else nx.Graph()
    h.add_nodes_from(range(g.num_vertices()))
    h.add_edges_from((int(e.source()), int(e.target())) for e in g.edges())
    return h


def summary(values):
    values = np.asarray(values, dtype=float)
    return values.mean(), values.std(ddof=1) / math.sqrt(len(values))


def ours(program, work, name, g, extra, names, samples, seed):
    """edge_swaps' samples' statistics: the network as an edge list, the null model's files beside it."""
    graph = os.path.join(work, name + ".txt")
    with open(graph, "w") as f:
        f.writelines("%d %d\n" % (int(e.source()), int(e.target())) for e in g.edges())
    rows = os.path.join(work, name + "_rows.csv")
    args = [program, "--input", graph, "--samples", str(samples), "--seed", str(seed), "--statistics",
            "reciprocity,assortativity" if g.is_directed() else "triangles,assortativity,largest_component", "--statistics-out", rows,
            "--json", "--quiet"] + (["--directed"] if g.is_directed() else []) + extra
    run = subprocess.run(args, capture_output=True, text=True, cwd=work)
    if run.returncode != 0:
        sys.exit("edge_swaps failed: %s\n%s" % (" ".join(args), run.stderr))
    report = json.loads(run.stdout)
    with open(rows) as f:
        table = list(csv.DictReader(f))
    return {s: [float(r[s]) for r in table] for s in names}, report


def peer_samples(make, g, names, samples):
    values = {s: [] for s in names}
    for k in range(samples if g.num_edges() < 5000 else min(samples, 40)):
        for s, v in statistics_of(make(g, k)).items():
            if s in values:
                values[s].append(v)
    return values


def graph_tool_rewire(options):
    """A sampler by random_rewire with options(h) of the graph's copy h (its property maps)."""
    def make(g, k):
        graph_tool.seed_rng(1000 + k)
        h = g.copy()
        random_rewire(h, n_iter=10, edge_sweep=True, parallel_edges=False, self_loops=False, **options(h))
        return to_networkx(h)
    return make


def python_fixed(g, k):
    """Degree-preserving swaps of two edges drawn from the free ones (every fourth edge fixed), the chain's
    own simple rule: a trial refused where it would make a loop or an edge already there."""
    rnd = random.Random(1000 + k)
    edges = [tuple(sorted((int(e.source()), int(e.target())))) for e in g.edges()]
    held = set(edges)
    free = [e for i, e in enumerate(edges) if i % 4 != 0]
    for _ in range(20 * len(edges)):
        i, j = rnd.sample(range(len(free)), 2)
        (a, b), (c, d) = free[i], free[j]
        if rnd.random() < 0.5:
            c, d = d, c
        new_i, new_j = tuple(sorted((a, c))), tuple(sorted((b, d)))
        if a == c or b == d or new_i in held or new_j in held:
            continue
        held -= {free[i], free[j]}
        held |= {new_i, new_j}
        free[i], free[j] = new_i, new_j
    return nx.Graph(list(held))


def networkx_connected(g, k):
    h = to_networkx(g)
    nx.connected_double_edge_swap(h, nswap=10 * h.number_of_edges(), seed=1000 + k)
    return h


def cases(full):
    """(network, model, our options, the judges: (peer, its sampler for a graph-tool graph, held to ours))."""
    c = graph_tool.collection.data
    by_blocks = graph_tool_rewire(lambda h: {"model": "constrained-configuration", "block_membership": h.vp.value})
    pinned_rewire = graph_tool_rewire(lambda h: {"model": "configuration", "pin": pinned(h)})
    blocks = lambda name: lambda g, w: ["--blocks", block_file(g, w, name), "--swaps", str(100 * g.num_edges())]
    chosen = [
        ("football", "blocks (12 conferences)", blocks("football"), [("graph-tool", by_blocks, True)]),
        ("polbooks", "blocks (3 leanings)", blocks("polbooks"), [("graph-tool", by_blocks, True)]),
        ("football", "every fourth edge fixed", lambda g, w: ["--fixed", fixed_file(g, w, "football")],
         [("a Python chain", python_fixed, True), ("graph-tool's pin", pinned_rewire, False)]),
        ("dolphins", "connected", lambda g, w: ["--connected"], [("NetworkX", networkx_connected, True)]),
        ("lesmis", "connected", lambda g, w: ["--connected"], [("NetworkX", networkx_connected, True)]),
    ]
    if full:
        chosen += [
            ("polblogs", "blocks (2 leanings)", blocks("polblogs"), [("graph-tool", by_blocks, False)]),
            ("power", "connected", lambda g, w: ["--connected"], [("NetworkX", networkx_connected, True)]),
        ]
    return [(name, simple(c[name]), model, extra, judges) for name, model, extra, judges in chosen]


def simple(g):
    """The network without its loops and repeated pairs (polblogs has 3 and 65), as edge_swaps reads it."""
    g = g.copy()
    graph_tool.stats.remove_self_loops(g)
    graph_tool.stats.remove_parallel_edges(g)
    return g


def block_file(g, work, name):
    path = os.path.join(work, name + "_blocks.txt")
    with open(path, "w") as f:
        f.writelines("%d %s\n" % (int(v), str(g.vp.value[v]).replace(" ", "_")) for v in g.vertices())
    return path


def pinned(g):
    pin = g.new_edge_property("bool")
    for k, e in enumerate(g.edges()):
        pin[e] = k % 4 == 0
    return pin


def fixed_file(g, work, name):
    path = os.path.join(work, name + "_fixed.txt")
    with open(path, "w") as f:
        f.writelines("%d %d\n" % (int(e.source()), int(e.target())) for k, e in enumerate(g.edges()) if k % 4 == 0)
    return path


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("program")
    p.add_argument("work")
    p.add_argument("--samples", type=int, default=100)
    p.add_argument("--full", action="store_true")
    p.add_argument("--out")
    a = p.parse_args()
    a.program = os.path.abspath(a.program)
    os.makedirs(a.work, exist_ok=True)
    lines = ["| network | null model | statistic | observed | degrees alone | edge_swaps | peer | the peer's | z |",
             "|---|---|---|---:|---:|---:|---|---:|---:|"]
    worst = 0.0
    started = time.time()
    for name, g, model, extra, judges in cases(a.full):
        names = DIRECTED if g.is_directed() else UNDIRECTED
        observed = statistics_of(to_networkx(g))
        plain, _ = ours(a.program, a.work, name + "_plain", g, [], names, a.samples, 1)
        constrained, _ = ours(a.program, a.work, name, g, extra(g, a.work), names, a.samples, 2)
        for peer, sampler, held in judges:
            peer_values = peer_samples(sampler, g, names, a.samples)
            for s in names:
                (m, se), (pm, pse), (free, _) = summary(constrained[s]), summary(peer_values[s]), summary(plain[s])
                z = (m - pm) / math.sqrt(se * se + pse * pse) if se or pse else 0.0
                if held:
                    worst = max(worst, abs(z))
                lines.append("| %s | %s | %s | %.4g | %.4g | %.4g ± %.2g | %s | %.4g ± %.2g | %+.2f%s |" % (
                    name, model, s, observed[s], free, m, se, peer, pm, pse, z, "" if held else " (not held)"))
                print(lines[-1], flush=True)
    text = "\n".join(lines) + "\n"
    head = ("%d samples of each null model a network; mean ± standard error; z = the difference of the two means over "
            "its standard error (graph-tool %s, NetworkX %s; %.0f s).\n\n" % (
                a.samples, graph_tool.__version__.split()[0], nx.__version__, time.time() - started))
    if a.out:
        with open(a.out, "w") as f:
            f.write(head + text)
    print(head + text)
    if worst > 4:
        sys.exit("a null model's mean differs from the peer's beyond error: |z| = %.2f" % worst)


main()
