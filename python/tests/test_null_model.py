"""The null models beyond the degrees (connected=, blocks=, fixed=, forbidden=, keep_mutual=): the
same seed gives the program's samples with its equivalent option, every sample keeps what it is
asked to keep, and the refusals are the program's."""
import subprocess
import warnings

import networkx as nx
import numpy as np
import pytest

import edge_swaps
from conftest import davis, digraph, karate, two_mode_edges
from test_inputs import from_edges

SAMPLES, SEED = 4, 20240607


def write_pairs(path, pairs):
    path.write_text("".join("%s %s\n" % pair for pair in pairs))
    return str(path)


def write_blocks(path, g, name):
    path.write_text("".join("%s\t%s\n" % (v, g.nodes[v][name]) for v in g))
    return str(path)


def block_matrix(g, block):
    return sorted(tuple(sorted((block[u], block[v]))) for u, v in g.edges())


def mutual_degrees(g):
    return sorted((v, sum(1 for w in g.successors(v) if g.has_edge(w, v))) for v in g)


# A case: the graph as a user holds it, its kind's program options, the package's keywords, the
# program's options for them (files written in the test's folder) and what every sample keeps (a
# check of the input and a sample, as NetworkX graphs).
CASES = {
    "connected": (karate, [], dict(connected=True), lambda d, g: ["--connected"],
                  lambda g, h: nx.is_connected(h)),
    "blocks": (karate, [], dict(blocks="club"), lambda d, g: ["--blocks", write_blocks(d / "blocks.txt", g, "club")],
               lambda g, h: block_matrix(h, g.nodes.data("club")) == block_matrix(g, g.nodes.data("club"))),
    "fixed": (karate, [], dict(fixed=[(0, 1), (33, 32), (5, 16)]),
              lambda d, g: ["--fixed", write_pairs(d / "fixed.txt", [(0, 1), (33, 32), (5, 16)])],
              lambda g, h: all(h.has_edge(u, v) for u, v in [(0, 1), (32, 33), (5, 16)])),
    "forbidden": (karate, [], dict(forbidden=[(0, 9), (5, 20), (33, 3)]),
                  lambda d, g: ["--forbidden", write_pairs(d / "forbidden.txt", [(0, 9), (5, 20), (33, 3)])],
                  lambda g, h: not any(h.has_edge(u, v) for u, v in [(0, 9), (5, 20), (33, 3)])),
    "keep_mutual": (digraph, ["--directed"], dict(keep_mutual=True), lambda d, g: ["--keep-mutual"],
                    lambda g, h: mutual_degrees(h) == mutual_degrees(g)),
    # Side two's node first: a two-mode pair is read in either order.
    "two-mode fixed": (davis, ["--bipartite"], dict(fixed=[("E1", "Evelyn Jefferson"), ("Nora Fayette", "E14")]),
                       lambda d, g: ["--fixed", write_pairs(d / "fixed.txt", [(0, 0), (13, 13)])],
                       lambda g, h: h.has_edge("Evelyn Jefferson", "E1") and h.has_edge("Nora Fayette", "E14")),
}


def program_samples(program, folder, g, kind_options, options):
    """The program's samples of g (written as an edge array numbered as the package numbers it)."""
    edges = two_mode_edges(g)[0] if kind_options == ["--bipartite"] else np.array(list(g.edges()))
    np.savetxt(folder / "graph.txt", edges, fmt="%d")
    done = subprocess.run([program, "--input", str(folder / "graph.txt"), "--samples", str(SAMPLES), "--seed", str(SEED),
                           "--output", str(folder / "sample_{}.txt"), "--quiet"] + kind_options + options,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return [np.loadtxt(folder / ("sample_%d.txt" % k), dtype=np.int64, comments="#") for k in range(SAMPLES)]


@pytest.mark.parametrize("case", list(CASES))
def test_the_same_seed_gives_the_programs_samples_and_each_keeps_the_model(program, tmp_path, case):
    make, kind_options, keywords, options, keeps = CASES[case]
    g = make()
    expected = program_samples(program, tmp_path, g, kind_options, options(tmp_path, g))
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        made = list(edge_swaps.sample(g, SAMPLES, seed=SEED, output="edges", **keywords))
    assert len(made) == SAMPLES
    for k, (sample, written) in enumerate(zip(made, expected)):
        assert np.array_equal(written, sample), k
    if keywords.get("connected"):
        # With no swaps given, the program's independent chains of 10E trials, said once.
        assert [str(w.message) for w in said] == [
            "swaps: connected takes independent chains, not swaps='auto': each sample its own chain of 10E = %d "
            "trials (swaps=S for more)" % (10 * g.number_of_edges())]
    for k, h in enumerate(edge_swaps.sample(g, SAMPLES, seed=SEED, swaps=500, **keywords)):
        assert sorted(h.degree()) == sorted(g.degree()), k
        assert keeps(g, h), k
    s = edge_swaps.study(g, SAMPLES, seed=SEED, swaps=500, statistics=[("edges", nx.number_of_edges)], **keywords)
    assert s.summary["edges"]["mean"] == g.number_of_edges()


def half_marked():
    g = karate()
    del g.nodes[33]["club"]
    return g


def two_rings():
    return nx.Graph([(0, 1), (1, 2), (2, 0), (3, 4), (4, 5), (5, 3)])


# Bad values: the graph, the keywords and the message (the program's where it has one).
REFUSALS = [
    (karate, dict(fixed=[(0, 99)]), 'fixed: the pair 0 99: no node labelled "99" in the input'),
    (karate, dict(forbidden=[("a", 1)]), 'forbidden: the pair a 1: no node labelled "a" in the input'),
    (karate, dict(forbidden=[(1, 0)]), "the input holds the forbidden pair 0 1: no sample could be without it"),
    (karate, dict(fixed=[(0, 9)]), "fixed: the pair 0 9 is no edge of the input: a sample keeps only what the "
                                   "input holds"),
    (karate, dict(fixed=[(0, 1)], forbidden=[(1, 0)]), "the pair 0 1 is both fixed and forbidden"),
    (karate, dict(keep_mutual=True), "keep_mutual keeps a digraph's mutual pairs, and the input is undirected"),
    (davis, dict(keep_mutual=True), "keep_mutual keeps a digraph's mutual pairs, and the input is a two-mode network"),
    (two_rings, dict(connected=True, swaps=100), "--connected keeps a connected graph connected, and the input is "
                                                 "not: its largest component has 3 of its 6 nodes"),
    (karate, dict(connected=True, swaps="auto"), "connected takes swaps=S"),
    (karate, dict(blocks="team"), "blocks='team' names no node attribute of the input"),
    (two_rings,
     dict(blocks="club"), "blocks='club' names no node attribute of the input"),
    (half_marked, dict(blocks="club"), 'blocks: node "33" has no club'),
    (karate, dict(blocks=[0, 1]), "blocks: a block a node, 34 of them, got 2"),
    (davis, dict(fixed=[("E1", "E2")]), "fixed: the pair E1 E2 joins two nodes of one side"),
    (davis, dict(forbidden=[("E1", "Evelyn Jefferson")]),
     "the input holds the forbidden pair Evelyn Jefferson E1: no sample could be without it"),
    # A two-mode edge array's side two numbered on its own, in the messages too.
    (lambda: two_mode_edges(davis())[0], dict(nodes=(18, 14), forbidden=[(0, 0)]),
     "the input holds the forbidden pair 0 0: no sample could be without it"),
    (lambda: two_mode_edges(davis())[0], dict(nodes=(18, 14), fixed=[(0, 14)]),
     "fixed: the pair 0 14 names no node of the input"),
]


@pytest.mark.parametrize("make, keywords, message", REFUSALS)
def test_a_bad_null_model_is_refused_with_its_message(make, keywords, message):
    for run in (edge_swaps.sample, edge_swaps.study):
        with pytest.raises(ValueError) as raised:
            run(make(), 2, seed=1, **keywords)
        assert message in str(raised.value)


def test_an_edge_array_takes_its_own_numbering_and_a_block_sequence(program, tmp_path):
    g = karate()
    edges = np.array(list(g.edges()))
    clubs = [g.nodes[v]["club"] for v in g]
    keywords = dict(blocks=clubs, fixed=[(0, 1)], forbidden=[(0, 9)])
    options = ["--blocks", write_blocks(tmp_path / "blocks.txt", g, "club"), "--fixed",
               write_pairs(tmp_path / "fixed.txt", [(0, 1)]), "--forbidden",
               write_pairs(tmp_path / "forbidden.txt", [(0, 9)])]
    expected = program_samples(program, tmp_path, g, [], options)
    made = list(edge_swaps.sample(edges, SAMPLES, nodes=34, seed=SEED, output="edges", **keywords))
    assert len(made) == SAMPLES and all(np.array_equal(a, b) for a, b in zip(expected, made))
    for pair in [(0, 34), (-1, 2)]:
        with pytest.raises(ValueError, match="fixed: the pair %d %d names no node of the input" % pair):
            edge_swaps.sample(edges, 2, nodes=34, fixed=[pair])


def test_graph_tool_and_igraph_name_blocks_and_pairs_as_their_vertices():
    """The same graph in each library, a vertex attribute for the blocks and pairs of vertex indices
    (a two-mode pair side two's vertex first), gives NetworkX's samples, which are the program's."""
    g = karate()
    clubs = [g.nodes[v]["club"] for v in g]
    forms = from_edges("undirected", 34, np.array(list(g.edges())), clubs)
    forms["graph-tool"].vp["club"] = forms["graph-tool"].vp["name"]
    forms["igraph"].vs["club"] = clubs
    keywords = dict(blocks="club", fixed=[(0, 1), (33, 32)], forbidden=[(0, 9)])
    expected = list(edge_swaps.sample(g, SAMPLES, seed=SEED, output="edges", **keywords))
    for name in ("graph-tool", "igraph"):
        made = list(edge_swaps.sample(forms[name], SAMPLES, seed=SEED, output="edges", **keywords))
        assert all(np.array_equal(a, b) for a, b in zip(expected, made)), name
    d = davis()
    edges, one, two = two_mode_edges(d)
    forms = from_edges("two-mode", (len(one), len(two)), edges, one + two)
    evelyn, e1 = one.index("Evelyn Jefferson"), len(one) + two.index("E1")
    expected = list(edge_swaps.sample(d, SAMPLES, seed=SEED, output="edges", fixed=[("E1", "Evelyn Jefferson")]))
    for name in ("graph-tool", "igraph"):
        made = list(edge_swaps.sample(forms[name], SAMPLES, seed=SEED, output="edges", fixed=[(e1, evelyn)]))
        assert all(np.array_equal(a, b) for a, b in zip(expected, made)), name
        with pytest.raises(ValueError, match="the input holds the forbidden pair %d %d" % (evelyn, e1)):
            edge_swaps.sample(forms[name], 2, forbidden=[(evelyn, e1)])
