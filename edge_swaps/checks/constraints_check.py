"""Every sample of a constrained null model keeps what it was asked to keep, as NetworkX reads it.

Each row is a network (undirected, directed or two-mode) and the null model's options; edge_swaps runs as a user runs it, with
independent chains (--swaps S) and, where the options take them, with chains that mix (--swaps
auto: a burn-in through the constrained chain, then a sample every gap), its samples written as edge lists, and NetworkX reads
each sample back and checks, apart from the program's own code: every node's degree (in- and
out-degree, each side's), and for each option asked, that the sample is connected (weakly, for a
digraph), that the number of edges between every two blocks is the input's, that every fixed pair
is there and no forbidden pair is, and that every node's mutual degree (the pairs with arcs both
ways) is the input's.  The same network swapped without the options breaks each property in some
sample, so that a check that passes is not one that cannot fail; and a constrained sample differs
from the input, so that the chain did move.

    /usr/bin/python3 constraints_check.py EDGE_SWAPS_PROGRAM WORK_DIR

Exits 1 naming the first sample that breaks a constraint, and 77 (CTest's skip) when NetworkX
cannot be imported."""
import collections
import os
import random
import subprocess
import sys

try:
    import networkx as nx
except ImportError as missing:
    print("networkx is not importable by", sys.executable, "-", missing, "- skipped")
    sys.exit(77)

SAMPLES = 12


def lesmis():
    """Les Misérables' co-appearances: connected, with 17 nodes of degree 1, which swaps cut off."""
    g = nx.relabel_nodes(nx.les_miserables_graph(), lambda v: v.replace(" ", "_"))
    return nx.Graph(g.edges())


def reciprocal_digraph():
    """A weakly connected digraph of 60 nodes with mutual pairs, hubs among them, and 12 leaves."""
    rnd = random.Random(5)
    g = nx.DiGraph()
    for v in range(60):
        g.add_edge("v%d" % v, "v%d" % ((v + 1) % 60))
        for _ in range(2 if v % 10 else 8):
            w = rnd.randrange(60)
            if w != v:
                g.add_edge("v%d" % v, "v%d" % w)
    for u, v in list(g.edges())[::5]:
        g.add_edge(v, u)
    for v in range(12):
        g.add_edge("v%d" % (5 * v), "v%d" % (60 + v)) if v % 2 else g.add_edge("v%d" % (60 + v), "v%d" % (5 * v))
    return g


def two_mode():
    """Species and sites: a connected two-mode network, side one's labels s*, side two's t*, with ten
    species found at one site and ten sites holding one species."""
    rnd = random.Random(7)
    g = nx.Graph()
    for s in range(30):
        g.add_edge("s%d" % s, "t%d" % (s % 20))
        for _ in range(1 + s % 4):
            g.add_edge("s%d" % s, "t%d" % rnd.randrange(20))
    for k in range(10):
        g.add_edge("s%d" % (30 + k), "t%d" % (2 * k))
        g.add_edge("s%d" % (3 * k), "t%d" % (20 + k))
    assert nx.is_connected(g)
    return g


def block_of(v):
    return "b%d" % (sum(map(ord, v)) % 3)


def is_two_mode(g):
    """Side one's labels s*, side two's t* (two_mode's)."""
    return not g.is_directed() and all(v[0] in "st" and v[1:].isdigit() for v in g)


def oriented(g):
    """The edges as pairs, a digraph's tail first, a two-mode graph's side one first."""
    if not is_two_mode(g):
        return list(g.edges())
    return [(u, v) if u[0] == "s" else (v, u) for u, v in g.edges()]


def block_counts(g):
    if g.is_directed() or is_two_mode(g):
        return collections.Counter((block_of(u), block_of(v)) for u, v in oriented(g))
    return collections.Counter(tuple(sorted((block_of(u), block_of(v)))) for u, v in g.edges())


def degrees(g):
    if g.is_directed():
        return dict(g.in_degree()), dict(g.out_degree())
    return dict(g.degree())


def mutual_degrees(g):
    return {v: sum(1 for w in g.successors(v) if g.has_edge(w, v)) for v in g}


def connected(g):
    return nx.is_weakly_connected(g) if g.is_directed() else nx.is_connected(g)


def constraint_files(g, work, name):
    """The blocks, every seventh edge fixed, and forbidden pairs: absent pairs between the nodes of
    highest degree, which the unconstrained swaps make often."""
    paths = {}
    paths["blocks"] = os.path.join(work, name + "_blocks.txt")
    with open(paths["blocks"], "w") as f:
        f.write("# node block\n")
        f.writelines("%s %s\n" % (v, block_of(v)) for v in g)
    fixed = oriented(g)[::7]
    paths["fixed"] = os.path.join(work, name + "_fixed.txt")
    with open(paths["fixed"], "w") as f:
        f.writelines("%s %s\n" % p for p in fixed)
    hubs = sorted(g, key=lambda v: -g.degree(v))
    if is_two_mode(g):
        ones = [v for v in hubs if v[0] == "s"][:10]
        twos = [v for v in hubs if v[0] == "t"][:10]
        candidates = [(u, v) for u in ones for v in twos]
    else:
        candidates = [(u, v) for u in hubs[:12] for v in hubs[:12] if u != v and (g.is_directed() or u < v)]
    forbidden = [p for p in candidates if not g.has_edge(*p)][:40]
    paths["forbidden"] = os.path.join(work, name + "_forbidden.txt")
    with open(paths["forbidden"], "w") as f:
        f.writelines("%s %s\n" % p for p in forbidden)
    return paths, fixed, forbidden


def run(program, work, name, g, options, kind_option, seed, label):
    """The samples edge_swaps writes, as NetworkX reads them."""
    graph = os.path.join(work, name + ".txt")
    with open(graph, "w") as f:
        f.writelines("%s %s\n" % p for p in oriented(g))
    out = os.path.join(work, "%s_%s_{}.txt" % (name, label))
    args = [program, "--input", graph, "--samples", str(SAMPLES), "--seed", str(seed), "--quiet", "--output", out]
    run = subprocess.run(args + kind_option + options, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("edge_swaps failed: %s\n%s" % (" ".join(args + kind_option + options), run.stderr))
    read_as = nx.DiGraph if g.is_directed() else nx.Graph
    return [nx.read_edgelist(out.format(k), create_using=read_as) for k in range(SAMPLES)]


def properties(g, asked, fixed, forbidden, observed):
    """Which of the asked properties the sample g keeps, by name."""
    kept = {"degrees": degrees(g) == degrees(observed)}
    if "--connected" in asked:
        kept["connected"] = connected(g)
    if "--blocks" in asked:
        kept["blocks"] = block_counts(g) == block_counts(observed)
    if "--fixed" in asked:
        kept["fixed"] = all(g.has_edge(*p) for p in fixed)
    if "--forbidden" in asked:
        kept["forbidden"] = not any(g.has_edge(*p) for p in forbidden)
    if "--keep-mutual" in asked:
        kept["mutual"] = mutual_degrees(g) == mutual_degrees(observed)
    return kept


def main():
    program, work = os.path.abspath(sys.argv[1]), os.path.join(sys.argv[2], "constraints_check")
    os.makedirs(work, exist_ok=True)
    rows = [
        ("lesmis", lesmis(), [], ["--connected", "--blocks", "--fixed", "--forbidden"]),
        ("lesmis_connected", lesmis(), [], ["--connected"]),
        ("lesmis_kept", lesmis(), [], ["--blocks", "--fixed", "--forbidden"]),
        ("digraph", reciprocal_digraph(), ["--directed"], ["--connected", "--blocks", "--fixed", "--forbidden", "--keep-mutual"]),
        ("digraph_blocks", reciprocal_digraph(), ["--directed"], ["--blocks", "--forbidden"]),
        ("digraph_mutual", reciprocal_digraph(), ["--directed"], ["--keep-mutual"]),
        ("digraph_kept", reciprocal_digraph(), ["--directed"], ["--blocks", "--fixed", "--forbidden", "--keep-mutual"]),
        ("two_mode", two_mode(), ["--bipartite"], ["--connected", "--blocks", "--fixed", "--forbidden"]),
        ("two_mode_kept", two_mode(), ["--bipartite"], ["--blocks", "--fixed", "--forbidden"]),
    ]
    failures = []
    broken_by_plain = collections.defaultdict(bool)
    for name, g, kind, asked in rows:
        paths, fixed, forbidden = constraint_files(g, work, name)
        options = []
        for option in asked:
            options += [option] + ([paths[option[2:]]] if option[2:] in paths else [])
        # --connected's windows end at the samples of independent chains: it takes --swaps S only.
        swaps = [["--swaps", str(10 * g.number_of_edges())]] + ([] if "--connected" in asked else [["--swaps", "auto"]])
        for chains in swaps:
            label = "kept_" + chains[1] if chains[1] == "auto" else "kept"
            what = " ".join(asked + chains)
            for seed, sample in enumerate(run(program, work, name, g, options + chains, kind, 1, label)):
                kept = properties(sample, asked, fixed, forbidden, g)
                failures += ["%s sample %d (%s): %s broken" % (name, seed, what, p) for p, ok in kept.items() if not ok]
                if set(sample.edges()) == set(g.edges()):
                    failures.append("%s sample %d (%s): the input itself, unmoved" % (name, seed, what))
        for sample in run(program, work, name, g, [], kind, 1, "plain"):
            for p, ok in properties(sample, asked, fixed, forbidden, g).items():
                broken_by_plain[(name, p)] |= not ok
        print("%s (%s): %d samples checked with %s" % (name, " ".join(kind + asked), SAMPLES,
                                                        " and ".join(" ".join(c) for c in swaps)))
    for (name, p), broken in sorted(broken_by_plain.items()):
        if p != "degrees" and not broken:
            failures.append("%s: the plain chain kept %s in every sample too: the check shows nothing" % (name, p))
        if p == "degrees" and broken:
            failures.append("%s: the plain chain changed the degrees" % name)
    if failures:
        sys.exit("\n".join(failures))
    print("every sample keeps its null model's constraints")


main()
