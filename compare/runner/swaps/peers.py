"""The peers that the swap comparison measures, one row a peer: a new peer is one row here and one script in
compare/peers/ that reads an edge list and prints one JSON line.

A row says how to run the peer (a program built into --bin-dir, or a script that /usr/bin/python3 runs with the
module it imports), what its rate counts (trials, or accepted swaps for a peer that retries until its count is
reached), whether its rate is steady (two calls, T / 100 and T trials, whose difference cancels the index each
call builds: see calibration), whether it swaps arcs, and its limits (the most edges it is run on, with the reason, and its peak bytes an edge,
as measured here at E = 1e7, against --memory-cap)."""

import dataclasses
import os

from ..common import arguments, process

PEERS = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "peers")
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's networkx and graph_tool are importable from it only
TRIALS = "{trials}"  # where a cell's command takes its trials


@dataclasses.dataclass(frozen=True)
class Peer:
    name: str  # as --programs names it and the result's cells keep it
    short: str  # in the report's sentences
    label: str  # in the tables
    program: str | None  # a program built into --bin-dir
    script: str | None  # or a script in compare/peers/ run by SYSTEM_PYTHON, importing module
    module: str | None
    counts: str  # "trials" or "accepted swaps"
    steady: bool
    directed: bool
    bytes_per_edge: int
    max_edges: int | None = None
    work: str = "trials"  # what the command is given: its trials, or the Settings field that says how much
    rate: str = "swaps_per_s"  # an unsteady peer's rate in its report
    missing: str = ""  # the note when it cannot run
    no_directed: str = ""  # the note when it has no directed swap
    too_large: str = ""  # the note above max_edges


PEER_TABLE = [
    Peer("igraph", "igraph", "igraph igraph_rewire", "igraph_rewire", None, None, "trials", steady=True, directed=True,
         bytes_per_edge=130, max_edges=10**7,
         missing="igraph: skipped, igraph_rewire was not built (no libigraph-dev found by pkg-config)",
         too_large="igraph: skipped above E = 10000000 (its index takes 14 s a call and 1.1 GB at E = 1e7, and ten "
                   "times as much at 1e8: the trials that keep the index a fifth of a call would take some twenty "
                   "minutes a run)"),
    Peer("graph-tool", "graph-tool", "graph-tool random_rewire", None, "graph_tool_rewire.py", "graph_tool", "trials",
         steady=True, directed=True, bytes_per_edge=320, max_edges=10**7,
         too_large="graph-tool: skipped above E = 10000000 (it takes 2.3 GB at E = 1e7, and some 23 GB at 1e8)"),
    Peer("networkx", "NetworkX", "NetworkX double_edge_swap", None, "networkx_swap.py", "networkx", "accepted swaps",
         steady=False, directed=False, bytes_per_edge=300, max_edges=1000000, work="networkx_swaps",
         no_directed="networkx: no directed cell (NetworkX 2.8, Debian's, has no directed swap)",
         too_large="networkx: skipped above E = 1000000 (reading the graph alone takes minutes and gigabytes)"),
]
BY_NAME = {p.name: p for p in PEER_TABLE}

_importable = {}


def available(peer, bin_dir):
    """Whether the peer can run here, and the note if not."""
    if peer.program:
        return os.access(os.path.join(bin_dir, peer.program), os.X_OK), peer.missing
    if peer.module not in _importable:
        ok = os.access(SYSTEM_PYTHON, os.X_OK)
        if ok:
            f = process.run([SYSTEM_PYTHON, "-c", f"import {peer.module}"], time_limit=120,
                            where=f"import {peer.module}")
            ok = f.returncode == 0
        _importable[peer.module] = ok
    return _importable[peer.module], peer.missing or f"{peer.name}: skipped, not importable by {SYSTEM_PYTHON}"


def command(peer, settings, path, directed):
    """The peer's command on the edge list at path, its trials at TRIALS (or its fixed amount of work)."""
    first = ["--directed"] if directed else []
    work = TRIALS if peer.work == "trials" else str(getattr(settings, peer.work))
    head = ([os.path.join(settings.bin_dir, peer.program)] if peer.program
            else [SYSTEM_PYTHON, os.path.join(PEERS, peer.script)])
    return [*head, *first, path, work, str(settings.seed)]


def skipped(peer, settings, edges, directed):
    """None if the peer runs at E = edges, else the note that says why not."""
    if directed and not peer.directed:
        return peer.no_directed or f"{peer.name}: no directed cell"
    ok, note = available(peer, settings.bin_dir)
    if not ok:
        return note
    if peer.max_edges is not None and edges > peer.max_edges:
        return peer.too_large or f"{peer.name}: skipped above E = {peer.max_edges}"
    if peer.bytes_per_edge * edges > settings.memory_cap:
        taken, cap = arguments.describe_bytes(peer.bytes_per_edge * edges), arguments.describe_cap(settings.memory_cap)
        return f"{peer.name}: skipped at E = {edges}, it would take some {taken} (cap {cap})"
    return None


def listed(names):
    """'a', 'a and b', 'a, b and c'."""
    return names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]
