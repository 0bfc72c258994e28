"""The sweep against the real programs of the build."""

import csv
import json
import os
import subprocess
import tempfile
import unittest

from runner.common import listing
from runner.flips import measure, stats
from support import BIN, TICK_RATE, run_main

MODULES = listing.modules(BIN)


class RealPrograms(unittest.TestCase):
    def test_each_report_is_parsed(self):
        for m in MODULES:
            path = os.path.join(BIN, m["program"])
            run = measure.timed_run(path, 100, 20000, 60, False, TICK_RATE)
            self.assertGreaterEqual(run["loop_ticks"], 0, m["program"])
            self.assertLess(1000, run["max_rss_kib"], m["program"])  # KiB: the program's own, not the runner's
            self.assertLess(run["max_rss_kib"], 60000, m["program"])
            self.assertGreater(run["user_s"] + run["system_s"], 0, m["program"])
            self.assertEqual(measure.timed_run(path, 100, 0, 60, False, TICK_RATE)["loop_ticks"], 0)

    def test_sweep_writes_report_runs_json_and_plot(self):
        with tempfile.TemporaryDirectory() as out:
            status, table, progress = run_main(["--bin-dir", BIN, "--nodes", "2000,70000", "--flips", "200000",
                                                "--repeat", "2", "--min-ticks", "0", "--out", out,
                                                "--no-flip-costs", "--no-count", "--memory-cap", "3"])
            self.assertEqual(status, 0, progress)
            self.assertIn("compare: pass 2 done", progress)
            # A program stops at its node limit; the byte array's 70000 nodes (2.45 GB) fit the cap.
            cells = [(m["program"], n) for m in MODULES for n in (2000, 70000) if n <= m["max_nodes"]]
            self.assertIn(f"compare: {len(cells)} cells, 2 passes", progress)
            with open(os.path.join(out, "flip_rates.csv")) as f:
                runs = list(csv.DictReader(f))
            kinds = [r["kind"] for r in runs]
            self.assertEqual(kinds.count("flips"), 2 * len(cells))
            self.assertEqual(kinds.count("setup"), 2 * len(cells))
            self.assertEqual(kinds.count("baseline"), 2 * len(MODULES))
            self.assertEqual(kinds.count("reference"), 2)
            self.assertEqual({r["program"] for r in runs if r["nodes"] == "70000" and r["kind"] == "flips"},
                             {p for p, n in cells if n == 70000})
            rows = [line for line in table.splitlines() if line.startswith(f"| {MODULES[0]['label']} |")]
            self.assertEqual(len(rows), 2, table)
            self.assertTrue(rows[0].startswith(f"| {MODULES[0]['label']} | 2000 | 2 | 2 | "), rows[0])
            with open(os.path.join(out, "flip_rates.json")) as f:
                data = json.load(f)
            self.assertEqual((data["schema"], data["schema_version"]), ("graph-flip-bench results", 2))
            self.assertEqual(data["options"]["repeat"], 2)
            self.assertEqual(len(data["cells"]), len(cells))
            self.assertEqual(len(data["cells"][0]["raw"]["runs"]), 4)
            self.assertEqual(data["machine"]["clock_ticks_per_second"], TICK_RATE)
            self.assertIn("L1d", data["machine"]["caches"])
            for c in data["cells"]:
                self.assertLessEqual(c["ns_low"], c["ns_per_flip"])
                self.assertLessEqual(c["ns_per_flip"], c["ns_high"])
                self.assertGreaterEqual(c["relative"], 1.0)
            self.assertEqual(min(c["relative"] for c in data["cells"] if c["nodes"] == 2000), 1.0)
            with open(os.path.join(out, "flip_rates.png"), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
            with open(os.path.join(out, "flip_rates.md")) as f:
                self.assertEqual(f.read(), table)

    def test_counted_figures_are_the_programs_own_and_repeat(self):
        if "-fsanitize" in listing.build_listing(BIN)["build"]["flags"]:
            self.skipTest("valgrind cannot run a program built with the sanitizers")
        arrays = [m["program"] for m in MODULES if m["module"] in ("graph_char_array", "graph_bitmatrix")]
        with tempfile.TemporaryDirectory() as out:
            status, _, progress = run_main(["--bin-dir", BIN, "--programs", ",".join(arrays), "--nodes", "1000",
                                            "--flips", "20000", "--repeat", "2", "--min-ticks", "0", "--out", out,
                                            "--no-flip-costs", "--no-plot", "--cache-model", "reference"])
            self.assertEqual(status, 0, progress)
            with open(os.path.join(out, "flip_rates.json")) as f:
                data = json.load(f)
        self.assertEqual(data["machine"]["cache_model"]["text"], "I1 32 KiB 8-way, D1 32 KiB 8-way, LL 8 MiB 16-way, "
                                                                 "64-byte lines")
        for c in data["cells"]:
            counts = c["raw"]["counts"]
            self.assertTrue(stats.counts_agree(counts["setup"], counts["setup_again"]), counts)
            # Two draws (each a rand() call and a division) and one flip: a hundred or two instructions.
            self.assertTrue(100 < c["counted"]["instructions"] < 200, c["counted"])
            self.assertTrue(0 <= c["counted"]["ll_misses"] <= c["counted"]["d1_misses"], c["counted"])

    def test_flip_costs_runs_a_fixed_number_of_flips(self):
        path = os.path.join(BIN, "flip_costs")
        if not os.access(path, os.X_OK):
            self.skipTest("flip_costs is not built")
        iterations = []
        for min_time in ("0.01", "0.5"):
            with tempfile.NamedTemporaryFile("r", suffix=".json") as out:
                subprocess.run([path, "--benchmark_filter=^graph_hash/flip/1000/", f"--benchmark_min_time={min_time}",
                                f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                               check=True, capture_output=True)
                iterations.append([b["iterations"] for b in json.load(out)["benchmarks"]])
        self.assertEqual(iterations, [[1000000], [1000000]])


if __name__ == "__main__":
    unittest.main()
