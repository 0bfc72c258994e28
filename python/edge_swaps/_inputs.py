"""The graphs users hold, as the engine takes them, and the samples back as the same kind of graph.

Each reader gives a `graph`: the kind, the node counts, the edges as an (E, 2) uint32 array in the
engine's caller numbering (_engine.cpp's top: undirected and directed nodes 0..n-1, a two-mode graph's
side one 0..n1-1 and side two 0..n2-1 each numbered on its own), and `rebuild`, which makes a sample's
edge array into the input's type with the input's nodes, labels and node attributes (graph and node
data kept, edge data dropped: a sample's edges are new).  A rebuild is a plain picklable object, so
that a Dask worker can make a callable statistic's graph too.

The kinds follow the program's rules for files: a graph's own kind (a DiGraph is directed; nodes all
marked 0 or 1 by NetworkX's `bipartite` attribute, igraph's `type` or a graph-tool vertex property
`bipartite` are two-mode), `kind=` reading it otherwise where that means one thing (a digraph's arcs as
edges; marked sides as one node set) and asking where it may mean two.  Loops and repeated pairs are
dropped with a warning, as the program drops and says them, keeping each pair's first occurrence in
the order given.
"""
import dataclasses
import sys

import numpy as np

KINDS = ("undirected", "directed", "two-mode")


@dataclasses.dataclass
class Graph:
    kind: str
    nodes: int        # all of them: a two-mode graph's n1 + n2
    n1: int           # a two-mode graph's side one, else 0
    edges: np.ndarray  # (E, 2) uint32, simple, in the caller's numbering
    rebuild: object   # edges -> the input's type
    notes: list       # what reading it dropped, a line each
    # The input's own nodes, for the null model's options: its node keys by position (None: the
    # positions 0..n-1 are the keys) and, where the caller's numbering differs from the input's
    # node order (a labelled two-mode graph), each caller node's position (None: the same order).
    keys: list = None
    order: np.ndarray = None


def read(graph, kind=None, nodes=None):
    """The graph of any input the package takes, of `kind` (None: the graph's own)."""
    if kind is not None and kind not in KINDS:
        raise ValueError("no kind named %r; the kinds are undirected, directed and two-mode" % (kind,))
    for reader in READERS:
        if reader.takes(graph):
            if nodes is not None and reader is not NumPyEdges:
                raise ValueError("nodes= is for a NumPy edge array: a %s has its own" % type(graph).__name__)
            return reader.read(graph, kind, nodes)
    raise TypeError("edge_swaps takes a NetworkX, graph-tool or igraph graph, a NumPy (E, 2) integer array "
                    "with nodes=, or a SciPy sparse matrix; got %s" % type(graph).__name__)


def _is(obj, package, name):
    """Whether obj is of the package's class of that name, or of a class made from it."""
    return any(c.__name__ == name and c.__module__.split(".")[0] == package for c in type(obj).__mro__)


def simple(kind, edges):
    """The edges with loops and repeated pairs dropped (an undirected pair in either order), each
    pair's first occurrence kept in order, and the program's notes on what was dropped."""
    edges = np.asarray(edges, dtype=np.uint64).reshape(-1, 2)
    a, b = edges[:, 0], edges[:, 1]
    loops = (a == b) if kind != "two-mode" else np.zeros(len(edges), dtype=bool)
    ordered = (a << np.uint64(32)) | b
    # Each ordered pair once, then each unordered pair once where undirected.
    _, first = np.unique(ordered, return_index=True)
    once = np.zeros(len(edges), dtype=bool)
    once[first] = True
    repeated = int(np.count_nonzero(~once & ~loops))
    keep = once & ~loops
    reversed_pairs = 0
    if kind == "undirected":
        low, high = np.minimum(a, b), np.maximum(a, b)
        unordered = np.where(keep, (low << np.uint64(32)) | high, np.uint64(2**64 - 1))
        _, first = np.unique(unordered, return_index=True)
        single = np.zeros(len(edges), dtype=bool)
        single[first] = True
        reversed_pairs = int(np.count_nonzero(keep & ~single))
        keep &= single
    notes = []
    if loops.any():
        notes.append("%d loops dropped" % np.count_nonzero(loops))
    if repeated:
        notes.append("%d repeated pairs dropped" % repeated)
    if reversed_pairs:
        notes.append("%d pairs appear in both directions: read as one undirected edge each; the graph may be "
                     "directed" % reversed_pairs)
    return edges[keep].astype(np.uint32), notes


def _graph(kind, nodes, n1, edges, rebuild, quiet_reversed=False, keys=None, side=None):
    """quiet_reversed: a digraph read as undirected, whose arcs both ways are one edge as asked;
    keys: the nodes' own keys by position; side: a two-mode graph's nodes' sides, by position."""
    kept, notes = simple(kind, edges)
    notes = [note for note in notes if not (quiet_reversed and "both directions" in note)]
    order = None if side is None else np.concatenate([np.flatnonzero(~side), np.flatnonzero(side)])
    return Graph(kind, nodes, n1, kept, rebuild, notes, keys, order)


def _sides_kind(kind, directed, marked, what):
    """The kind of a graph that is directed or not and has two marked sides or not, asked for `kind`."""
    if kind is None:
        if directed and marked:
            raise ValueError("the %s is directed and marks two sides (%s): give kind='directed' or "
                             "kind='two-mode'" % what)
        return "directed" if directed else "two-mode" if marked else "undirected"
    if kind == "directed" and not directed:
        raise ValueError("kind='directed' on an undirected graph: the order of its edges' ends says nothing "
                         "of a direction")
    if kind == "two-mode" and not marked:
        raise ValueError("kind='two-mode' needs every node marked 0 or 1 (%s)" % what[1])
    return kind


def _sides(marks, what):
    """Each node's side from its marks (0 or 1 each, every node marked), or why not."""
    marks = list(marks)
    bad = [m for m in marks if m is None or m not in (0, 1)]
    if bad:
        raise ValueError("%d of the %d nodes are not marked 0 or 1 (%s; the first has %r): mark every node, "
                         "or give kind='undirected'" % (len(bad), len(marks), what, bad[0]))
    return np.array([bool(m) for m in marks], dtype=bool)


def _two_mode_edges(side, ends, what):
    """Edges between the sides, side one first, each side numbered on its own: from the nodes' sides
    and the edges' ends in the nodes' numbering."""
    ends = np.asarray(ends, dtype=np.int64).reshape(-1, 2)
    a_side, b_side = side[ends[:, 0]], side[ends[:, 1]]
    within = np.flatnonzero(a_side == b_side)
    if len(within):
        raise ValueError("%d edges join two nodes of one side (%s), the first between nodes %d and %d: give "
                         "kind='undirected'" % (len(within), what, *ends[within[0]]))
    rank = np.empty(len(side), dtype=np.int64)
    rank[~side] = np.arange(np.count_nonzero(~side))
    rank[side] = np.arange(np.count_nonzero(side))
    first = np.where(a_side, ends[:, 1], ends[:, 0])
    second = np.where(a_side, ends[:, 0], ends[:, 1])
    return np.stack([rank[first], rank[second]], axis=1)


class Rebuild:
    """A sample's edges as node ids of the input's numbering: (a, b) as given, or for a two-mode
    graph (side one's ids[a], side two's ids[x])."""

    def __init__(self, one=None, two=None):
        self.one, self.two = one, two

    def ends(self, edges):
        if self.one is None:
            return edges
        return np.stack([self.one[edges[:, 0]], self.two[edges[:, 1]]], axis=1)


class NetworkX:
    @staticmethod
    def takes(graph):
        return _is(graph, "networkx", "Graph")

    @staticmethod
    def read(g, kind, nodes):
        what = ("graph", "NetworkX's bipartite node attribute")
        labels = list(g)
        index = {v: i for i, v in enumerate(labels)}
        count = g.number_of_edges()
        ends = np.fromiter((index[x] for e in g.edges() for x in e), dtype=np.int64, count=2 * count).reshape(-1, 2)
        marks = g.nodes.data("bipartite")
        marked = len(labels) > 0 and any(m is not None for _, m in marks)
        kind = _sides_kind(kind, g.is_directed(), marked, what)
        template = (g.to_undirected_class() if g.is_directed() and kind != "directed" else g.__class__)()
        template.graph.update(g.graph)
        template.add_nodes_from(g.nodes(data=True))
        if kind == "two-mode":
            side = _sides((m for _, m in marks), what[1])
            rank_ends = _two_mode_edges(side, ends, what[1])
            ids = np.array(labels, dtype=object)
            rebuild = NetworkXRebuild(template, Rebuild(ids[~side], ids[side]))
            return _graph(kind, len(labels), int(np.count_nonzero(~side)), rank_ends, rebuild, keys=labels, side=side)
        rebuild = NetworkXRebuild(template, Rebuild(), labels)
        return _graph(kind, len(labels), 0, ends, rebuild, quiet_reversed=g.is_directed(), keys=labels)


class NetworkXRebuild:
    def __init__(self, template, ends, labels=None):
        self.template, self.ends, self.labels = template, ends, labels

    def __call__(self, edges):
        h = self.template.copy()
        ends = self.ends.ends(edges)
        if self.labels is not None:
            labels = self.labels
            h.add_edges_from((labels[a], labels[b]) for a, b in ends.tolist())
        else:
            h.add_edges_from(ends.tolist())
        return h


class GraphTool:
    @staticmethod
    def takes(graph):
        return _is(graph, "graph_tool", "Graph")

    @staticmethod
    def read(g, kind, nodes):
        what = ("graph", "a vertex property map named bipartite")
        if g.get_vertex_filter()[0] is not None or g.get_edge_filter()[0] is not None:
            raise ValueError("a filtered graph-tool graph: give graph_tool.Graph(g, prune=True)")
        ends = g.get_edges().astype(np.int64)[:, :2]
        marked = "bipartite" in g.vp
        kind = _sides_kind(kind, g.is_directed(), marked, what)
        template = g.copy()
        template.clear_edges()
        for name in list(template.ep):
            del template.ep[name]
        if kind != "directed":
            template.set_directed(False)
        side = None
        if kind == "two-mode":
            marks = g.vp["bipartite"]
            side = _sides(marks.a.tolist() if marks.a is not None else [marks[v] for v in g.vertices()], what[1])
        return _from_template(kind, g.num_vertices(), ends, side, template, _add_graph_tool, what, g.is_directed())


def _add_graph_tool(h, ends):
    h.add_edge_list(ends)


def _add_igraph(h, ends):
    h.add_edges(ends.tolist())


def _from_template(kind, n, ends, side, template, add, what, quiet_reversed):
    """A graph-tool or igraph input whose samples are copies of template (its nodes and their properties, no
    edges) given their edges by add(copy, ends); side: a two-mode graph's, node by node."""
    if kind == "two-mode":
        ids = np.arange(n, dtype=np.int64)
        return _graph(kind, n, int(np.count_nonzero(~side)), _two_mode_edges(side, ends, what[1]),
                      TemplateRebuild(template, Rebuild(ids[~side], ids[side]), add), side=side)
    return _graph(kind, n, 0, ends, TemplateRebuild(template, Rebuild(), add), quiet_reversed=quiet_reversed)


class TemplateRebuild:
    def __init__(self, template, ends, add):
        self.template, self.ends, self.add = template, ends, add

    def __call__(self, edges):
        h = self.template.copy()
        self.add(h, self.ends.ends(edges))
        return h


class IGraph:
    @staticmethod
    def takes(graph):
        return _is(graph, "igraph", "Graph")

    @staticmethod
    def read(g, kind, nodes):
        what = ("graph", "igraph's vertex attribute type")
        ends = np.array(g.get_edgelist(), dtype=np.int64).reshape(-1, 2)
        marked = "type" in g.vs.attributes()
        kind = _sides_kind(kind, g.is_directed(), marked, what)
        template = g.copy()
        template.delete_edges()
        for name in template.es.attributes():
            del template.es[name]
        if kind != "directed" and template.is_directed():
            template.to_undirected()
        side = None
        if kind == "two-mode":
            side = _sides((int(t) if isinstance(t, (bool, np.bool_)) else t for t in g.vs["type"]), what[1])
        return _from_template(kind, g.vcount(), ends, side, template, _add_igraph, what, g.is_directed())


class NumPyEdges:
    @staticmethod
    def takes(graph):
        return isinstance(graph, np.ndarray)

    @staticmethod
    def read(edges, kind, nodes):
        if edges.ndim != 2 or edges.shape[1] != 2:
            raise ValueError("an edge array is (E, 2), got the shape %s" % (edges.shape,))
        if not np.issubdtype(edges.dtype, np.integer):
            raise ValueError("an edge array holds integers, got %s" % edges.dtype)
        two_mode = isinstance(nodes, (tuple, list))
        if nodes is None:
            raise ValueError("an edge array needs nodes=N (or nodes=(n1, n2) for a two-mode graph)")
        if kind is None:
            kind = "two-mode" if two_mode else "undirected"
        if (kind == "two-mode") != two_mode:
            raise ValueError("a two-mode edge array takes nodes=(n1, n2), one side's count each" if two_mode is False
                             else "nodes=(n1, n2) is a two-mode graph's: give kind='two-mode' or one count")
        counts = [int(c) for c in (nodes if two_mode else (nodes, nodes))]
        if len(counts) != 2 or min(counts) < 0 or max(counts) > 2**32 - 1:
            raise ValueError("nodes= is 0 to 4294967295 (a pair of them for a two-mode graph), got %r" % (nodes,))
        for column, count in enumerate(counts):
            bad = np.flatnonzero((edges[:, column] < 0) | (edges[:, column] >= count))
            if len(bad):
                raise ValueError("row %d of the edge array, %s, names a node outside 0..%d" %
                                 (bad[0], edges[bad[0]].tolist(), count - 1))
        n1 = counts[0] if two_mode else 0
        return _graph(kind, sum(counts) if two_mode else counts[0], n1, edges.astype(np.int64), EdgeArrayRebuild())


class EdgeArrayRebuild:
    def __call__(self, edges):
        return edges


class SciPySparse:
    @staticmethod
    def takes(graph):
        sparse = sys.modules.get("scipy.sparse")  # a matrix of it means it is imported
        return sparse is not None and sparse.issparse(graph)

    @staticmethod
    def read(m, kind, nodes):
        rows, columns = m.shape
        square = rows == columns
        if not square and kind not in (None, "two-mode"):
            raise ValueError("a rectangular matrix is a two-mode graph, its rows side one: it has no one node set")
        if square and kind == "two-mode":
            raise ValueError("kind='two-mode' takes a rectangular matrix, its rows side one and its columns side two")
        kind = kind or ("undirected" if square else "two-mode")
        coo = m.tocsr().tocoo()
        nonzero = coo.data != 0
        ends = np.stack([coo.row[nonzero], coo.col[nonzero]], axis=1).astype(np.int64)
        symmetric = False
        if kind == "undirected":
            pattern = (m != 0).astype(np.int8)
            symmetric = (pattern != pattern.T).nnz == 0
            if symmetric:
                ends = ends[ends[:, 0] <= ends[:, 1]]
        rebuild = MatrixRebuild(type(m), m.format, m.shape, m.dtype, kind)
        return _graph(kind, rows + columns if not square else rows, 0 if square else rows, ends, rebuild)


class MatrixRebuild:
    def __init__(self, cls, format, shape, dtype, kind):
        self.cls, self.format, self.shape, self.dtype, self.kind = cls, format, shape, dtype, kind

    def __call__(self, edges):
        a, b = edges[:, 0].astype(np.int64), edges[:, 1].astype(np.int64)
        if self.kind == "undirected":
            a, b = np.concatenate([a, b]), np.concatenate([b, a])
        import scipy.sparse
        coo = scipy.sparse.coo_matrix((np.ones(len(a), dtype=self.dtype), (a, b)), shape=self.shape)
        return self.cls(coo).asformat(self.format)


READERS = (NetworkX, GraphTool, IGraph, NumPyEdges, SciPySparse)
