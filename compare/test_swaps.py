"""The swap comparison against the real programs, at sizes small enough for a test."""
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

from runner import swaps

BIN = os.path.abspath(os.environ.get("GRAPH_BENCH_BIN", os.path.join(os.path.dirname(__file__), "..", "build", "bin")))
TINY = ["--sizes", "200:1000,300:2000", "--runs", "2", "--trials", "2000", "--peer-trials", "1000",
        "--networkx-swaps", "50"]


def run_swaps(*args):
    out = io.StringIO()
    with redirect_stdout(out):
        status = swaps.main(list(args))
    return status, out.getvalue()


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
        readme = os.path.join(self.dir.name, "README.md")
        with open(readme, "w") as f:
            f.write(f"# Title\n\nbefore\n{swaps.README_BEGIN}\nold table\n{swaps.README_END}\nafter\n")
        status, report = run_swaps("--bin-dir", BIN, "--out", self.out, "--readme", readme, *TINY)
        self.assertEqual(status, 0)
        self.assertEqual(sorted(os.listdir(self.out)), ["swaps.json", "swaps.md", "swaps.png"])
        with open(os.path.join(self.out, "swaps.md")) as f:
            self.assertEqual(f.read(), report)
        for label in self.labels:
            for size in ("| 200 | 1000 |", "| 300 | 2000 |"):
                self.assertIn(f"{size} {label} | trials |", report)
        self.assertIn("Conclusions (generated from the table):", report)
        self.assertRegex(report, r"- N = 200, E = 1000: [^\n]*\(1\.00\)")
        with open(os.path.join(self.out, "swaps.json")) as f:
            cells = json.load(f)["cells"]
        self.assertTrue(all(len(c["runs"]) == 2 for c in cells))
        with open(readme) as f:
            text = f.read()
        self.assertEqual(text, f"# Title\n\nbefore\n{swaps.README_BEGIN}\n{report}{swaps.README_END}\nafter\n")
        with open(os.path.join(self.out, "swaps.png"), "rb") as f:
            self.assertTrue(f.read().startswith(b"\x89PNG"))

    def test_a_missing_peer_is_a_note_not_a_failure(self):
        bare = os.path.join(self.dir.name, "bin")
        os.mkdir(bare)
        for program in ("edge_swaps", "graph_modules"):
            os.symlink(os.path.abspath(os.path.join(BIN, program)), os.path.join(bare, program))
        # A relative --out, as a user gives it.
        os.chdir(self.dir.name)
        status, report = run_swaps("--bin-dir", bare, "--out", "results", *TINY)
        self.assertEqual(status, 0)
        self.assertIn("- igraph: skipped, igraph_rewire was not built", report)
        self.assertNotIn("igraph_rewire |", report)

    def test_bad_options_and_a_readme_without_markers_are_refused_before_any_run(self):
        readme = os.path.join(self.dir.name, "README.md")
        with open(readme, "w") as f:
            f.write("# no markers\n")
        self.assertEqual(run_swaps("--sizes", "10:x")[0], 2)
        self.assertEqual(run_swaps("--bin-dir", BIN, "--out", self.out, "--readme", readme, *TINY)[0], 1)
        self.assertFalse(os.path.exists(os.path.join(self.out, "swaps.md")))


if __name__ == "__main__":
    unittest.main()
