"""The swap comparison against the real programs, at sizes small enough for a test."""
import json
import os
import subprocess
import tempfile
import unittest
import unittest.mock

from runner import sections, swaps
from support import (BIN, FAKE_EDGE_SWAPS, FAKE_IGRAPH, FAKE_MEMORY_LIMIT, FAKE_SWAPS_VALGRIND, HERE, fake_listing,
                     run_main, write_program)

TINY = ["--sizes", "200:1000,300:2000", "--runs", "2", "--trials", "2000", "--peer-trials", "1000",
        "--networkx-swaps", "50", "--no-count", "--limit-bytes", "16777216", "--scaling-sizes", "300:2000",
        "--scaling-threads", "1,2", "--scaling-samples", "2", "--scaling-trials", "1000", "--scaling-runs", "1"]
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
        self.assertEqual(sorted(os.listdir(self.out)), ["swaps.json", "swaps.md", "swaps.png", "swaps_scaling.png"])
        with open(os.path.join(self.out, "swaps.md")) as f:
            self.assertEqual(f.read(), report)
        for label in self.labels:
            for size in ("| 200 | 1000 |", "| 300 | 2000 |"):
                self.assertIn(f"{size} {label} | trials |", report)
        for size in ("200, E = 1000", "300, E = 2000"):  # the directed cells, ranked apart
            self.assertRegex(report, rf"- N = {size}, directed: [^\n]*, directed [^\n]*igraph igraph_rewire, "
                                     "directed")
        self.assertIn("| 300 | 2000 | 2 |", report)  # the scaling's second thread count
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
        self.assertIn("- the memory system's limit: not measured, memory_limit is not in --bin-dir", report)
        self.assertNotIn("igraph_rewire |", report)
        self.assertNotIn("graph-tool random_rewire |", report)

    def test_the_first_runners_result_is_read_and_its_unsteady_peers_get_no_ratio(self):
        # The first runner's file (the swap run committed before the runner was one): each of igraph's calls
        # at N = 1e6 spent most of its time on its index.
        m, cells, _, how, _ = swaps.read(os.path.join(HERE, "testdata", "swaps_first_runner.json"))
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


class SectionsFromFakes(unittest.TestCase):
    """The limit's, the directed cells' and the scaling's parts of the report, from programs printing the real
    ones' JSON shapes with figures set to give round results."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        folder = self.dir.name
        fake_listing(folder, ["test_a", "test_b"])
        write_program(folder, "edge_swaps", FAKE_EDGE_SWAPS, shell="/usr/bin/env python3")
        write_program(folder, "igraph_rewire", FAKE_IGRAPH)
        write_program(folder, "memory_limit", FAKE_MEMORY_LIMIT)
        write_program(folder, "valgrind", FAKE_SWAPS_VALGRIND)

    def sweep(self):
        with unittest.mock.patch("runner.scaling.usable_cores", return_value=16):
            return run_swaps("--bin-dir", self.dir.name, "--out", os.path.join(self.dir.name, "out"), "--programs",
                             "igraph,test_a,test_b", "--sizes", "200:1000", "--runs", "2", "--trials", "1000",
                             "--peer-trials", "1000", "--valgrind", os.path.join(self.dir.name, "valgrind"),
                             "--count-trials", "1000", "--scaling-sizes", "200:1000,300:2000", "--scaling-threads",
                             "4,1,2,32", "--scaling-samples", "4", "--scaling-trials", "1000", "--scaling-runs", "2")

    def test_a_peer_that_ignores_directed_is_refused(self):
        write_program(self.dir.name, "igraph_rewire", FAKE_IGRAPH.replace("directed=true", "directed=false"))
        status, _, err = self.sweep()
        self.assertEqual(status, 1, err)
        self.assertEqual(err.splitlines()[-1], "compare: igraph --directed at N = 200, E = 1000: calibrating: its "
                                               "report does not say that it swapped arcs")

    def test_each_section_from_its_figures(self):
        status, report, err = self.sweep()
        out = os.path.join(self.dir.name, "out")
        self.assertEqual(status, 0, err)
        self.assertRegex(report, r"\| 200 \| 1000 \| a, directed \| trials \| – \| 3M \| 3M to 3M \| – \|")
        self.assertIn("- N = 200, E = 1000, directed: a, directed 3M/s (1.00); igraph igraph_rewire, directed "
                      "500k/s (0.17).\n  The fastest representation, a, directed, runs 6.0 times the fastest "
                      "steady peer's rate (igraph igraph_rewire, directed; 6.0 to 6.0 from the two ranges).\n",
                      report)
        self.assertEqual(report[report.index("### The memory"):], """\
### The memory system's limit

The memory system's limit (memory_limit, random reads over 1.0 GiB): a dependent read takes 300 ns in 4 KB pages \
and 200 ns in 2 MB pages; independent reads run at 12M cache lines a second in 4 KB pages and 24M in 2 MB pages \
(2 MB pages granted).

Lines a trial: cachegrind's misses (I1 32 KiB 8-way, D1 32 KiB 8-way, LL 8 MiB 16-way, 64-byte lines), the \
difference of two runs of 1000 and 2000 trials over their difference; *of the limit*: the trial rate times the LL \
misses a trial over the lines a second in 2 MB pages.

| N | E | representation | LL misses a trial | D1 misses a trial | instructions a trial | trial rate (/s) | \
lines (/s) | of the limit |
|---:|---:|---|---:|---:|---:|---:|---:|---:|
| 200 | 1000 | a | 3.00 | 9.00 | 500 | 2M | 6M | 25% |
| 200 | 1000 | b | 0.00 | 9.00 | 500 | 2M | 0 | 0% |

How near the limit (generated from the table):

- N = 200, E = 1000: a 25% (3.0 lines a trial at 2M/s); b under 1%, its trials finding their lines in the \
last-level cache (under 0.1 misses a trial; 9.0 D1 misses a trial).

### Many samples on many threads

edge_swaps --samples 4 on a, 1000 trials a sample, 2 runs a point in alternating rounds over the thread counts; \
samples and trials a second per wall second, median and range; *speed-up*: samples a second over one thread's; \
*efficiency per thread*: a chain's trials per CPU second over one thread's; *in the trial loop*: the chains' CPU \
time over the threads' wall time.

| N | E | threads | samples (/s) | range (/s) | trials over all threads (/s) | range (/s) | speed-up | \
efficiency per thread | in the trial loop | peak memory (MiB) | in 2 MB pages (MiB) |
|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|
| 200 | 1000 | 1 | 1.6k | 1.6k to 1.6k | 1.6M | 1.6M to 1.6M | 1.00 | 1.00 | 80% | 1 | 2 |
| 200 | 1000 | 2 | 3.2k | 3.2k to 3.2k | 3.2M | 3.2M to 3.2M | 2.00 | 1.00 | 80% | 2 | 4 |
| 200 | 1000 | 4 | 3.2k | 3.2k to 3.2k | 3.2M | 3.2M to 3.2M | 2.00 | 0.50 | 80% | 4 | 8 |
| 300 | 2000 | 1 | 2k | 2k to 2k | 2M | 2M to 2M | 1.00 | 1.00 | 100% | 1 | 2 |
| 300 | 2000 | 2 | 3.2k | 3.2k to 3.2k | 3.2M | 3.2M to 3.2M | 1.60 | 1.00 | 80% | 2 | 4 |
| 300 | 2000 | 4 | 4.57k | 4.57k to 4.57k | 4.57M | 4.57M to 4.57M | 2.29 | 1.00 | 57% | 4 | 8 |

Where the scaling stops (generated from the table):

- N = 200, E = 1000: 4 threads run 2.0 times the samples a second of one (2.0 to 2.0 from the ranges; ideal 4). \
The scaling stops at 4 threads: each chain's trials per CPU second fall to 0.50 of one thread's (at least 80% up \
to 2): the chains slow each other in what they share (the memory system, the cores' caches).
- N = 300, E = 2000: 4 threads run 2.3 times the samples a second of one (2.3 to 2.3 from the ranges; ideal 4). \
Each chain keeps 80% or more of its one-thread trials per CPU second up to 4 threads, so the trials scale and what \
stops the rest is outside them: the trial loop is 100% of the threads' wall time at one thread and 57% at 4 (the \
rest: each thread's copy of the graph, made once and reset for every sample, and each sample's checks).

Skipped:

- scaling: 32 threads left out, above the 16 cores this process may use
""")
        self.assertEqual(sorted(os.listdir(out)), ["swaps.json", "swaps.md", "swaps.png", "swaps_scaling.png"])
        # Read back, the committed file gives the same report.
        self.assertEqual(swaps.report_of(swaps.read(os.path.join(out, "swaps.json"))), report)


if __name__ == "__main__":
    unittest.main()
