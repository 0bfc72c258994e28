"""edge_swaps: random simple graphs with the degrees of a network (degree-preserving double edge
swaps), undirected, directed and two-mode, on every core, and the null-model study made of them,
from Python: the same engine, seeds and statistics as the edge_swaps program.

    import edge_swaps, networkx as nx
    g = nx.karate_club_graph()
    for h in edge_swaps.sample(g, samples=10, seed=1):     # NetworkX graphs with g's nodes
        ...
    s = edge_swaps.study(g, samples=1000, seed=1, statistics=["triangles", "assortativity"])
    s.summary["triangles"]["z"], s.rows, s.dataframe

Inputs: a NetworkX Graph or DiGraph (two-mode where every node has the `bipartite` attribute 0 or 1),
a graph-tool Graph, an igraph Graph (two-mode by its vertex attribute `type`), a NumPy (E, 2) integer
array with nodes=N (nodes=(n1, n2): two-mode), a SciPy sparse matrix (square: a graph; rectangular:
two-mode, its rows side one).  See sample() and study(); docs/python.md in the source.
"""
from ._api import Samples, Study, representations, sample, statistics, study
from ._engine import version as __version__

__all__ = ["sample", "study", "Samples", "Study", "representations", "statistics"]
