"""Tests of the comparison runner against the real programs and fake ones.

The folder of the built programs comes from the environment (GRAPH_BENCH_BIN).
"""

import contextlib
import csv
import io
import json
import os
import stat
import subprocess
import tempfile
import unittest
import unittest.mock

import compare

BIN = os.environ.get("GRAPH_BENCH_BIN", "build/bin")
MODULES = compare.modules(BIN)


def write_program(folder, name, script, shell="/bin/sh"):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(f"#!{shell}\n" + script)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def fake_listing(folder, programs, max_nodes=4294967295):
    """A graph_modules that lists the given programs, each allocating N^2 bytes."""
    modules = [{"module": p, "program": p, "label": p.replace("test_", ""), "default_nodes": 10,
                "max_nodes": max_nodes} for p in programs]
    write_program(folder, "graph_modules", f"""
import json, sys
modules = {modules!r}
for m in modules:
    m["bytes"] = {{n: int(n) ** 2 for n in sys.argv[1:]}}
print(json.dumps({{"build": {{"compiler": "fake 1", "type": "Release", "flags": "-O9"}}, "modules": modules}}))
""", shell="/usr/bin/env python3")


# A fake program's report of a given elapsed time: its rate is what M flips
# over that time give, as the real programs print it.
REPORTER = r"""
report() {  # elapsed (6 decimals)
    echo "start: t0=0.00 seconds"
    echo "end: t1=$(printf %.2f "$1") seconds"
    echo "$1 seconds user time elapsed"
    if [ "$M" = 0 ]; then echo "0 flips per second"
    elif [ "$1" = 0.000000 ]; then echo "inf flips per second"
    else awk -v m="$M" -v e="$1" 'BEGIN { printf "%.0f flips per second\n", m / e }'; fi
}
N=$1; M=$2
"""


def run_main(argv):
    """compare.main with its output captured: (status, stdout, stderr)."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        status = compare.main(argv)
    return status, out.getvalue(), err.getvalue()


def folder_state(path):
    """What a folder holds, or what kind of file it is, to show that nothing in it changed."""
    if not os.path.isdir(path):
        st = os.stat(path)
        return (stat.S_IFMT(st.st_mode), st.st_size, st.st_mtime_ns)
    state = {}
    for name in sorted(os.listdir(path)):
        with open(os.path.join(path, name), "rb") as f:
            state[name] = f.read()
    return state


class RealPrograms(unittest.TestCase):
    def test_each_report_is_parsed(self):
        for m in MODULES:
            run = compare.run_once(os.path.join(BIN, m["program"]), 100, 20000, 60)
            self.assertGreaterEqual(run["loop_ticks"], 0, m["program"])
            self.assertLess(1000, run["max_rss_kib"], m["program"])  # KiB: the program's own, not the runner's
            self.assertLess(run["max_rss_kib"], 60000, m["program"])
            self.assertEqual(compare.run_once(os.path.join(BIN, m["program"]), 100, 0, 60)["loop_ticks"], 0)

    def test_sweep_writes_report_runs_and_plot(self):
        with tempfile.TemporaryDirectory() as out:
            status, table, progress = run_main(["--bin-dir", BIN, "--nodes", "2000,70000", "--flips", "200000",
                                                "--repeat", "2", "--min-ticks", "0", "--out", out,
                                                "--no-flip-costs", "--memory-cap", "3"])
            self.assertEqual(status, 0, progress)
            self.assertIn("compare: pass 2 done", progress)
            # A program stops at its node limit; the byte array's 70000 nodes (2.45 GB) fit the cap.
            cells = [(m["program"], n) for m in MODULES for n in (2000, 70000) if n <= m["max_nodes"]]
            with open(os.path.join(out, "flip_rates.csv")) as f:
                runs = list(csv.DictReader(f))
            flips = [r for r in runs if r["kind"] == "flips"]
            self.assertEqual(len(flips), 2 * len(cells))
            self.assertEqual({r["program"] for r in flips if r["nodes"] == "70000"},
                             {p for p, n in cells if n == 70000})
            self.assertEqual(len([r for r in runs if r["kind"] == "setup"]), 2 * len(cells))
            self.assertEqual(len([r for r in runs if r["kind"] == "baseline"]), 2 * len(MODULES))
            self.assertEqual(len([r for r in runs if r["kind"] == "reference"]), 2)
            rows = [l for l in table.splitlines() if l.startswith(f"| {MODULES[0]['label']} |")]
            self.assertEqual(len(rows), 2, table)
            self.assertTrue(rows[0].startswith(f"| {MODULES[0]['label']} | 2000 | 2 | "), rows[0])
            with open(os.path.join(out, "flip_rates.json")) as f:
                data = json.load(f)
            self.assertEqual(len(data["cells"]), len(cells))
            self.assertEqual(data["machine"]["clock_ticks_per_second"], os.sysconf("SC_CLK_TCK"))
            with open(os.path.join(out, "flip_rates.png"), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
            with open(os.path.join(out, "flip_rates.md")) as f:
                self.assertEqual(f.read(), table)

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


class Pooling(unittest.TestCase):
    def sweep(self, script, extra=()):
        with tempfile.TemporaryDirectory() as folder:
            fake_listing(folder, ["test_fake"])
            write_program(folder, "test_fake", REPORTER + script)
            out = os.path.join(folder, "out")
            status, _, err = run_main(["--bin-dir", folder, "--nodes", "10", "--flips", "1000", "--out", out,
                                       "--no-plot", "--no-flip-costs", *extra])
            self.assertEqual(status, 0, err)
            with open(os.path.join(out, "flip_rates.json")) as f:
                return json.load(f)["cells"][0]

    def test_runs_until_the_tick_floor_and_pools_them(self):
        cell = self.sweep('[ "$M" = 1000 ] && report 0.030000 || report 0.000000\n')
        self.assertEqual(cell["runs"], 67)  # 67 x 3 ticks: the first sum past 200
        self.assertEqual(cell["ticks"], 201)
        self.assertEqual(cell["flips_per_second"], 67 * 1000 / 2.01)
        self.assertAlmostEqual(cell["clock_error"], 1 / 201)

    def test_a_zero_tick_run_counts_in_the_pool(self):
        # Every other run of the cell reads 0 ticks, the others 8.
        cell = self.sweep('''
if [ "$M" = 1000 ]; then
    n=$(cat "$0.count" 2>/dev/null || echo 0); echo $((n + 1)) > "$0.count"
    [ $((n % 2)) = 0 ] && report 0.000000 || report 0.080000
else report 0.000000; fi
''')
        self.assertEqual(cell["runs"], 50)
        self.assertEqual(cell["ticks"], 200)
        self.assertEqual(cell["flips_per_second"], 50 * 1000 / 2.0)
        self.assertLessEqual(cell["ns_low"], cell["ns_per_flip"])
        self.assertLessEqual(cell["ns_per_flip"], cell["ns_high"])

    def test_a_cell_that_never_ticks_stops_at_its_cap_with_a_bound(self):
        cell = self.sweep("report 0.000000\n", ["--max-runs", "8"])
        self.assertEqual((cell["runs"], cell["ticks"], cell["flips_per_second"]), (8, 0, None))
        self.assertEqual(cell["flips_per_second_at_least"], 8 * 1000 * os.sysconf("SC_CLK_TCK"))
        self.assertTrue(cell["capped"])


class Refusals(unittest.TestCase):
    """Bad options and bad programs: one line, the right status, and nothing in --out changed."""

    def check(self, argv, status, message, script=REPORTER + "report 0.030000\n", path=None, out=None):
        with tempfile.TemporaryDirectory() as folder:
            fake_listing(folder, ["test_fake"], max_nodes=100)
            write_program(folder, "test_fake", script)
            if out is None:
                out = os.path.join(folder, "out")
                os.mkdir(out)
                with open(os.path.join(out, "flip_rates.md"), "w") as f:
                    f.write("an earlier result\n")
            before = folder_state(out)
            env = dict(os.environ)
            if path:
                env["PATH"] = path(folder) + os.pathsep + env["PATH"]
            with unittest.mock.patch.dict(os.environ, env):
                got, _, err = run_main(["--bin-dir", folder, "--nodes", "10", "--flips", "1000", "--repeat", "1",
                                        "--min-ticks", "0", "--out", out, "--no-flip-costs", "--time-limit", "1",
                                        *argv])
            lines = err.splitlines()
            self.assertEqual(got, status, err)
            self.assertNotIn("Traceback", err)
            self.assertIn(message, lines[-1])
            self.assertTrue(lines[-1].startswith("compare: "), lines[-1])
            self.assertEqual([l for l in lines if not l.startswith("compare: pass ")], [lines[-1]], err)
            self.assertEqual(folder_state(out), before)

    def test_bad_options(self):
        cases = [
            (["--nodes", "abc"], "--nodes: 'abc' is not a count"),
            (["--nodes", "1000,,2000"], "--nodes: '' is not a count"),
            (["--nodes", "-4294966296"], "--nodes: '-4294966296' is not a count"),
            (["--nodes", "1"], "--nodes: 1 is outside 2 to 4294967295"),
            (["--flips", "4294967296"], "--flips: 4294967296 is outside 0 to 4294967295"),
            (["--flips", "-1"], "--flips: '-1' is not a count"),
            (["--repeat", "0"], "--repeat: 0 is outside 1 to 4294967295"),
            (["--programs", "test_other"], "--programs: test_other is not among test_fake"),
            (["--bogus"], "unrecognized arguments: --bogus"),
        ]
        for argv, message in cases:
            with self.subTest(argv=argv):
                self.check(argv, 2, message)

    def test_outputs_that_cannot_be_written(self):
        with tempfile.NamedTemporaryFile("w") as file:
            file.write("not a folder")
            file.flush()
            self.check([], 1, f"--out: {file.name} is not a folder", out=file.name)
        self.check([], 1, "--out: /dev/full is not a folder", out="/dev/full")

    def test_a_node_count_no_program_takes(self):
        self.check(["--nodes", "1000"], 1, "no program can run any of --nodes 1000 within the memory cap of 4 GB "
                                           "(test_fake takes N up to 100)")

    def test_bad_programs(self):
        cases = [
            ("sleep 30\n", "no report after 1 s, the time limit for 0 flips; stopped"),
            (REPORTER + '[ "$M" = 0 ] && { report 0.000000; exit; }; echo "start: t0=0.00 seconds"; '
                        'echo "end: t1=0.50 seconds"; echo "0.500000 seconds user time elapsed"; '
                        'echo "0 flips per second"\n',
             "test_fake 10 1000: its rate line '0' is not 1000 flips over 0.500000 s: it did not run what it was asked"),
            ("printf 'start: t0=\\377\\n'\n", "its report is not UTF-8 text"),
            ("kill -9 $$\n", "killed by signal SIGKILL (9)"),
            ("echo 'out of luck' >&2; exit 3\n", "exit status 3: out of luck"),
            (REPORTER + "report 0.200000 | sed 's/^[0-9]* flips/fast flips/'\n",
             "no well-formed report (rate line 'fast flips per second')"),
            (REPORTER + "report 0.200000 | head -3\n",
             "no well-formed report (rate line '0.200000 seconds user time elapsed')"),
        ]
        for script, message in cases:
            with self.subTest(message=message):
                self.check([], 1, message, script=script)

    def test_a_failing_plot(self):
        def broken_gnuplot(folder):
            bin_dir = os.path.join(folder, "path")
            os.mkdir(bin_dir)
            write_program(bin_dir, "gnuplot", "cat >/dev/null; echo 'gnuplot: no terminal' >&2; exit 1\n")
            return bin_dir
        self.check([], 1, "gnuplot failed: gnuplot: no terminal", path=broken_gnuplot)


class Outputs(unittest.TestCase):
    def test_readme_section_is_replaced(self):
        text = f"# A\nintro\n{compare.README_BEGIN}\nold table\n{compare.README_END}\nafter\n"
        self.assertEqual(compare.readme_with(text, "new table\n"),
                         f"# A\nintro\n{compare.README_BEGIN}\nnew table\n\n{compare.README_END}\nafter\n")
        with self.assertRaises(compare.Failure):
            compare.readme_with("no markers", "x")

    def test_a_file_that_cannot_be_written_leaves_the_others_in_place(self):
        with tempfile.TemporaryDirectory() as out:
            with open(os.path.join(out, "a.md"), "w") as f:
                f.write("old")
            real_open = open

            def full_disk(path, *args, **kwargs):
                if os.path.basename(path) == "b.csv":
                    raise OSError(28, "No space left on device")
                return real_open(path, *args, **kwargs)

            with unittest.mock.patch("builtins.open", full_disk):
                with self.assertRaises(compare.Failure) as caught:
                    compare.write_outputs(out, {"a.md": "new", "b.csv": "new"})
            self.assertIn("b.csv: No space left on device", str(caught.exception))
            self.assertEqual(sorted(os.listdir(out)), ["a.md"])
            with open(os.path.join(out, "a.md")) as f:
                self.assertEqual(f.read(), "old")

    def test_per_operation_table(self):
        costs = {("draw", 1000): 61.2, ("graph_hash/flip", 1000): 2252.0, ("graph_hash/flip", 5000): 1469.4}
        self.assertEqual(compare.flip_costs_table(costs), [
            "| operation | N = 1000 | N = 5000 |", "|---|---:|---:|",
            "| draw | 61 | – |", "| graph_hash/flip | 2,252 | 1,469 |"])


if __name__ == "__main__":
    unittest.main()
