"""The swap comparison against the real programs, at sizes small enough for a test."""
import json
import os
import subprocess
import tempfile
import unittest

from runner import sections, swaps
from support import BIN, HERE, run_main

TINY = ["--sizes", "200:1000,300:2000", "--runs", "2", "--trials", "2000", "--peer-trials", "1000",
        "--networkx-swaps", "50"]
BEGIN, END = sections.begin_marker(swaps.SECTION, "compare/compare.py swaps"), sections.end_marker(swaps.SECTION)


def run_swaps(*args):
    status, out, err = run_main(["swaps", *args])
    return status, out, err


class SwapComparison(unittest.TestCase):
    def setUp(self):
        self.cwd = os.getcwd()
        self.dir = tempfile.TemporaryDirectory()
        self.out = os.path.join(self.dir.name, "results")
        listing = json.loads(subprocess.run([os.path.join(BIN, "graph_modules")], capture_output=True,
                                            check=True).stdout)
        self.labels = [m["label"] for m in listing["modules"]]

    def tearDown(self):
        os.chdir(self.cwd)
        self.dir.cleanup()

    def test_every_representation_and_the_readme_part_come_from_one_sweep(self):
        path = os.path.join(self.dir.name, "README.md")
        with open(path, "w") as f:
            f.write(f"# Title\n\nbefore\n{BEGIN}\nold table\n{END}\nafter\n")
        status, report, err = run_swaps("--bin-dir", BIN, "--out", self.out, "--readme", path, *TINY)
        self.assertEqual(status, 0, err)
        self.assertEqual(sorted(os.listdir(self.out)), ["swaps.json", "swaps.md", "swaps.png"])
        with open(os.path.join(self.out, "swaps.md")) as f:
            self.assertEqual(f.read(), report)
        for label in self.labels:
            for size in ("| 200 | 1000 |", "| 300 | 2000 |"):
                self.assertIn(f"{size} {label} | trials |", report)
        self.assertIn("Conclusions (generated from the table):", report)
        self.assertRegex(report, r"- N = 200, E = 1000: [^\n]*\(1\.00\)")
        with open(os.path.join(self.out, "swaps.json")) as f:
            data = json.load(f)
        self.assertTrue(all(len(c["runs"]) == 2 for c in data["cells"]))
        self.assertIn("caches", data["machine"])  # the machine block every result carries
        peers = [c for c in data["cells"] if c["program"] in ("igraph", "graph-tool")]
        for c in peers:
            # A peer's trials are its own, set so that its index is a fifth of its long call or less.
            self.assertGreaterEqual(c["runs"][0]["report"]["trials"], 1000)
        with open(path) as f:
            text = f.read()
        self.assertEqual(text, f"# Title\n\nbefore\n{BEGIN}\n{report}{END}\nafter\n")
        with open(os.path.join(self.out, "swaps.png"), "rb") as f:
            self.assertTrue(f.read().startswith(b"\x89PNG"))

    def test_a_missing_peer_is_a_note_not_a_failure(self):
        bare = os.path.join(self.dir.name, "bin")
        os.mkdir(bare)
        for program in ("edge_swaps", "graph_modules"):
            os.symlink(os.path.abspath(os.path.join(BIN, program)), os.path.join(bare, program))
        # A relative --out, as a user gives it.
        os.chdir(self.dir.name)
        status, report, err = run_swaps("--bin-dir", bare, "--out", "results", "--programs",
                                        "igraph,graph_char_array", *TINY)
        self.assertEqual(status, 0, err)
        self.assertIn("- igraph: skipped, igraph_rewire was not built", report)
        self.assertNotIn("igraph_rewire |", report)
        self.assertNotIn("graph-tool random_rewire |", report)

    def test_the_committed_result_is_read_and_its_unsteady_peers_get_no_ratio(self):
        # The older runner's file: each of igraph's calls at N = 1e6 spent most of its time on its index.
        m, cells, _, how = swaps.committed(os.path.join(HERE, "..", "results"))
        self.assertEqual((how["runs"], how["trials"], how["peer_trials"]), (5, 10000000, 1000000))
        igraph = next(c for c in cells if c.name == "igraph" and c.size == (1000000, 10000000))
        self.assertTrue(igraph.unsteady())
        self.assertGreater(igraph.setup_share(), 0.5)
        report = swaps.report_of((m, cells, [], how))
        self.assertIn("No ratio to the peers: igraph igraph_rewire, graph-tool random_rewire ranged over more than "
                      "a factor 1.5", report)

    def test_a_readme_without_markers_is_refused_before_any_run(self):
        path = os.path.join(self.dir.name, "README.md")
        with open(path, "w") as f:
            f.write("# no markers\n")
        status, _, err = run_swaps("--bin-dir", BIN, "--out", self.out, "--readme", path, *TINY)
        self.assertEqual(status, 1)
        self.assertTrue(err.startswith(f"compare: --readme: {path} has no section between"), err)
        self.assertFalse(os.path.exists(os.path.join(self.out, "swaps.md")))


if __name__ == "__main__":
    unittest.main()
