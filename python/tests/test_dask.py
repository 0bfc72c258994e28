"""A study spread over a Dask cluster started as a user starts one: `dask scheduler` and three
`dask worker` processes on localhost, on ports of the system's choosing.  The figures are a local
run's, and stay so when a worker is killed in the middle of the study."""
import os
import shutil
import signal
import subprocess
import threading
import time

import networkx as nx
import numpy as np
import pytest

import edge_swaps
from conftest import digraph, karate

distributed = pytest.importorskip("distributed")
# Debian's Tornado and Dask of one release disagree on an event loop call: not ours to mend.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

WORKERS = 3


@pytest.fixture(scope="module")
def client(tmp_path_factory):
    folder = tmp_path_factory.mktemp("dask")
    address_file = folder / "scheduler.json"
    dask = shutil.which("dask")
    assert dask, "no dask command on PATH (Debian's python3-distributed)"
    started, log = [], open(folder / "cluster.log", "w")

    def start(*arguments):
        # Each in a session of its own: the whole of it (a nanny and its worker) is stopped at the end.
        started.append(subprocess.Popen([dask, *arguments], stdout=log, stderr=subprocess.STDOUT, cwd=folder,
                                        start_new_session=True))

    made = None
    try:
        start("scheduler", "--host", "127.0.0.1", "--port", "0", "--no-dashboard", "--scheduler-file",
              str(address_file))
        for i in range(WORKERS):
            start("worker", "--scheduler-file", str(address_file), "--host", "127.0.0.1", "--nthreads", "1",
                  "--no-dashboard", "--name", "worker-%d" % i, "--local-directory", str(folder))
        deadline = time.monotonic() + 120
        while not address_file.exists():
            assert started[0].poll() is None and time.monotonic() < deadline, (folder / "cluster.log").read_text()
            time.sleep(0.1)
        made = distributed.Client(scheduler_file=str(address_file), timeout=120)
        made.wait_for_workers(WORKERS, timeout=120)
        yield made
    finally:
        if made is not None:
            made.close()
        for process in started:
            try:
                os.killpg(process.pid, signal.SIGTERM)
                process.wait(timeout=20)
            except ProcessLookupError:
                pass
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        log.close()


def same_study(a, b):
    return a.summary == b.summary and a.rows.tobytes() == b.rows.tobytes()


def test_a_study_on_the_cluster_is_the_local_study(client):
    g = digraph()
    statistics = ["reciprocity", "triad_census", ("density", nx.density), ("arcs", lambda h: h.number_of_edges())]
    here = edge_swaps.study(g, samples=200, seed=9, threads=2, statistics=statistics)
    there = edge_swaps.study(g, samples=200, seed=9, threads=2, statistics=statistics, client=client)
    assert same_study(here, there)
    assert there.figures["parts"] == 4 * WORKERS and there.figures["trials"] == here.figures["trials"]
    # Any cut into parts gives the same samples: one a chain here, of independent chains a sample
    # each.  (A function of the caller's own goes to the workers by value, as Dask sends what it
    # defines in a function or in __main__.)
    def first_ends(edges):
        return int(edges[:, 0].sum())

    options = dict(samples=50, seed=9, swaps=2000, statistics=[first_ends], output="edges")
    assert same_study(edge_swaps.study(g, **options), edge_swaps.study(g, client=client, parts=50, **options))


# Each worker prepares the null model from the work it is sent, as the client does.
@pytest.mark.parametrize("make, model", [
    (digraph, dict(keep_mutual=True, fixed=list(digraph().edges())[:2])),
    (karate, dict(connected=True, blocks="club", fixed=[(0, 1)], swaps=3000)),
])
def test_a_null_model_on_the_cluster_is_the_local_one(client, make, model):
    options = dict(samples=30, seed=3, threads=2, statistics=["assortativity"], **model)
    assert same_study(edge_swaps.study(make(), **options), edge_swaps.study(make(), client=client, **options))


def test_a_worker_killed_mid_study_is_replaced_and_the_result_is_the_same(client):
    g = karate()
    # 40 parts of a sample of 10^7 trials each, a tenth of a second or more a part.
    options = dict(samples=40, seed=4, swaps=10_000_000, statistics=["triangles", "assortativity"])
    here = edge_swaps.study(g, threads=8, **options)
    result = {}
    study = threading.Thread(target=lambda: result.update(study=edge_swaps.study(g, client=client, parts=40,
                                                                                 threads=2, **options)))
    study.start()
    try:
        deadline = time.monotonic() + 120
        busy = []
        while not busy:
            assert study.is_alive() and time.monotonic() < deadline, "the study ended before a part ran"
            busy = [w for w, keys in client.processing().items()
                    if any(str(k).startswith("edge_swaps-") for k in keys)]
            time.sleep(0.05)
        pid = client.run(os.getpid, workers=busy[:1])[busy[0]]
        os.kill(pid, signal.SIGKILL)
    finally:
        study.join(timeout=600)
    assert "study" in result, "the study did not end"
    assert same_study(here, result["study"])
    with pytest.raises(ProcessLookupError):
        os.kill(pid, 0)
    # Dask ran the part it was running again elsewhere (a function here goes to the scheduler by value).
    def processing_counts(dask_scheduler):
        counts = {}
        for key, _, finish, *_ in dask_scheduler.transition_log:
            if str(key).startswith("edge_swaps-") and finish == "processing":
                counts[key] = counts.get(key, 0) + 1
        return counts

    assert any(n > 1 for n in client.run_on_scheduler(processing_counts).values())
    # The worker's nanny started another in its place.
    client.wait_for_workers(WORKERS, timeout=120)
    assert busy[0] not in client.scheduler_info()["workers"]
