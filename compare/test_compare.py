"""Tests of the comparison runner's sweep against the real programs and fake ones.

The folder of the built programs comes from the environment (GRAPH_BENCH_BIN).
"""

import contextlib
import csv
import io
import json
import os
import re
import stat
import subprocess
import tempfile
import unittest
import unittest.mock

import compare
from runner import listing, measure, stats
from runner.errors import Failure

BIN = os.environ.get("GRAPH_BENCH_BIN", "build/bin")
MODULES = listing.modules(BIN)
TICK_RATE = os.sysconf("SC_CLK_TCK")
PROGRESS = re.compile(r"compare: (\d+ cells, |pass \d+ done, |counted \d+ of |flip_costs: \d+ of )")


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
print(json.dumps({{"build": {{"compiler": "fake 1", "type": "Release", "flags": "-O9"}}, "seed_edges": 10,
                  "default_flips": 1000, "modules": modules}}))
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

# A valgrind that runs the program and writes a cachegrind file of its own: Ir = 1000 + 5 M and so on,
# plus a random number when $VARY is set.
FAKE_VALGRIND = r"""
for a; do case $a in --cachegrind-out-file=*) out=${a#*=};; --*) ;; *) break;; esac; shift; done
"$@" || exit
M=$3
extra=0; [ -n "$VARY" ] && extra=$(od -An -N2 -tu2 /dev/urandom)
cat > "$out" <<END
desc: I1 cache:         32768 B, 64 B, 8-way associative
desc: D1 cache:         32768 B, 64 B, 8-way associative
desc: LL cache:         8388608 B, 64 B, 16-way associative
cmd: $*
events: Ir I1mr ILmr Dr D1mr DLmr Dw D1mw DLmw
summary: $((1000 + 5 * M + extra * 100)) 0 0 0 $((100 + M)) $((M / 4)) 0 $((M / 4)) 0
END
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
        status, err, data = self.sweep("report 0.010000\n", ["--repeat", "2", "--min-ticks", "0"],
                                       valgrind=FAKE_VALGRIND)
        self.assertEqual(status, 0, err)
        self.assertEqual(data["cells"][0]["counted"], {"instructions": 5.0, "d1_misses": 1.25, "ll_misses": 0.25})
        self.assertEqual(data["machine"]["cache_model"]["levels"]["LL"], {"bytes": 8388608, "line_bytes": 64,
                                                                          "ways": 16})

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
        from runner import readme
        from test_diff import BASE, result

        def prepare(folder):
            os.makedirs(os.path.join(folder, "results", "older"))
            with open(os.path.join(folder, "results", "older", "flip_rates.json"), "w") as f:
                json.dump(result(BASE), f)
            with open(os.path.join(folder, "README.md"), "w") as f:
                f.write(f"{readme.PICK[0]}\n{readme.PICK[1]}\n{readme.RESULTS[0]}\n{readme.RESULTS[1]}\n")
            return ["--readme", os.path.join(folder, "README.md")]

        def inspect(folder):
            with open(os.path.join(folder, "README.md")) as f:
                return f.read()

        status, err, text = self.sweep("report 0.010000\n", ["--repeat", "2", "--min-ticks", "0"],
                                       out_name="results/this-machine", prepare=prepare, inspect=inspect)
        self.assertEqual(status, 0, err)
        self.assertIn("README.md", err.splitlines()[-1])
        self.assertIn("(`results/this-machine/`), Fake CPU 1 (`results/older/`).", text)
        self.assertIn("  - Fake CPU 1: array 30.0 ns (fastest", text)
        self.assertIn("- **N = 10**", text)

    def test_an_output_folder_gnuplot_could_not_quote(self):
        status, err, data = self.sweep("report 0.010000\n", ["--repeat", "2", "--min-ticks", "0"],
                                       out_name="it's \"here\" \\n", plot=True)
        self.assertEqual(status, 0, err)
        self.assertIn("flip_rates.png", err.splitlines()[-1])


class Refusals(unittest.TestCase):
    """Bad options and bad programs: one line, the right status, and nothing in --out changed."""

    def check(self, argv, status, message, script=REPORTER + "report 0.030000\n", path=None, out=None,
              modules=None, flip_costs=None):
        with tempfile.TemporaryDirectory() as folder:
            fake_listing(folder, ["test_fake"], max_nodes=100)
            if modules is not None:
                write_program(folder, "graph_modules", modules)
            if flip_costs is not None:
                write_program(folder, "flip_costs", flip_costs)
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
                got, _, err = run_main(["--bin-dir", folder, "--nodes", "10", "--flips", "1000", "--repeat", "2",
                                        "--min-ticks", "0", "--out", out, "--time-limit", "1", "--no-count",
                                        *([] if flip_costs else ["--no-flip-costs"]), *argv])
            lines = err.splitlines()
            self.assertEqual(got, status, err)
            self.assertNotIn("Traceback", err)
            self.assertIn(message, lines[-1])
            self.assertTrue(lines[-1].startswith("compare: "), lines[-1])
            self.assertEqual([line for line in lines if not PROGRESS.match(line)], [lines[-1]], err)
            self.assertEqual(folder_state(out), before)

    def test_bad_options(self):
        cases = [
            (["--nodes", "abc"], "--nodes: 'abc' is not a count"),
            (["--nodes", "1000,,2000"], "--nodes: '' is not a count"),
            (["--nodes", "-4294966296"], "--nodes: '-4294966296' is not a count"),
            (["--nodes", "1"], "--nodes: 1 is outside 2 to 4294967295"),
            (["--nodes", "10,20,10"], "--nodes: 10 is given twice"),
            (["--programs", "test_fake,test_fake"], "--programs: test_fake is given twice"),
            (["--flips", "4294967296"], "--flips: 4294967296 is outside 1 to 4294967295"),
            (["--flips", "0"], "--flips: 0 is outside 1 to 4294967295"),
            (["--flips", "-1"], "--flips: '-1' is not a count"),
            (["--repeat", "1"], "--repeat: 1 is outside 2 to 4294967295"),
            (["--time-limit", "2200000"], "--time-limit: 2200000 is outside 1 to 1000000"),
            (["--jobs", "0"], "--jobs: 0 is outside 1 to 1024"),
            (["--cache-model", "big"], "argument --cache-model: invalid choice: 'big'"),
            (["--programs", "test_other"], "--programs: test_other is not among test_fake"),
            (["--bogus"], "unrecognized arguments: --bogus"),
        ]
        for argv, message in cases:
            with self.subTest(argv=argv):
                self.check(argv, 2, message)

    def test_check_options_runs_nothing(self):
        self.assertEqual(run_main(["--check-options", "--bin-dir", "/nonexistent", "--nodes", "1000"]), (0, "", ""))
        status, out, err = run_main(["--check-options", "--nodes", "5,5"])
        self.assertEqual((status, out, err), (2, "", "compare: --nodes: 5 is given twice\n"))
        status, _, err = run_main(["--check-options", "--readme", "/dev/zero"])
        self.assertEqual((status, err), (2, "compare: --readme: /dev/zero is not a regular file\n"))
        status, _, err = run_main(["--check-options", "--valgrind", "/nonexistent/valgrind"])
        self.assertEqual((status, err), (2, "compare: /nonexistent/valgrind: valgrind is needed for the counted "
                                            "figures (Debian package valgrind), or pass --no-count\n"))

    def test_a_full_standard_output(self):
        here = os.path.dirname(os.path.abspath(__file__))
        with open("/dev/full", "w") as full:
            proc = subprocess.run(["python3", os.path.join(here, "compare.py"), "--bin-dir", BIN, "--list-programs"],
                                  stdout=full, stderr=subprocess.PIPE, text=True)
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(proc.stderr, "compare: cannot write the report on standard output: No space left on device\n")

    def test_outputs_that_cannot_be_written(self):
        with tempfile.NamedTemporaryFile("w") as file:
            file.write("not a folder")
            file.flush()
            self.check([], 1, f"--out: {file.name} is not a folder", out=file.name)
        self.check([], 1, "--out: /dev/full is not a folder", out="/dev/full")
        self.check(["--readme", "/dev/zero"], 1, "--readme: /dev/zero is not a regular file")

    def test_a_node_count_no_program_takes(self):
        self.check(["--nodes", "1000"], 1, "no program can run any of --nodes 1000 within the memory cap of 4 GB "
                                           "(test_fake takes N up to 100)")

    def test_bad_programs(self):
        def lines(t0, t1, elapsed, rate):
            return (REPORTER + f'[ "$M" = 0 ] && {{ report 0.000000; exit; }}; echo "start: t0={t0} seconds"; '
                    f'echo "end: t1={t1} seconds"; echo "{elapsed} seconds user time elapsed"; '
                    f'echo "{rate} flips per second"\n')
        cases = [
            ("sleep 30\n", "test_fake 10 1000: no report after 1.02 s, the time limit; stopped"),
            (lines("0.00", "0.50", "0.500000", "0"),
             "test_fake 10 1000: its rate line '0' is not 1000 flips over 0.500000 s: it did not run what it was "
             "asked"),
            (lines("0.00", "0.00", "0.000000", "5000"), "its rate line '5000' is not 1000 flips over 0.000000 s"),
            (lines("0.10", "0.50", "0.500000", "2000"), "its elapsed time 0.500000 s is not t1 - t0 (0.50 - 0.10)"),
            (lines("0.00", "0.50", "0.503000", "1988"), "its elapsed time 0.503000 s is not a whole number of clock"),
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

    def test_a_bad_module_list_or_per_operation_benchmark(self):
        garbage_json = ('case "$1" in --benchmark_list_tests) echo f/1;; *) for a; do case $a in '
                        '--benchmark_out=*) echo "{" > "${a#*=}";; esac; done;; esac\n')
        cases = [
            ("modules", "echo '{\"build\": 3'\n", "cannot read the module list (not the JSON it prints"),
            ("modules", "exit 0\n", "cannot read the module list (not the JSON it prints"),
            ("modules", "kill -9 $$\n", "cannot read the module list (killed by signal SIGKILL (9))"),
            ("flip_costs", garbage_json, "flip_costs: its JSON output is not Google Benchmark's"),
            ("flip_costs", "exit 0\n", "flip_costs: lists no benchmarks"),
            ("flip_costs", "kill -9 $$\n", "flip_costs: killed by signal SIGKILL (9)"),
        ]
        for which, script, message in cases:
            with self.subTest(message=message):
                self.check(["--no-plot"], 1, message, **{which: script})

    def test_a_failing_plot(self):
        def broken_gnuplot(folder):
            bin_dir = os.path.join(folder, "path")
            os.mkdir(bin_dir)
            write_program(bin_dir, "gnuplot", "echo 'gnuplot: no terminal' >&2; exit 1\n")
            return bin_dir
        self.check([], 1, "gnuplot failed: gnuplot: no terminal", path=broken_gnuplot)


class Statistics(unittest.TestCase):
    def test_prediction_interval_for_a_second_sweep(self):
        # Pass values 9, 10, 11: s = 1, K = 3, t(0.975, 2) = 4.303; the half width t * sqrt(2) * se.
        alone = stats.interval(10.0, [9.0, 10.0, 11.0], None)
        self.assertAlmostEqual(alone["se"], (1 / 3) ** 0.5)
        self.assertAlmostEqual(alone["high"] - 10, 4.303 * (2 / 3) ** 0.5, places=3)
        self.assertAlmostEqual(10 - alone["low"], alone["high"] - 10)
        # The machine's level (10 % here) leaves se alone and widens the interval by z * sqrt(2) * 1.0.
        machine = stats.interval(10.0, [9.0, 10.0, 11.0], 0.1)
        self.assertAlmostEqual(machine["se"], alone["se"])
        self.assertAlmostEqual((machine["high"] - 10) ** 2, (alone["high"] - 10) ** 2 + (1.95996 * 2 ** 0.5) ** 2,
                               places=3)
        self.assertIsNone(stats.interval(5.0, [5.0], 0.1)["low"])
        for df, t in ((5, 2.571), (30, 2.042), (40, 2.021), (60, 2.000)):
            self.assertAlmostEqual(stats.t_quantile(df), t, delta=0.003)

    def test_the_machine_spread_is_over_passes_common_to_the_cells(self):
        # Every cell 10 % slow in pass 2 and 10 % fast in pass 3: factors 1.0, 1.1, 0.9.
        values = {"a": {1: 10.0, 2: 11.0, 3: 9.0}, "b": {1: 100.0, 2: 110.0, 3: 90.0}}
        self.assertAlmostEqual(stats.machine_spread(values, {"a": 10.0, "b": 100.0}), 0.1)
        self.assertIsNone(stats.machine_spread({"a": {1: 1.0, 2: 2.0}}, {"a": 1.5}))

    def test_each_pass_less_its_own_setup_run(self):
        runs = [{"pass": 1, "s": 3.0}, {"pass": 1, "s": 5.0}, {"pass": 2, "s": 6.0}]
        setups = [{"pass": 1, "s": 1.0}, {"pass": 2, "s": 2.0}]
        self.assertEqual(stats.per_pass(runs, setups, 10**9, lambda r: r["s"]), {1: 3.0, 2: 4.0})

    def test_a_report_is_read_with_its_checks(self):
        good = (b"start: t0=0.01 seconds\nend: t1=0.21 seconds\n0.200000 seconds user time elapsed\n"
                b"5000 flips per second\n")
        self.assertEqual(measure.read_report("x", good, 1000, 100), 20)
        with self.assertRaises(Failure):
            measure.read_report("x", good, 2000, 100)


if __name__ == "__main__":
    unittest.main()
