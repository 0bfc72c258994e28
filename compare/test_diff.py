"""Tests of diff and of the README's generated sections, over small result files made here."""

import copy
import json
import os
import tempfile
import unittest

from runner import readme, results
from test_compare import run_main

MACHINE = {"cpu": "Fake CPU 1", "mhz": "2000", "cores": 4, "hypervisor": "none", "caches": {"L1d": "32 KiB"},
           "cache_model": None, "kernel": "6", "clock_ticks_per_second": 100, "transparent_huge_pages": "never",
           "glibc": "glibc 2.36", "glib": "2.74", "compiler": "fake 1", "build_type": "Release", "flags": "-O9",
           "commit": "abc1234", "date": "2026-12-18T12:00:00+00:00", "load_during_sweep": "0 to 1"}
MODULES = [{"module": "graph_a", "program": "test_a", "label": "array", "max_nodes": 4294967295},
           {"module": "graph_h", "program": "test_h", "label": "hash set", "max_nodes": 5000}]


def cell(program, label, nodes, ns, se, instructions=100.0, passes=10):
    half = 2.262 * se * 2 ** 0.5  # t(0.975, 9) * s * sqrt(2/K), with s = se * sqrt(K)
    return {"program": program, "representation": label, "nodes": nodes, "flips": 1000, "huge_pages": False,
            "passes": passes, "runs": passes, "ticks": 100, "ns_per_flip": ns, "ns_low": ns - half,
            "ns_high": ns + half, "ns_se": se, "user_ns_per_flip": ns * 0.9, "user_ns_low": None,
            "user_ns_high": None, "user_ns_se": None, "tick_ns_per_flip": ns * 0.8, "tick_ns_at_most": None,
            "clock_error": 0.01, "tick_bias": -0.11, "counted": {"instructions": instructions, "d1_misses": 1.0,
                                                                 "ll_misses": 0.5},
            "capped": False, "wide": False, "relative": 1.0, "peak_bytes": 2**20, "predicted_bytes": 2**20,
            "expected_edges": 10.0, "pass_ns": {}, "raw": {"runs": [], "counts": None}}


def result(cells, machine=MACHINE):
    return {"schema": "graph-flip-bench results", "schema_version": 2, "machine": machine,
            "options": {"memory_cap": 4 * 10**9}, "flips": 1000, "seeded_edges": 10, "modules": MODULES,
            "cells": cells, "google_benchmark": None}


BASE = [cell("test_a", "array", 1000, 30.0, 0.5), cell("test_h", "hash set", 1000, 300.0, 5.0, 3000.0),
        cell("test_a", "array", 10000, 100.0, 2.0), cell("test_h", "hash set", 10000, 104.0, 2.0, 900.0)]


class Diff(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def write(self, name, data):
        path = os.path.join(self.folder.name, name)
        with open(path, "w") as f:
            f.write(data if isinstance(data, str) else json.dumps(data))
        return path

    def test_a_file_against_itself_is_no_change(self):
        path = self.write("a.json", result(BASE))
        status, out, err = run_main(["diff", path, path, "--fail-above", "0"])
        self.assertEqual((status, err), (0, ""))
        self.assertNotIn("machines differ", out)
        self.assertEqual(out.count("| no change beyond noise |"), 4)
        self.assertEqual(out.splitlines()[-1],
                         "4 cells compared: 0 moved beyond noise (0 faster, 0 slower); the new figures inside the old "
                         "intervals in 4 of 4 (100%), the old inside the new in 4 of 4 (100%); counted figures equal "
                         "to 0.1 % in 4 of 4 cells that have them")

    def test_a_cell_twice_as_slow(self):
        slower = copy.deepcopy(BASE)
        slower[1].update(ns_per_flip=600.0, ns_se=10.0, ns_low=570.0, ns_high=630.0)
        slower[2]["counted"]["instructions"] = 100.05  # within 0.1 %
        slower[3]["counted"]["instructions"] = 990.0
        old, new = self.write("old.json", result(BASE)), self.write("new.json", result(slower))
        status, out, err = run_main(["diff", old, new])
        self.assertEqual((status, err), (0, ""))
        row = next(line for line in out.splitlines() if line.startswith("| hash set | 1000 |"))
        self.assertIn("| 2.000 |", row)
        self.assertIn("| slower |", row)
        self.assertIn("1 moved beyond noise (0 faster, 1 slower)", out)
        self.assertIn("the new figures inside the old intervals in 3 of 4 (75%)", out)
        self.assertIn("counted figures equal to 0.1 % in 3 of 4", out)
        status, _, err = run_main(["diff", old, new, "--fail-above", "50"])
        self.assertEqual(status, 3)
        self.assertEqual(err, "compare: diff: hash set at N = 1000 is 2.00 times as slow, beyond noise and past "
                              "--fail-above 50 %\n")
        self.assertEqual(run_main(["diff", old, new, "--fail-above", "150"])[0], 0)
        self.assertEqual(run_main(["diff", new, old, "--fail-above", "0"])[0], 0)  # faster fails nothing

    def test_a_move_within_the_machines_level_is_no_change(self):
        # Every cell 25 % slower: within 1.96 * sqrt(2) * 15 % of the level's allowance, so noise.
        slower = copy.deepcopy(BASE)
        for c in slower:
            c["ns_per_flip"] *= 1.25
        old, new = self.write("old.json", result(BASE)), self.write("new.json", result(slower))
        status, out, _ = run_main(["diff", old, new, "--fail-above", "10"])
        self.assertEqual(status, 0)
        self.assertEqual(out.count("| no change beyond noise |"), 4)
        self.assertIn("Median new/old over the cells: 1.250.", out)

    def test_files_from_different_machines(self):
        other = dict(MACHINE, cpu="Other CPU 2", caches={"L1d": "48 KiB"}, date="2026-12-19T00:00:00+00:00")
        old, new = self.write("old.json", result(BASE)), self.write("new.json", result(BASE[:3], other))
        status, out, _ = run_main(["diff", old, new])
        self.assertEqual(status, 0)
        lines = out.splitlines()
        self.assertEqual(lines[:3], ["The machines differ:", "- cpu: Fake CPU 1 -> Other CPU 2",
                                     "- caches: L1d 32 KiB -> L1d 48 KiB"])
        self.assertIn("Not compared: hash set at N = 10000 only in the old file.", out)

    def test_the_older_runners_file_is_read(self):
        committed = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "results", "amd-epyc",
                                 results.FILE)
        old = results.read(committed)
        self.assertEqual((old["version"], old["machine"]["cpu"]), (1, "AMD EPYC"))
        status, out, err = run_main(["diff", committed, self.write("new.json", result(BASE))])
        self.assertEqual(status, 0, err)
        self.assertIn("- cpu: AMD EPYC -> Fake CPU 1", out)

    def test_files_it_cannot_read(self):
        whole = json.dumps(result(BASE))
        cases = [
            (self.write("cut.json", whole[:len(whole) // 2]), "cut.json: not a complete JSON file"),
            (self.write("schema.json", dict(result(BASE), schema_version=7)),
             "schema.json: schema 'graph-flip-bench results' version 7 is not one this runner reads"),
            (self.write("other.json", {"schema": "something else"}), "other.json: schema 'something else'"),
            (self.write("list.json", "[1, 2]"), "list.json: not a result file of this runner"),
            (self.write("nocells.json", {"schema": "graph-flip-bench results", "schema_version": 2,
                                         "machine": MACHINE}), "nocells.json: not a result file of this runner"),
            (os.path.join(self.folder.name, "missing.json"), "missing.json: cannot read it"),
        ]
        good = self.write("good.json", result(BASE))
        for path, message in cases:
            for argv in (["diff", path, good], ["diff", good, path]):
                with self.subTest(argv=argv):
                    status, out, err = run_main(argv)
                    self.assertEqual((status, out), (1, ""))
                    self.assertEqual(len(err.splitlines()), 1, err)
                    self.assertIn(message, err)
                    self.assertTrue(err.startswith("compare: "))

    def test_bad_arguments(self):
        for argv, message in ((["diff", "a.json"], "the following arguments are required: new"),
                              (["diff", "a", "b", "--fail-above", "x"], "--fail-above: 'x' is not a percentage")):
            status, _, err = run_main(argv)
            self.assertEqual(status, 2)
            self.assertIn(message, err)


class Readme(unittest.TestCase):
    def runs(self, second_cells, first_cells=BASE):
        other = dict(MACHINE, cpu="Other CPU 2", date="2026-12-19T00:00:00+00:00")
        return {"fake-1": results.read_text_json(json.dumps(result(first_cells)), "a"),
                "other-2": results.read_text_json(json.dumps(result(second_cells, other)), "b")}

    def test_conclusions_say_what_holds_on_every_machine(self):
        # The second machine's run stops the hash set at its node limit.
        text = "\n".join(readme.conclusions([r for _, r in readme.ordered(self.runs(BASE[:3]))]))
        self.assertIn("- **N = 1000**", text)
        self.assertIn("  - Fake CPU 1: array 30.0 ns (fastest; 100 instructions, 0.50 LL misses), hash set 300 ns "
                      "(10.00×; 3,000 instructions, 0.50 LL misses).", text)
        self.assertIn("  - Holds on every committed machine: the fastest is array.", text)
        # At N = 10000 the two overlap on the first machine; the second has the array alone.
        self.assertIn("  - Fake CPU 1: array 100 ns (fastest; 100 instructions, 0.50 LL misses), hash set 104 ns "
                      "(1.04×, tied; 900 instructions, 0.50 LL misses).", text)
        self.assertIn("  - Other CPU 2: array 100 ns (fastest; 100 instructions, 0.50 LL misses); hash set stops at "
                      "its node limit (5000).", text)
        self.assertIn("  - Moves with the machine: the fastest is array on Other CPU 2; array and hash set on "
                      "Fake CPU 1.", text)

    def test_sections_are_replaced_between_their_markers(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "README.md")
            text = (f"# T\n{readme.PICK[0]}\nold pick\n{readme.PICK[1]}\nmiddle\n{readme.RESULTS[0]}\nold\n"
                    f"{readme.RESULTS[1]}\nend\n")
            apart = copy.deepcopy(BASE)
            apart[3].update(ns_per_flip=200.0, ns_low=190.0, ns_high=210.0)
            new = readme.generated(readme.check_markers(path, text), self.runs(apart, apart))
            self.assertTrue(new.startswith(f"# T\n{readme.PICK[0]}\n**Which to pick**"))
            self.assertIn(f"{readme.PICK[1]}\nmiddle\n{readme.RESULTS[0]}\nCommitted runs", new)
            self.assertTrue(new.endswith(f"{readme.RESULTS[1]}\nend\n"))
            self.assertIn("- N = 1000 to 10000: array, on every committed machine.", new)
            self.assertIn("- Never among the fastest at any N on any committed machine: hash set.", new)
            with self.assertRaises(readme.Failure):
                readme.check_markers(path, "no markers")


if __name__ == "__main__":
    unittest.main()
