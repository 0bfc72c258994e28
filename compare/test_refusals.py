"""Bad options and bad programs: one line, the right status, and nothing in --out changed."""

import os
import subprocess
import tempfile
import unittest
import unittest.mock

from support import BIN, PROGRESS, REPORTER, fake_listing, folder_state, run_main, write_program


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
        self.check(["--nodes", "1000"], 1, "no program can run any of --nodes 1000 within the memory cap of 4 GiB "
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
            ("modules", "kill -9 $$\n", "cannot read the module list: killed by signal SIGKILL (9)"),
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
        self.check([], 1, "gnuplot: exit status 1: gnuplot: no terminal", path=broken_gnuplot)


if __name__ == "__main__":
    unittest.main()
