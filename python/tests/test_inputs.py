"""Every input users hold, of each kind: the same graph given as a NetworkX, graph-tool or igraph
graph, a NumPy edge array or a SciPy matrix makes the same samples, and each sample comes back as the
input's type with its nodes, labels and node attributes, and the degrees that its own library
counts."""
import warnings

import graph_tool
import graph_tool.stats
import igraph
import networkx as nx
import numpy as np
import pytest
import scipy.sparse

import edge_swaps
from conftest import davis, digraph, karate, two_mode_edges

SEED = 11


def from_edges(kind, n, edges, names):
    """The graph on nodes 0..n-1 (a two-mode graph: side one first, then side two) in each library,
    with a node attribute `name` and an edge attribute that the samples drop."""
    directed = kind == "directed"
    ends = edges if kind != "two-mode" else np.stack([edges[:, 0], edges[:, 1] + n[0]], axis=1)
    count = n if kind != "two-mode" else sum(n)
    i = igraph.Graph(n=count, edges=ends.tolist(), directed=directed)
    i.vs["name"] = names
    i.es["weight"] = list(range(len(ends)))
    t = graph_tool.Graph(directed=directed)
    t.add_vertex(count)
    t.add_edge_list(ends)
    t.vp["name"] = t.new_vp("string", vals=names)
    t.ep["weight"] = t.new_ep("int", vals=range(len(ends)))
    if kind == "two-mode":
        i.vs["type"] = [v >= n[0] for v in range(count)]
        t.vp["bipartite"] = t.new_vp("int", vals=[int(v >= n[0]) for v in range(count)])
    shape = (n, n) if kind != "two-mode" else n
    m = scipy.sparse.coo_matrix((np.full(len(edges), 2.5), (edges[:, 0], edges[:, 1])), shape=shape).tocsr()
    if kind == "undirected":
        m = m + m.T
    return {"igraph": i, "graph-tool": t, "scipy": m}


def node_names(g):
    return [str(g.nodes[v].get("name", g.nodes[v].get("club", v))) for v in g]


def kinds():
    """Each kind: its NetworkX graph, its edge array and node count, and the others' graphs."""
    k = karate()
    nx.set_node_attributes(k, {v: k.nodes[v]["club"] for v in k}, "name")
    k_edges = np.array(list(k.edges()))
    d = digraph()
    d_edges = np.array(list(d.edges()))
    w = davis()
    w_edges, one, two = two_mode_edges(w)
    w_names = [str(v) for v in one + two]
    return {
        "undirected": (k, k_edges, 34, from_edges("undirected", 34, k_edges, node_names(k))),
        "directed": (d, d_edges, 40, from_edges("directed", 40, d_edges, node_names(d))),
        "two-mode": (w, w_edges, (18, 14), from_edges("two-mode", (18, 14), w_edges, w_names)),
    }


KINDS = kinds()


def degrees(g):
    """Each node's degrees by the graph's own library: in and out for a digraph."""
    if isinstance(g, nx.Graph):
        return [(g.in_degree(v), g.out_degree(v)) if g.is_directed() else g.degree(v) for v in g]
    if isinstance(g, igraph.Graph):
        return list(zip(g.indegree(), g.outdegree())) if g.is_directed() else g.degree()
    if isinstance(g, graph_tool.Graph):
        v = g.get_vertices()
        if g.is_directed():
            return list(zip(g.get_in_degrees(v).tolist(), g.get_out_degrees(v).tolist()))
        return g.get_total_degrees(v).tolist()
    pattern = g != 0
    rows, columns = np.asarray(pattern.sum(axis=1)).ravel(), np.asarray(pattern.sum(axis=0)).ravel()
    return rows.tolist() + columns.tolist()


def simple(g):
    if isinstance(g, nx.Graph):
        return nx.number_of_selfloops(g) == 0 and not g.is_multigraph()
    if isinstance(g, igraph.Graph):
        return g.is_simple()
    if isinstance(g, graph_tool.Graph):
        return not graph_tool.stats.label_parallel_edges(g).a.any() and not graph_tool.stats.label_self_loops(g).a.any()
    return set(g.data) == {g.dtype.type(1)} and (g.shape[0] != g.shape[1] or not g.diagonal().any())


def names_of(g):
    if isinstance(g, nx.Graph):
        return node_names(g)
    if isinstance(g, igraph.Graph):
        return g.vs["name"]
    return list(g.vp["name"])


def by_rows(kind, edges, nodes):
    """The samples of the graph's edges taken row by row, as a matrix holds them."""
    if kind == "undirected":
        edges = np.sort(edges, axis=1)
    edges = edges[np.lexsort((edges[:, 1], edges[:, 0]))]
    return list(edge_swaps.sample(edges, nodes=nodes, kind=kind, samples=3, seed=SEED, output="edges"))


@pytest.mark.parametrize("kind", list(KINDS))
def test_every_input_makes_the_same_samples_and_gets_its_own_type_back(kind):
    g, edges, nodes, others = KINDS[kind]
    expected = list(edge_swaps.sample(edges, nodes=nodes, kind=kind, samples=3, seed=SEED, output="edges"))
    inputs = {"networkx": g, **others}
    for name, graph in inputs.items():
        # A square matrix is undirected unless the kind says otherwise, as a Matrix Market file is.
        options = {"kind": kind} if name == "scipy" else {}
        made = list(edge_swaps.sample(graph, samples=3, seed=SEED, **options))
        assert len(made) == 3, name
        for sample in made:
            assert type(sample) is type(graph), name
            assert degrees(sample) == degrees(graph), name
            assert simple(sample), name
            if name != "scipy":
                assert names_of(sample) == names_of(graph), name
        # The samples' edges are the edge array's, in the graph's own numbering; a matrix's edges are
        # in the order of its entries, row by row.
        made = list(edge_swaps.sample(graph, samples=3, seed=SEED, output="edges", **options))
        want = expected if name != "scipy" else by_rows(kind, edges, nodes)
        assert all(np.array_equal(a, b) for a, b in zip(made, want)), name
    # A NetworkX sample keeps the labels (the women's and the events' names) and every node attribute.
    sample = next(iter(edge_swaps.sample(g, seed=SEED)))
    assert list(sample.nodes(data=True)) == list(g.nodes(data=True))
    assert sample.graph == g.graph


def test_edges_come_back_as_numpy_arrays_in_the_input_numbering():
    g, edges, nodes, _ = KINDS["directed"]
    for sample in edge_swaps.sample(g, samples=2, seed=SEED, output="edges"):
        assert sample.dtype == np.uint32 and sample.shape == edges.shape and sample.flags.c_contiguous
        h = nx.DiGraph(list(map(tuple, sample.tolist())))
        assert sorted(h.in_degree()) == sorted(g.in_degree()) and sorted(h.out_degree()) == sorted(g.out_degree())


def test_a_digraph_read_as_undirected_and_marked_sides_as_one_set():
    g = digraph()
    made = next(iter(edge_swaps.sample(g, kind="undirected", seed=SEED)))
    assert type(made) is nx.Graph
    assert dict(made.degree()) == dict(nx.Graph(g).degree())
    w = davis()
    made = next(iter(edge_swaps.sample(w, kind="undirected", seed=SEED)))
    assert dict(made.degree()) == dict(w.degree())
    assert any(made.nodes[u]["bipartite"] == made.nodes[v]["bipartite"] for u, v in made.edges())


def test_loops_and_repeated_pairs_are_dropped_and_said():
    edges = np.array([[0, 1], [1, 2], [2, 2], [1, 0], [0, 1], [2, 3], [3, 0]])
    with pytest.warns(UserWarning) as said:
        made = list(edge_swaps.sample(edges, nodes=4, samples=2, seed=1, swaps=10, output="edges"))
    assert [str(w.message) for w in said] == [
        "input: 1 loops dropped", "input: 1 repeated pairs dropped",
        "input: 1 pairs appear in both directions: read as one undirected edge each; the graph may be directed"]
    assert all(len(m) == 4 for m in made)
    multi = nx.MultiGraph([(0, 1), (0, 1), (1, 2), (2, 3), (3, 0)])
    with pytest.warns(UserWarning, match="1 repeated pairs dropped"):
        made = next(iter(edge_swaps.sample(multi, seed=1)))
    assert type(made) is nx.MultiGraph and made.number_of_edges() == 4
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        next(iter(edge_swaps.sample(nx.DiGraph([(0, 1), (1, 0), (1, 2), (2, 0)]), kind="undirected", seed=1)))


# Bad inputs: each a Python exception with one line that says what is wrong.
BAD = [
    ("a list", lambda: edge_swaps.sample([(0, 1), (1, 2)]), TypeError, "edge_swaps takes a NetworkX"),
    ("no node count", lambda: edge_swaps.sample(np.array([[0, 1], [1, 2]])), ValueError, "needs nodes=N"),
    ("a float array", lambda: edge_swaps.sample(np.array([[0.0, 1.0], [1.0, 2.0]]), nodes=3), ValueError,
     "holds integers"),
    ("a shape", lambda: edge_swaps.sample(np.zeros((3, 3), dtype=int), nodes=3), ValueError, r"is \(E, 2\)"),
    ("a node too far", lambda: edge_swaps.sample(np.array([[0, 1], [1, 5]]), nodes=3), ValueError,
     r"row 1 of the edge array, \[1, 5\], names a node outside 0..2"),
    ("a negative node", lambda: edge_swaps.sample(np.array([[0, -1], [1, 2]]), nodes=3), ValueError, "row 0"),
    ("one edge", lambda: edge_swaps.sample(nx.path_graph(2)), ValueError, "a swap needs at least two edges"),
    ("an unknown kind", lambda: edge_swaps.sample(karate(), kind="mixed"), ValueError, "no kind named 'mixed'"),
    ("a direction invented", lambda: edge_swaps.sample(karate(), kind="directed"), ValueError,
     "says nothing of a direction"),
    ("sides unmarked", lambda: edge_swaps.sample(karate(), kind="two-mode"), ValueError, "needs every node marked"),
    ("a side half marked", lambda: edge_swaps.sample(partly_marked()), ValueError,
     "1 of the 4 nodes are not marked 0 or 1"),
    ("an edge within a side", lambda: edge_swaps.sample(half_marked()), ValueError, "join two nodes of one side"),
    ("a directed graph with sides", lambda: edge_swaps.sample(directed_with_sides()), ValueError,
     "give kind='directed' or kind='two-mode'"),
    ("a statistic of another kind", lambda: edge_swaps.study(karate(), statistics=["nodf"]), ValueError,
     "statistics: nodf is not a statistic of"),
    ("a statistic named twice", lambda: edge_swaps.study(karate(), statistics=["triangles", "triangles"]),
     ValueError, "triangles is named twice"),
    ("no samples", lambda: edge_swaps.study(karate(), samples=0), ValueError, "the samples are 1 to 10000000, got 0"),
    ("a negative seed", lambda: edge_swaps.sample(karate(), seed=-1), ValueError,
     "seed must be 0 to 18446744073709551615, got -1"),
    ("a seed past 64 bits", lambda: edge_swaps.sample(karate(), seed=2**64), ValueError, "seed must be 0 to"),
    ("a text count", lambda: edge_swaps.sample(karate(), samples="10"), TypeError, "samples must be an integer"),
    ("swaps in words", lambda: edge_swaps.sample(karate(), swaps="many"), ValueError, "or 'auto'"),
    ("chains of independent samples", lambda: edge_swaps.sample(karate(), samples=10, swaps=100, chains=2),
     ValueError, "chains is for the automatic swaps"),
    ("more chains than samples", lambda: edge_swaps.sample(karate(), samples=10, chains=11), ValueError,
     "the chains are 1 to the samples' 10, got 11"),
    ("no chains", lambda: edge_swaps.sample(karate(), samples=10, chains=0), ValueError, "chains takes 1"),
    ("a negative gap", lambda: edge_swaps.study(karate(), samples=10, gap=-1), ValueError,
     "the gap is above 0 and at most 1e6"),
    ("a gap in words", lambda: edge_swaps.study(karate(), samples=10, gap="long"), TypeError, "gap must be a number"),
    ("an unknown representation", lambda: edge_swaps.sample(karate(), representation="graph_none"), ValueError,
     "no representation named graph_none; the list has graph_char_array"),
    ("an unknown output", lambda: edge_swaps.sample(karate(), output="csv"), ValueError, "output is 'graph'"),
    ("a rectangular matrix as one set", lambda: edge_swaps.sample(scipy.sparse.eye(3, 4, format="csr"),
                                                                  kind="undirected"), ValueError, "no one node set"),
    ("a filtered graph-tool view", lambda: edge_swaps.sample(filtered()), ValueError, "prune=True"),
]


def partly_marked():
    g = nx.Graph([(0, 1), (1, 2), (2, 3), (3, 0)])
    nx.set_node_attributes(g, {0: 0, 1: 1, 2: 0}, "bipartite")
    return g


def half_marked():
    g = nx.Graph([(0, 1), (1, 2), (2, 3), (3, 0)])
    nx.set_node_attributes(g, {0: 0, 1: 1, 2: 1, 3: 0}, "bipartite")
    return g


def directed_with_sides():
    g = nx.DiGraph([(0, 1), (2, 3)])
    nx.set_node_attributes(g, {0: 0, 1: 1, 2: 0, 3: 1}, "bipartite")
    return g


def filtered():
    t = graph_tool.Graph(directed=False)
    t.add_edge_list([(0, 1), (1, 2), (2, 3), (3, 0)])
    return graph_tool.GraphView(t, vfilt=lambda v: int(v) != 3)


@pytest.mark.parametrize("what, call, error, message", BAD, ids=[b[0] for b in BAD])
def test_bad_input_is_an_exception_that_says_why(what, call, error, message):
    with pytest.raises(error, match=message):
        call()
