"""Tests of one run of a program and of the runner stopped by a signal, with small shell programs as fakes."""

import os
import signal
import sys
import tempfile
import textwrap
import time
import unittest

from runner.common import process
from runner.common.errors import Failure
from support import BIN, HERE, ended, interrupt, sh, wait_for_file


class Run(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.pid_file = os.path.join(self.dir.name, "pid")

    def test_how_it_ended(self):
        # GNU time starts the program: its exit 137 and a SIGKILL must not look alike.
        cases = [
            ("exit 0", 0, None, None),
            ("exit 3", 3, None, "exit status 3"),
            ("echo warming up >&2; echo no such file >&2; exit 2", 2, None, "exit status 2: no such file"),
            ("exit 137", 137, None, "exit status 137"),
            ("printf '%0300d' 0 >&2; exit 1", 1, None, "exit status 1: " + "0" * 200),
            ("kill -9 $$", None, 9, "killed by signal SIGKILL (9)"),
            ("echo dying >&2; kill -SEGV $$", None, 11, "killed by signal SIGSEGV (11): dying"),
        ]
        for script, returncode, number, described in cases:
            with self.subTest(script):
                f = sh(script)
                self.assertEqual((f.returncode, f.signal, process.describe_exit(f)), (returncode, number, described))

    def test_output_is_kept_and_bounded(self):
        f = sh("printf 'a\\nb\\n'; head -c 1000000 /dev/zero | tr '\\0' x >&2; echo >&2; echo last >&2; exit 1",
               stderr_limit=1000)
        self.assertEqual(f.stdout, b"a\nb\n")
        self.assertEqual(len(f.stderr), 1000)
        self.assertTrue(f.stderr.endswith(b"x\nlast\n"))
        self.assertEqual(process.describe_exit(f), "exit status 1: last")

    def test_stdout_limit(self):
        for size, limit, refused in [(4096, 4096, False), (4097, 4096, True), (10**9, 64 * 1024, True)]:
            with self.subTest(size=size, limit=limit):
                script = f"echo $$ > {self.pid_file}; head -c {size} /dev/zero"
                began = time.monotonic()
                if not refused:
                    self.assertEqual(len(sh(script, stdout_limit=limit).stdout), size)
                    continue
                with self.assertRaisesRegex(Failure, f"^head -c: wrote more than {limit} bytes on standard output"):
                    sh(script, stdout_limit=limit, where="head -c")
                self.assertLess(time.monotonic() - began, 2)  # refused at once, not at the time limit
                self.assertTrue(ended(int(wait_for_file(self.pid_file))))

    def test_endless_writer_is_stopped_at_once(self):
        began = time.monotonic()
        with self.assertRaisesRegex(Failure, "^yes: wrote more than 65536 bytes on standard output"):
            sh(f"echo $$ > {self.pid_file}; exec yes", time_limit=30, where="yes")
        self.assertLess(time.monotonic() - began, 2)
        self.assertTrue(ended(int(wait_for_file(self.pid_file))))

    def test_time_limit_bounds_the_wait_whatever_children_do(self):
        # The escaped child holds the pipes open; it writes its pid before the program hangs.
        escape = (f"setsid sh -c 'echo $$ > {self.pid_file}; exec sleep 20' & "
                  f"while [ ! -s {self.pid_file} ]; do sleep 0.01; done; ")
        cases = [
            ("a child in a session of its own", escape + "sleep 60"),
            ("a program that ignores SIGTERM", f"echo $$ > {self.pid_file}; trap '' TERM INT HUP; sleep 60"),
            ("a child in its group", f"sleep 60 & echo $! > {self.pid_file}; wait"),
        ]
        for name, script in cases:
            with self.subTest(name):
                if os.path.exists(self.pid_file):
                    os.unlink(self.pid_file)
                began = time.monotonic()
                with self.assertRaisesRegex(Failure, r"^fake: no report after 0.5 s, the time limit; stopped$"):
                    sh(script, time_limit=0.5, where="fake")
                self.assertLess(time.monotonic() - began, 2)
                self.assertTrue(ended(int(wait_for_file(self.pid_file))))

    def test_a_limit_past_what_one_wait_takes(self):
        for limit in (30 * 86400, 1e10, float("inf")):
            self.assertEqual(sh("exit 0", time_limit=limit).returncode, 0)

    def test_children_left_behind_end_with_the_run(self):
        # Neither keeps the run waiting, and neither outlives it, the one in a session of its own (which
        # left the group) and its own children included.
        for name, script in [
            ("a child in a session of its own", f"setsid sh -c 'sleep 20 & echo $$ $! > {self.pid_file}; wait' "
                                                f"& while [ ! -s {self.pid_file} ]; do sleep 0.01; done; echo report"),
            ("a child in its group", f"sleep 20 & echo $! > {self.pid_file}; echo report"),
        ]:
            with self.subTest(name):
                if os.path.exists(self.pid_file):
                    os.unlink(self.pid_file)
                began = time.monotonic()
                f = sh(script, time_limit=10)
                self.assertLess(time.monotonic() - began, 2)
                self.assertEqual((f.returncode, f.stdout), (0, b"report\n"))
                for pid in wait_for_file(self.pid_file).split():
                    self.assertTrue(ended(int(pid)), pid)

    def test_time_and_memory_are_the_programs_own(self):
        burn = ("import time\nb = bytearray(64 << 20)\n"
                "t = time.process_time()\nwhile time.process_time() - t < 0.2: pass")
        f = process.run([sys.executable, "-c", burn], time_limit=10)
        self.assertGreaterEqual(f.user_s + f.system_s, 0.2)
        self.assertGreater(f.max_rss_kib, 64 << 10)
        self.assertLess(sh("exit 0").max_rss_kib, 8 << 10)  # not the runner's own memory

    @unittest.skipUnless(os.path.isdir(BIN), f"no built programs in {BIN}")
    def test_the_programs_report_through_it(self):
        programs = sorted(p for p in os.listdir(BIN) if p.startswith("test_graph_"))
        self.assertTrue(programs)
        for program in programs:
            with self.subTest(program):
                f = process.run([os.path.join(BIN, program), "1000", "100000"], time_limit=30)
                self.assertEqual(process.describe_exit(f), None)
                self.assertRegex(f.stdout.decode(),
                                 r"\Astart: .*\nend: .*\n.* user time elapsed\n(\d+|inf) flips per second\n\Z")
                self.assertGreater(f.max_rss_kib, 1000)

    def test_cannot_run(self):
        for argv, reason in [(["/nonexistent/program"], "no such file"), (["no-such-program"], "no such file"),
                             (["/etc/passwd"], "not an executable file"), (["/tmp"], "not an executable file")]:
            with self.subTest(argv[0]):
                with self.assertRaisesRegex(Failure, f"^x: cannot run {argv[0]}: {reason}$"):
                    process.run(argv, time_limit=1, where="x")


class InParallel(unittest.TestCase):
    def test_jobs_run_together_and_come_back_in_order(self):
        # Each job waits for all three to have started: run one at a time, the first would hit its limit.
        with tempfile.TemporaryDirectory() as folder:
            wait = f"touch $0; for i in 0 1 2; do while [ ! -e {folder}/$i ]; do sleep 0.01; done; done; echo $0"
            jobs = [{"argv": ["sh", "-c", wait, os.path.join(folder, str(i))], "time_limit": 2} for i in range(3)]
            found = process.in_parallel([lambda job=job: process.run(**job) for job in jobs], workers=3)
        self.assertEqual([f.stdout for f in found], [f"{folder}/{i}\n".encode() for i in range(3)])

    def test_a_failure_ends_the_other_jobs(self):
        with tempfile.TemporaryDirectory() as folder:
            pid_file = os.path.join(folder, "pid")
            jobs = [{"argv": ["sh", "-c", f"echo $$ > {pid_file}; exec sleep 60"], "time_limit": 30},
                    {"argv": ["sh", "-c", f"while [ ! -s {pid_file} ]; do sleep 0.01; done; exec yes"],
                     "time_limit": 30, "where": "yes"}]
            jobs += [{"argv": ["sh", "-c", f"touch {folder}/started"], "time_limit": 1}]
            began = time.monotonic()
            with self.assertRaisesRegex(Failure, "^yes: wrote more than"):
                process.in_parallel([lambda job=job: process.run(**job) for job in jobs], workers=2)
            self.assertLess(time.monotonic() - began, 2)
            self.assertTrue(ended(int(wait_for_file(pid_file))))
            self.assertFalse(os.path.exists(os.path.join(folder, "started")))


DRIVER = """
import os, sys
sys.path.insert(0, {here!r})
from runner.common import cleanup, process
cleanup.install_signal_handlers()
work = sys.argv[1]
temporary = os.path.join(work, "usage.tmp")
open(temporary, "w").close()
cleanup.register_temporary(temporary)
process.run(["sh", "-c", "echo $$ > pid; trap '' INT TERM HUP; sleep 60"], time_limit=100, cwd=work)
"""


class Signals(unittest.TestCase):
    """The runner is a driver script in a process of its own, stopped by a signal while a run hangs."""

    def test_a_signal_ends_the_runs_and_removes_temporaries(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(number).name), tempfile.TemporaryDirectory() as work:
                driver = os.path.join(work, "driver.py")
                with open(driver, "w") as f:
                    f.write(textwrap.dedent(DRIVER.format(here=HERE)))
                interrupt(self, [driver, work], os.path.join(work, "pid"), number)
                self.assertEqual(sorted(os.listdir(work)), ["driver.py", "pid"])


if __name__ == "__main__":
    unittest.main()
