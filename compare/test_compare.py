"""Tests of the comparison runner against the real programs and a broken one.

The folder of the built programs comes from the environment (GRAPH_BENCH_BIN).
"""

import contextlib
import csv
import io
import os
import stat
import tempfile
import unittest

import compare

BIN = os.environ.get("GRAPH_BENCH_BIN", "build/bin")


def fake_program(folder, name, script):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + script)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


MODULES = compare.modules(BIN)


class RealPrograms(unittest.TestCase):
    def test_each_report_is_parsed(self):
        for program in (m["program"] for m in MODULES):
            rate, elapsed, rss = compare.run_once(os.path.join(BIN, program), 100, 20000)
            self.assertGreater(rate, 0, program)
            self.assertGreaterEqual(elapsed, 0, program)
            self.assertLess(1000, rss, program)  # KiB: the program's own, not the runner's
            self.assertLess(rss, 10000, program)
            self.assertEqual(compare.run_once(os.path.join(BIN, program), 100, 0)[0], 0, program)

    def test_sweep_writes_table_csv_and_plot(self):
        with tempfile.TemporaryDirectory() as out:
            table = io.StringIO()
            with contextlib.redirect_stdout(table), contextlib.redirect_stderr(io.StringIO()) as progress:
                status = compare.main(["--bin-dir", BIN, "--nodes", "2000,70000", "--flips", "200000",
                                       "--repeat", "2", "--out", out])
            self.assertEqual(status, 0)
            self.assertIn("test_graph_hash: N=2000, run 2 of 2", progress.getvalue())
            with open(os.path.join(out, "flip_rates.csv")) as f:
                runs = list(csv.DictReader(f))
            # A program stops at its node limit.
            cells = [(m["program"], n) for m in MODULES for n in (2000, 70000) if n <= m["max_nodes"]]
            self.assertEqual(len(runs), 2 * len(cells))
            self.assertEqual({r["program"] for r in runs if r["nodes"] == "70000"},
                             {p for p, n in cells if n == 70000})
            lines = table.getvalue().splitlines()
            self.assertEqual(len(lines), 2 + len(cells))
            self.assertTrue(lines[2].startswith(f"| {MODULES[0]['label']} | 2000 | 200000 | "), lines[2])
            with open(os.path.join(out, "flip_rates.png"), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


class BrokenPrograms(unittest.TestCase):
    REPORT = ("echo 'start: t0=0.00 seconds'; echo 'end: t1=0.20 seconds'; "
              "echo '0.200000 seconds user time elapsed'; ")

    def check_refused(self, script, *expected):
        with tempfile.TemporaryDirectory() as folder:
            fake_program(folder, "test_graph_broken", script)
            fake_program(folder, "graph_modules", "echo '[]'")
            err = io.StringIO()
            with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
                status = compare.main(["--bin-dir", folder, "--programs", "test_graph_broken", "--nodes", "10",
                                       "--repeat", "1", "--out", os.path.join(folder, "out"), "--no-plot"])
            self.assertEqual(status, 1)
            for text in ("compare: test_graph_broken 10 1000000: ",) + expected:
                self.assertIn(text, err.getvalue())

    def test_malformed_rate_line(self):
        self.check_refused(self.REPORT + "echo 'fast flips per second'", "rate line 'fast flips per second'")

    def test_missing_rate_line(self):
        self.check_refused(self.REPORT, "no well-formed report", "rate line '0.200000 seconds user time elapsed'")

    def test_failing_program(self):
        self.check_refused("echo 'out of luck' >&2; exit 3", "exit status 3: out of luck")


if __name__ == "__main__":
    unittest.main()
