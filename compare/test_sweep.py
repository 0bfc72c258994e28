"""The sweep over fake programs in a folder of their own: passes, tick floors, counted figures, the estimate
of the time left, the README written from the run."""

import json
import os
import tempfile
import unittest
import unittest.mock

from runner.common import sections
from runner.flips import summary
from support import (BASE, EPYC_L3, FAKE_VALGRIND, FIRST_LEVELS, REPORTER, TICK_RATE, fake_listing, kernel_folder,
                     result, run_main, write_program)


class Fakes(unittest.TestCase):
    """A sweep over fake programs in a folder of their own."""

    def sweep(self, script, extra=(), valgrind=None, flip_costs=None, env=None, out_name="out", plot=False,
              prepare=None, inspect=None):
        """(status, stderr, the JSON result or what inspect(folder) returns) of a sweep over test_fake."""
        with tempfile.TemporaryDirectory() as folder:
            if prepare:
                extra = [*extra, *prepare(folder)]
            fake_listing(folder, ["test_fake"])
            write_program(folder, "test_fake", REPORTER + script)
            if flip_costs:
                write_program(folder, "flip_costs", flip_costs)
            argv = ["--bin-dir", folder, "--nodes", "10", "--flips", "1000", "--out", os.path.join(folder, out_name),
                    *([] if plot else ["--no-plot"]), *([] if flip_costs else ["--no-flip-costs"])]
            if valgrind:
                argv += ["--valgrind", write_program(folder, "valgrind", valgrind)]
            else:
                argv += ["--no-count"]
            with unittest.mock.patch.dict(os.environ, env or {}):
                status, _, err = run_main(argv + list(extra))
            if status:
                return status, err, None
            if inspect:
                return status, err, inspect(folder)
            with open(os.path.join(folder, out_name, "flip_rates.json")) as f:
                return status, err, json.load(f)

    def test_passes_and_the_tick_floor(self):
        # 3 ticks a run: 2 passes for --repeat, and the tick floor of 30 reached within them, 5 runs a pass.
        status, err, data = self.sweep("report 0.030000\n", ["--repeat", "2", "--min-ticks", "30"])
        self.assertEqual(status, 0, err)
        cell = data["cells"][0]
        self.assertEqual((cell["passes"], cell["runs"], cell["ticks"], cell["capped"]), (2, 10, 30, False))
        self.assertEqual(cell["tick_ns_per_flip"], 30 / TICK_RATE / (10 * 1000) * 1e9)

    def test_a_cell_that_never_ticks_stops_at_its_cap_with_a_bound(self):
        status, err, data = self.sweep("report 0.000000\n", ["--repeat", "2", "--max-runs", "8"])
        self.assertEqual(status, 0, err)
        cell = data["cells"][0]
        self.assertEqual((cell["runs"], cell["ticks"], cell["tick_ns_per_flip"]), (8, 0, None))
        self.assertEqual(cell["tick_ns_at_most"], 1 / TICK_RATE / (8 * 1000) * 1e9)
        self.assertTrue(cell["capped"])

    def test_counted_figures_are_the_run_at_m_less_the_run_at_zero(self):
        # The fake valgrind guesses the reference model, an 8 MiB LL, where the kernel says 32 MiB: the kernel's
        # caches are counted, and the report says so.
        with tempfile.TemporaryDirectory() as kernel, unittest.mock.patch(
                "runner.common.machine.CACHE_DIR", kernel_folder(kernel, [*FIRST_LEVELS, EPYC_L3])):
            status, err, (data, text) = self.sweep("report 0.010000\n", ["--repeat", "2", "--min-ticks", "0"],
                                                   valgrind=FAKE_VALGRIND, inspect=self.json_and_report)
        self.assertEqual(status, 0, err)
        self.assertEqual(data["cells"][0]["counted"], {"instructions": 5.0, "d1_misses": 1.25, "ll_misses": 0.25})
        model = data["machine"]["cache_model"]
        self.assertEqual((model["source"], model["levels"]["LL"]),
                         ("kernel", {"bytes": 32 * 2**20, "line_bytes": 64, "ways": 16}))
        self.assertIn("\n- counted with the kernel's cache model for this machine: I1 32 KiB 8-way, D1 32 KiB 8-way, "
                      "LL 32 MiB 16-way, 64-byte lines (cachegrind's own guess, I1 32 KiB 8-way, D1 32 KiB 8-way, LL 8 "
                      "MiB 16-way, 64-byte lines, is not this machine's)\n", text)
        self.assertIn("(D1: first-level data-cache misses, LL: last-level data misses); under the kernel's cache "
                      "model for this machine: I1 32 KiB 8-way", text)

    @staticmethod
    def json_and_report(folder):
        with open(os.path.join(folder, "out", "flip_rates.json")) as f, \
                open(os.path.join(folder, "out", "flip_rates.md")) as g:
            return json.load(f), g.read()

    def test_counts_that_vary_between_identical_runs_are_refused(self):
        status, err, _ = self.sweep("report 0.010000\n", ["--repeat", "2"], valgrind=FAKE_VALGRIND,
                                    env={"VARY": "1"})
        self.assertEqual(status, 1, err)
        self.assertIn("its counts vary between two identical runs", err.splitlines()[-1])
        self.assertNotIn("Traceback", err)

    def test_the_estimate_counts_the_per_operation_benchmark(self):
        # Two benchmarks (some 2 s by the first estimate) are still to run after the last pass.
        costs = REPORTER + """
case "$1" in --benchmark_list_tests) echo fam/a/10; echo fam/b/10; exit;; esac
for a; do case $a in --benchmark_out=*) out=${a#*=};; esac; done
echo '{"context": {"num_cpus": 1}, "benchmarks": [
 {"name": "fam/a/10", "run_type": "iteration", "iterations": 5, "real_time": 2.0, "cpu_time": 1.5, "time_unit": "ns"},
 {"name": "fam/b/10", "run_type": "iteration", "iterations": 5, "real_time": 2.0, "cpu_time": 1.5, "time_unit": "us"}
]}' > "$out"
"""
        status, err, data = self.sweep("report 0.010000\n", ["--repeat", "2", "--min-ticks", "0"], flip_costs=costs)
        self.assertEqual(status, 0, err)
        last_pass = [line for line in err.splitlines() if "pass 2 done" in line][0]
        self.assertRegex(last_pass, r"about [2-9] s left")
        self.assertIn("flip_costs: 2 of 2 benchmarks (fam)", err)
        self.assertEqual(data["google_benchmark"]["context"], {"num_cpus": 1})
        self.assertEqual([b["cpu_time"] for b in data["google_benchmark"]["benchmarks"]], [1.5, 1.5])

    def test_the_readme_is_written_from_this_run_and_the_committed_ones(self):
        def prepare(folder):
            os.makedirs(os.path.join(folder, "results", "older"))
            with open(os.path.join(folder, "results", "older", "flip_rates.json"), "w") as f:
                json.dump(result(BASE), f)
            with open(os.path.join(folder, "README.md"), "w") as f:
                f.write("".join(f"{sections.begin_marker(n, summary.BY)}\n{sections.end_marker(n)}\n"
                                for n in summary.MARKERS))
            return ["--readme", os.path.join(folder, "README.md")]

        def inspect(folder):
            with open(os.path.join(folder, "README.md")) as f:
                return f.read()

        status, err, text = self.sweep("report 0.010000\n", ["--repeat", "2", "--min-ticks", "0"],
                                       out_name="results/this-machine", prepare=prepare, inspect=inspect)
        self.assertEqual(status, 0, err)
        self.assertIn("README.md", err.splitlines()[-1])
        self.assertIn("(`results/this-machine/`), Fake CPU 1 at 2.0 GHz (L1d 32 KiB) (`results/older/`).", text)
        self.assertIn("  - Fake CPU 1 at 2.0 GHz (L1d 32 KiB): array 30.0 ns (fastest", text)
        self.assertIn("- **N = 10**", text)

    def test_an_output_folder_gnuplot_could_not_quote(self):
        status, err, data = self.sweep("report 0.010000\n", ["--repeat", "2", "--min-ticks", "0"],
                                       out_name="it's \"here\" \\n", plot=True)
        self.assertEqual(status, 0, err)
        self.assertIn("flip_rates.png", err.splitlines()[-1])


if __name__ == "__main__":
    unittest.main()
