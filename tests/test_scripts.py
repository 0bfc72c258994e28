"""The scripts as a user runs them, with cmake and the runner replaced by
fakes that log how they were called, so no build or sweep is made."""
import os
import pathlib
import subprocess
import tempfile
import unittest

REPO = pathlib.Path(__file__).resolve().parent.parent

# Logs "<folder it ran in>|<arguments>" and, as the runner, refuses an option
# named --bad the way the real one does.
FAKE = """#!/bin/sh
echo "$(basename "$0") $PWD|$*" >> "$FAKE_LOG"
case " $* " in *" --check-options "*"--bad "*) echo "compare.py: --bad: no such option" >&2; exit 2;; esac
"""


class Scripts(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        root = pathlib.Path(self.tmp.name)
        fakes = root / "fakes"
        fakes.mkdir()
        for name in ("cmake", "python3", "ctest", "clang++"):
            (fakes / name).write_text(FAKE)
            (fakes / name).chmod(0o755)
        self.log = root / "log"
        self.caller = root / "elsewhere"
        self.caller.mkdir()
        self.env = dict(os.environ, PATH=f"{fakes}:{os.environ['PATH']}", FAKE_LOG=str(self.log))

    def run_script(self, *argv):
        r = subprocess.run([str(REPO / "scripts" / argv[0]), *argv[1:]], cwd=self.caller, env=self.env,
                           capture_output=True, text=True, timeout=60)
        calls = self.log.read_text().splitlines() if self.log.exists() else []
        return r, calls

    def test_bench_takes_paths_against_the_callers_folder(self):
        r, calls = self.run_script("bench.sh", "--out", "results", "--no-plot")
        self.assertEqual(r.returncode, 0, r.stderr)
        first, configure, build, listing, sweep = calls
        self.assertEqual(first, f"python3 {self.caller}|{REPO}/compare/compare.py --check-options --bin-dir "
                                f"{REPO}/build-bench/bin --out {REPO}/build-bench/results --out results --no-plot")
        self.assertEqual(sweep, f"python3 {self.caller}|{REPO}/compare/compare.py --bin-dir {REPO}/build-bench/bin "
                                f"--out {REPO}/build-bench/results --out results --no-plot")
        self.assertTrue(configure.startswith(f"cmake {self.caller}|-S {REPO} -B {REPO}/build-bench "), configure)
        self.assertTrue(build.startswith(f"cmake {self.caller}|--build {REPO}/build-bench "), build)
        self.assertIn("--list-programs", listing)

    def test_bench_sets_every_flag_the_measured_build_relies_on(self):
        # Whatever the cache holds (an -O0 -g left there by hand), these win.
        _, calls = self.run_script("bench.sh")
        configure = calls[1].split("|", 1)[1]
        for flag in ("-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_CXX_FLAGS= ", "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG ",
                     "-DCMAKE_EXE_LINKER_FLAGS= ", "-DCMAKE_EXE_LINKER_FLAGS_RELEASE= ", "-DGRAPH_BENCH_SANITIZE=OFF"):
            self.assertIn(flag, configure + " ")

    def test_bench_refuses_a_bad_option_before_building(self):
        r, calls = self.run_script("bench.sh", "--bad")
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr, "compare.py: --bad: no such option\n")
        self.assertEqual(len(calls), 1, calls)  # the check alone: no cmake, no program, no sweep

    def test_test_refuses_arguments(self):
        r, calls = self.run_script("test.sh", "-R", "Module")
        self.assertEqual(r.returncode, 2)
        self.assertRegex(r.stderr, r"^usage: scripts/test.sh [^\n]*\n$")
        self.assertEqual(calls, [])

    def test_test_configures_release_whatever_the_cache_holds(self):
        r, calls = self.run_script("test.sh")
        self.assertEqual(r.returncode, 0, r.stderr)
        configures = [c for c in calls if c.startswith("cmake") and " -S " in c.replace("|", " ")]
        self.assertEqual(len(configures), 3, calls)
        for c in configures:
            self.assertIn("-DCMAKE_BUILD_TYPE=Release", c)
        self.assertIn("-DGRAPH_BENCH_SANITIZE=ON", configures[1])
        # Where clang is (here a fake one on the PATH): the fuzz target's build, and its run last.
        for flag in ("-B build-fuzz ", "-DCMAKE_CXX_COMPILER=clang++ ", "-DGRAPH_BENCH_FUZZ=ON"):
            self.assertIn(flag, configures[2] + " ")
        self.assertEqual(calls[-1], f"ctest {REPO}|--test-dir build-fuzz --output-on-failure")

    def test_deps_names_an_unknown_purpose(self):
        r, _ = self.run_script("deps.sh", "build", "benchmark")
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr, "deps.sh: unknown purpose 'benchmark' (known: bench build test)\n")


if __name__ == "__main__":
    unittest.main()
