"""What the package's tests share: the program they hold the package to, and small graphs of each kind
in the forms users hold them.  CTest runs each test file with the build's package on PYTHONPATH and
the program in EDGE_SWAPS_PROGRAM (python/CMakeLists.txt)."""
import os

import networkx as nx
import numpy as np
import pytest

PROGRAM = os.environ.get("EDGE_SWAPS_PROGRAM", "")


@pytest.fixture
def program():
    if not os.access(PROGRAM, os.X_OK):
        pytest.fail("EDGE_SWAPS_PROGRAM names no program (%r): run the tests through CTest" % PROGRAM)
    return PROGRAM


def karate():
    """The karate club: 34 nodes labelled 0..33, each on an edge, with the attribute club."""
    return nx.karate_club_graph()


def digraph():
    """A directed G(40, 250), every node on an arc, with an attribute."""
    g = nx.gnm_random_graph(40, 250, seed=6, directed=True)
    nx.set_node_attributes(g, {v: "n%d" % v for v in g}, "name")
    assert min(d for _, d in g.degree()) > 0
    return g


def davis():
    """Southern women and the events they attended (NetworkX marks the sides by bipartite)."""
    return nx.davis_southern_women_graph()


def two_mode_edges(g):
    """A two-mode NetworkX graph's edges as (side one's a, side two's x), each side numbered in the
    graph's node order, and the two sides' nodes."""
    one = [v for v in g if g.nodes[v]["bipartite"] == 0]
    two = [v for v in g if g.nodes[v]["bipartite"] == 1]
    at1, at2 = {v: i for i, v in enumerate(one)}, {v: i for i, v in enumerate(two)}
    edges = [(at1[u], at2[v]) if u in at1 else (at1[v], at2[u]) for u, v in g.edges()]
    return np.array(edges, dtype=np.int64), one, two
