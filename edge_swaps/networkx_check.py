"""NetworkX reads what edge_swaps writes: a power-law graph written by
NetworkX's write_edgelist (labels with gaps, its data column), and its own
les_miserables_graph() written as GraphML (names, weights), each swapped and
read back by read_edgelist (the second compressed) with the same degree for
every label.

edge_swaps reads what the peers write: NetworkX's writers (edge lists with
and without data, GraphML, GML, Pajek, plain and compressed), a CSV with a
pandas index column written by the csv module, graph-tool's GraphML and GML
of five networks of its collection, and igraph's writers in each format
(the igraph_files program): each file read with --swaps 0, so that the
output is the graph read in its labels, with every label's degree and the
node count (isolated nodes too, where the format keeps them) the tool's.

    /usr/bin/python3 networkx_check.py EDGE_SWAPS_PROGRAM WORK_DIR [IGRAPH_FILES_PROGRAM]

Exits 77 (CTest's skip) when NetworkX cannot be imported; graph-tool's and
igraph's files are skipped, said, where those are missing."""
import csv
import json
import os
import subprocess
import sys

try:
    import networkx as nx
except ImportError:
    print("networkx is not importable by", sys.executable, "- skipped")
    sys.exit(77)

program, work = sys.argv[1], sys.argv[2]
igraph_files = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] else None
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


# --- the peers' files, read by edge_swaps ---

def read_back(path, truth, nodes, name, refused=None):
    """edge_swaps reads path: every label of truth (label -> degree) with
    its degree, nodes nodes in all; or, with refused, one line saying so."""
    done = subprocess.run([program, "--input", path, "--swaps", "0", "--seed", "1", "--json", "--output", "-"],
                          capture_output=True, text=True)
    if refused is not None:
        if done.returncode != 1 or refused not in done.stderr:
            sys.exit(name + ": expected the refusal '" + refused + "', got " + done.stderr.strip())
        print(name, "refused:", done.stderr.strip().splitlines()[-1])
        return
    if done.returncode != 0:
        if "a swap needs at least two" not in done.stderr:
            sys.exit(name + ": edge_swaps failed: " + done.stderr.strip())
    degrees = {}
    for line in done.stdout.splitlines():
        a, b = line.split("\t") if "\t" in line else line.split(" ")
        degrees[a] = degrees.get(a, 0) + 1
        degrees[b] = degrees.get(b, 0) + 1
    expected = {label: d for label, d in truth.items() if d}
    if degrees != expected:
        wrong = sorted(set(degrees.items()) ^ set(expected.items()))[:6]
        sys.exit(name + ": the degrees differ from the writer's: " + repr(wrong))
    report = json.loads(done.stderr.strip().splitlines()[-1])
    if report["nodes"] != nodes:
        sys.exit(name + ": %d nodes read, the writer's graph has %d" % (report["nodes"], nodes))
    notes = [l[len("input: "):] for l in done.stderr.splitlines() if l.startswith("input: ")]
    print(name, "read:", nodes, "nodes,", report["edges"], "edges, every label's degree;", "; ".join(notes))


def simple_degrees(pairs, labels):
    """Every label's degree in the simple graph of the pairs (loops and
    repeated pairs dropped, as the reader drops them)."""
    seen = set()
    degrees = {label: 0 for label in labels}
    for a, b in pairs:
        if a == b or frozenset((a, b)) in seen:
            continue
        seen.add(frozenset((a, b)))
        degrees[a] += 1
        degrees[b] += 1
    return degrees


# NetworkX: Zachary's karate club with names and weights, and one isolated node.
k = nx.relabel_nodes(nx.karate_club_graph(), {v: "m%d" % v for v in range(34)})
k.add_node("lonely")
k_truth = dict(k.degree())
files = os.path.join(work, "peer_files")
os.makedirs(files, exist_ok=True)
for writer, suffix, keeps_isolated in [(nx.write_edgelist, ".txt", False), (nx.write_weighted_edgelist, ".txt", False),
                                       (nx.write_graphml, ".graphml", True), (nx.write_gml, ".gml", True),
                                       (nx.write_pajek, ".net", True)]:
    for compressed in ["", ".gz", ".bz2"] if suffix in (".txt", ".graphml") else [""]:
        path = os.path.join(files, "networkx_" + writer.__name__ + suffix + compressed)
        writer(k, path)
        read_back(path, k_truth, 35 if keeps_isolated else 34, "NetworkX " + writer.__name__ + suffix + compressed)
with open(os.path.join(files, "pandas_index.csv"), "w", newline="") as f:
    out = csv.writer(f)
    out.writerow(["", "source", "target", "weight"])
    for i, (a, b, w) in enumerate(k.edges(data="weight")):
        out.writerow([i, a, b, w])
read_back(os.path.join(files, "pandas_index.csv"), k_truth, 34, "csv module, a pandas index column")

try:
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        import graph_tool.all as gt
except ImportError:
    gt = None
    print("graph_tool is not importable by", sys.executable, "- its files skipped")
for network in ["karate", "lesmis", "netscience", "polbooks", "football"] if gt else []:
    g = gt.collection.data[network]
    labelled = "label" in g.vp
    for suffix in [".graphml", ".gml", ".graphml.xz"]:
        names = [g.vp.label[v] if labelled else ("n%d" if "graphml" in suffix else "%d") % int(v) for v in g.vertices()]
        truth = simple_degrees([(names[int(a)], names[int(b)]) for a, b in g.iter_edges()], names)
        path = os.path.join(files, "graph_tool_" + network + suffix)
        g.save(path)
        read_back(path, truth, g.num_vertices(), "graph-tool " + network + suffix)

if igraph_files:
    truth = {}
    for line in subprocess.run([igraph_files, files], capture_output=True, text=True, check=True).stdout.splitlines():
        label, degree = line.split()
        truth[label] = int(degree)
    numbers = {str(int(label[1:]) + 1): d for label, d in truth.items()}
    indices = {label[1:]: d for label, d in truth.items()}
    for suffix, labels, nodes in [("edgelist", indices, 34), ("ncol", truth, 34), ("lgl", truth, 35), ("net", numbers, 35),
                                  ("graphml", truth, 35), ("gml", truth, 35), ("dimacs", numbers, 35)]:
        read_back(os.path.join(files, "igraph." + suffix), labels, nodes, "igraph " + suffix)
    for suffix, format in [("dot", "a Graphviz DOT file"), ("leda", "a LEDA graph file")]:
        read_back(os.path.join(files, "igraph." + suffix), None, 0, "igraph " + suffix, refused=format + ": not read here")
else:
    print("no igraph_files program - igraph's files skipped")
