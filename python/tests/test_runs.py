"""Runs through Python: the samples and rows do not depend on the threads, the iterator holds a few
samples at a time however many the run makes, callables see each sample in order, and Ctrl-C stops
the chains wherever Python is when it comes."""
import os
import signal
import subprocess
import sys
import textwrap
import time

import networkx as nx
import numpy as np
import pytest

import edge_swaps
from conftest import karate


def test_the_threads_change_nothing():
    g = karate()
    one = [list(h.edges()) for h in edge_swaps.sample(g, samples=12, seed=5, threads=1)]
    many = [list(h.edges()) for h in edge_swaps.sample(g, samples=12, seed=5, threads=5)]
    assert one == many
    a = edge_swaps.study(g, samples=40, seed=5, threads=1, statistics=["triangles", "squares"])
    b = edge_swaps.study(g, samples=40, seed=5, threads=7, statistics=["triangles", "squares"])
    assert np.array_equal(a.rows, b.rows) and a.summary == b.summary


def test_a_seed_drawn_is_said_and_repeats_the_run():
    g = karate()
    run = edge_swaps.sample(g, samples=3, output="edges")
    first = list(run)
    again = list(edge_swaps.sample(g, samples=3, seed=run.seed, output="edges"))
    assert all(np.array_equal(a, b) for a, b in zip(first, again))
    s = edge_swaps.study(g, samples=20, statistics=["triangles"])
    assert np.array_equal(edge_swaps.study(g, samples=20, seed=s.seed, statistics=["triangles"]).rows, s.rows)


def triangles(h):
    return sum(nx.triangles(h).values()) // 3


def test_a_callable_is_called_on_the_observed_graph_and_each_sample_in_order():
    g = karate()
    s = edge_swaps.study(g, samples=30, seed=8, statistics=["triangles", ("counted", triangles)])
    graphs = list(edge_swaps.sample(g, samples=30, seed=8))
    # On the input's type, the callable's count is the program's, sample by sample.
    assert s.rows["counted"].tolist() == [triangles(h) for h in graphs] == s.rows["triangles"].tolist()
    assert s.summary["counted"] == s.summary["triangles"] and s.summary["counted"]["observed"] == triangles(g)
    # On edge arrays: the observed graph's first, then each sample's in order.
    seen = []

    def first_ends(edges):
        seen.append(edges)
        return int(edges[:, 0].sum())

    s = edge_swaps.study(g, samples=30, seed=8, statistics=[first_ends], output="edges")
    arrays = list(edge_swaps.sample(g, samples=30, seed=8, output="edges"))
    assert np.array_equal(seen[0], list(g.edges()))
    assert len(seen) == 31 and all(np.array_equal(a, b) for a, b in zip(seen[1:], arrays))
    assert s.rows["first_ends"].tolist() == [float(a[:, 0].sum()) for a in arrays]


def test_a_callable_that_fails_stops_the_run_with_its_error():
    g = karate()
    calls = []

    def fails(h):
        calls.append(h)
        if len(calls) == 3:
            raise ZeroDivisionError("the user's own")
        return 1

    with pytest.raises(ZeroDivisionError, match="the user's own"):
        edge_swaps.study(g, samples=100000, seed=1, swaps=10, statistics=[fails])
    assert len(calls) == 3
    with pytest.raises(TypeError, match="the statistic words gave 'many', not a number"):
        edge_swaps.study(g, samples=5, seed=1, statistics=[("words", lambda h: "many")])


def test_closing_the_samples_early_stops_the_chains():
    with edge_swaps.sample(karate(), samples=100000, seed=1) as run:
        assert next(run).number_of_edges() == 78
    with pytest.raises(StopIteration):
        next(run)
    run = edge_swaps.sample(karate(), samples=100000, seed=1)
    next(run)
    del run  # collected: its chains are stopped and joined


def run_python(code, **kw):
    environment = dict(os.environ, PYTHONUNBUFFERED="1")
    if "ASAN_OPTIONS" in environment:
        # AddressSanitizer keeps 256 MB of freed blocks aside to catch their use: a few here.
        environment["ASAN_OPTIONS"] += ":quarantine_size_mb=16"
    return subprocess.Popen([sys.executable, "-c", textwrap.dedent(code)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=environment, **kw)


def test_ten_thousand_samples_are_never_in_memory_at_once():
    # 10000 samples of 100000 edges would take 8 GB; the iterator holds a few threads' worth (and
    # the representation's copies are the linear-probing set's, some 10 MB each).
    child = run_python("""
        import resource, time, numpy as np, edge_swaps
        rng = np.random.default_rng(1)
        pairs = np.unique(np.sort(rng.integers(0, 50000, size=(105000, 2)), axis=1), axis=0)
        edges = pairs[pairs[:, 0] != pairs[:, 1]][:100000]
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        count = 0
        for s in edge_swaps.sample(edges, nodes=50000, samples=10000, swaps=1000, seed=2, threads=4, output="edges",
                                   representation="graph_linear_hash"):
            count += s.shape[0] == 100000
            if count % 1000 == 0:
                time.sleep(0.2)  # a slow reader: the chains wait for it
        print(count, (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) // 1024)
    """)
    out, err = child.communicate(timeout=600)
    assert child.returncode == 0, err
    count, grown_mib = map(int, out.split())
    assert count == 10000 and grown_mib < 200, out


# A run plainly not over when Ctrl-C comes: 1000 samples of 10^8 trials, a second or more each.
LONG = "edge_swaps.{call}(nx.karate_club_graph(), samples=1000, swaps=10**8, seed=1, threads=3{more})"


@pytest.mark.parametrize("code", [
    # Ctrl-C while Python waits for the chains.
    """
    import networkx as nx, edge_swaps
    print("running")
    """ + LONG.format(call="study", more=", statistics=['triangles']"),
    # Ctrl-C while a callable runs, between two samples.
    """
    import time, networkx as nx, edge_swaps
    calls = []
    def slow(h):
        calls.append(h)
        if len(calls) == 2:
            print("running")
            time.sleep(60)
        return 0
    """ + LONG.format(call="study", more=", statistics=[slow]"),
    # Ctrl-C in the caller's own loop: the chains stop too, and the handler is Python's again once
    # the samples are closed.
    """
    import resource, signal, time, networkx as nx, edge_swaps
    def cpu():
        r = resource.getrusage(resource.RUSAGE_SELF)
        return r.ru_utime + r.ru_stime
    samples = """ + LONG.format(call="sample", more="") + """
    next(samples)
    try:
        print("running")
        time.sleep(60)
    except KeyboardInterrupt:
        start = cpu()
        time.sleep(1)
        print("cpu in the second after:", cpu() - start)
        samples.close()
        assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
        raise
    """,
], ids=["waiting", "in a callable", "in the caller's loop"])
def test_ctrl_c_stops_the_chains_and_raises_keyboard_interrupt(code):
    child = run_python(code)
    assert child.stdout.readline() == "running\n"
    time.sleep(0.5)
    child.send_signal(signal.SIGINT)
    try:
        out, err = child.communicate(timeout=30)
    finally:
        child.kill()
    # Python ends on an uncaught KeyboardInterrupt by SIGINT, as a program that takes no signal does.
    assert child.returncode == -signal.SIGINT and "KeyboardInterrupt" in err.splitlines()[-1], err
    for line in out.splitlines():
        if line.startswith("cpu in the second after:"):
            # Three threads running on would take some three seconds of it.
            assert float(line.split(":")[1]) < 0.5, line
