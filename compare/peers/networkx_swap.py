"""NetworkX's double_edge_swap, timed.

    /usr/bin/python3 networkx_swap.py FILE SWAPS [SEED]

Reads the edge list with read_edgelist, then runs double_edge_swap(G,
nswap=SWAPS, max_tries=100 * SWAPS).  NetworkX counts accepted swaps (it
retries rejected ones until SWAPS are done), not trials, so its figure is
swaps per second of CPU time (user + system) of the call alone.  Prints one
JSON line; exits 3 with a note if NetworkX is missing."""
import json
import sys

from peer_clock import cpu_us

try:
    import networkx as nx
except ImportError as e:
    print("networkx is not importable by %s: %s" % (sys.executable, e), file=sys.stderr)
    sys.exit(3)


def main():
    path, swaps = sys.argv[1], int(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    g = nx.read_edgelist(path, nodetype=int)
    t0 = cpu_us()
    nx.double_edge_swap(g, nswap=swaps, max_tries=100 * swaps, seed=seed)
    spent = cpu_us() - t0
    print(json.dumps({"peer": "networkx", "version": nx.__version__, "counts": "accepted swaps",
                      "nodes": g.number_of_nodes(), "edges": g.number_of_edges(), "swaps": swaps, "cpu_us": spent,
                      "swaps_per_s": round(swaps * 1e6 / spent) if spent else 0}))


main()
