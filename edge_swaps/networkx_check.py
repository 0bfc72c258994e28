"""NetworkX reads what edge_swaps writes: a power-law graph written by
NetworkX's write_edgelist (labels with gaps, its data column), and its own
les_miserables_graph() written as GraphML (names, weights), each swapped and
read back by read_edgelist (the second compressed) with the same degree for
every label.

    /usr/bin/python3 networkx_check.py EDGE_SWAPS_PROGRAM WORK_DIR

Exits 77 (CTest's skip) when NetworkX cannot be imported."""
import os
import subprocess
import sys

try:
    import networkx as nx
except ImportError:
    print("networkx is not importable by", sys.executable, "- skipped")
    sys.exit(77)

program, work = sys.argv[1], sys.argv[2]
source = os.path.join(work, "networkx_in.txt")
result = os.path.join(work, "networkx_out.txt")
g = nx.Graph(nx.powerlaw_cluster_graph(2000, 4, 0.1, seed=3))
g = nx.relabel_nodes(g, {v: 3 * v + 100 for v in g})
nx.write_edgelist(g, source)


def swapped(source, result, **read):
    done = subprocess.run([program, "--input", source, "--seed", "5", "--output", result],
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("edge_swaps failed: " + done.stderr.strip())
    return nx.read_edgelist(result, **read)


def check(g, h, name):
    if dict(h.degree()) != dict(g.degree()):
        sys.exit(name + ": the degrees differ after the swaps")
    if nx.number_of_selfloops(h) or h.number_of_edges() != g.number_of_edges():
        sys.exit(name + ": loops or lost edges")
    if set(map(frozenset, h.edges())) == set(map(frozenset, g.edges())):
        sys.exit(name + ": the swaps changed nothing")
    print(name, "read back by NetworkX", nx.__version__, ":", h.number_of_edges(), "edges, same degrees")


check(g, swapped(source, result, nodetype=int), "power-law edge list")
names = nx.les_miserables_graph()
graphml = os.path.join(work, "networkx_in.graphml")
nx.write_graphml(names, graphml)
check(names, swapped(graphml, os.path.join(work, "networkx_out.txt.gz")), "les_miserables GraphML")
