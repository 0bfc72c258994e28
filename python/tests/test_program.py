"""The package and the program, run as a user runs it, give the same samples, rows and summary for
the same graph and seed: undirected, directed and two-mode."""
import csv
import json
import math
import subprocess

import numpy as np
import pytest

import edge_swaps
from conftest import davis, digraph, karate, two_mode_edges

# A graph of each kind as an edge array whose labels the program numbers as the package does (every
# node on an edge, labels 0..n-1, each side of a two-mode graph on its own), its statistics and the
# program's kind option.
CASES = {
    "undirected": (np.array(list(karate().edges())), 34, "triangles,assortativity,squares", []),
    "directed": (np.array(list(digraph().edges())), 40, "reciprocity,triad_census,assortativity", ["--directed"]),
    "two-mode": (two_mode_edges(davis())[0], (18, 14), "cooccurrence,c_score,nodf", ["--bipartite"]),
}


def run_program(program, folder, edges, names, options, samples, seed, swaps):
    path = folder / "graph.txt"
    np.savetxt(path, edges, fmt="%d")
    command = [program, "--input", str(path), "--samples", str(samples), "--seed", str(seed), "--output",
               str(folder / "sample_{}.txt"), "--statistics", names, "--statistics-out", str(folder / "rows.csv"),
               "--json", "--quiet"] + options + ([] if swaps is None else ["--swaps", str(swaps)])
    return subprocess.run(command, capture_output=True, text=True)


def without_notes(summary):
    return {k: without_notes(v) if isinstance(v, dict) else v for k, v in summary.items() if k != "note"}


def notes(summary, at=""):
    for k, v in summary.items():
        if isinstance(v, dict):
            yield from notes(v, at + "/" + k)
        elif k == "note":
            yield at


def same_value(cell, value):
    return math.isnan(value) if cell == "nan" else float(cell) == value


@pytest.mark.parametrize("swaps", [None, 2000, "auto"])
@pytest.mark.parametrize("kind", list(CASES))
def test_the_same_seed_gives_the_programs_samples_rows_and_summary(program, tmp_path, kind, swaps):
    edges, nodes, names, options = CASES[kind]
    samples, seed = 6, 20240101
    done = run_program(program, tmp_path, edges, names, options, samples, seed, swaps)
    arguments = dict(nodes=nodes, kind=kind, samples=samples, seed=seed, swaps=swaps)
    assert done.returncode == 0, done.stderr
    made = list(edge_swaps.sample(edges, output="edges", **arguments))
    assert len(made) == samples
    for k, sample in enumerate(made):
        written = np.loadtxt(tmp_path / ("sample_%d.txt" % k), dtype=np.int64, comments="#")
        assert np.array_equal(written, sample), k
    s = edge_swaps.study(edges, statistics=names.split(","), **arguments)
    report = json.loads(done.stdout)
    assert without_notes(s.summary) == without_notes(report["statistics"])
    assert list(notes(s.summary)) == list(notes(report["statistics"]))
    with open(tmp_path / "rows.csv") as f:
        table = list(csv.reader(f))
    assert tuple(table[0]) == s.rows.dtype.names
    for k, line in enumerate(table[1:]):
        assert all(same_value(cell, s.rows[name][k]) for cell, name in zip(line, table[0])), line


def test_chains_and_a_gap_given_make_the_programs_samples_and_its_warnings(program, tmp_path):
    # Samples 0.05 accepted swaps an edge apart are strongly correlated: the checks say so, and with a
    # gap given neither the program nor the package makes them again.
    edges, nodes, names, options = CASES["undirected"]
    done = run_program(program, tmp_path, edges, names, options + ["--chains", "3", "--gap", "0.05"], 60, 5, "auto")
    assert done.returncode == 3, done.stderr
    report = json.loads(done.stdout)
    with pytest.warns(UserWarning) as said:
        s = edge_swaps.study(edges, nodes=nodes, samples=60, seed=5, chains=3, gap=0.05, statistics=names.split(","))
    assert report["warnings"] and s.warnings == report["warnings"]
    assert [str(w.message) for w in said] == ["mixing: " + line for line in report["warnings"]]
    assert "give --gap 0.1" in s.warnings[0]
    assert s.summary == report["statistics"]
    with open(tmp_path / "rows.csv") as f:
        table = list(csv.reader(f))
    for k, line in enumerate(table[1:]):
        assert all(same_value(cell, s.rows[name][k]) for cell, name in zip(line, table[0])), line


def test_the_rows_read_back_by_pandas_are_the_dataframe(program, tmp_path):
    pandas = pytest.importorskip("pandas")
    edges, nodes, names, options = CASES["directed"]
    done = run_program(program, tmp_path, edges, names, options, 5, 3, None)
    assert done.returncode == 0, done.stderr
    s = edge_swaps.study(edges, nodes=nodes, kind="directed", samples=5, seed=3, statistics=names.split(","))
    pandas.testing.assert_frame_equal(s.dataframe, pandas.read_csv(tmp_path / "rows.csv", index_col="sample"),
                                      check_dtype=False)


# The refusals the program's options and the engine share (the others name the program's options).
@pytest.mark.parametrize("arguments, option, message", [
    (dict(statistics=["triangles", "nodf"]), "--statistics=triangles,nodf", "nodf is not a statistic of"),
    (dict(statistics=["wedges"]), "--statistics=wedges", "no statistic is named 'wedges'"),
    (dict(representation="graph_none"), "--graph=graph_none", "no representation named graph_none"),
])
def test_a_refusal_is_the_programs_message(program, tmp_path, arguments, option, message):
    edges = CASES["undirected"][0]
    np.savetxt(tmp_path / "graph.txt", edges, fmt="%d")
    done = subprocess.run([program, "--input", str(tmp_path / "graph.txt"), option], capture_output=True, text=True)
    assert done.returncode == 1 and message in done.stderr, done.stderr
    with pytest.raises(ValueError, match=message):
        edge_swaps.study(edges, nodes=34, seed=1, **arguments)
