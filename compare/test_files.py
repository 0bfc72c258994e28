"""Tests of what the runner writes: its standard streams closed or full, results on a full disk, a broken
plot, a signal while publishing.  A full disk is a 40 KiB tmpfs (mounting needs root, as in CI)."""

import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from runner.common import cleanup, files, gnuplot
from runner.common.errors import Failure
from support import HERE, interrupt

# A plot of noise: its PNG is some 240 KB, far more than a small disk holds.
PLOT = """set terminal pngcairo size 1100,1000
set output 'flip_rates.png'
set samples 5000
plot sin(x) * rand(0), cos(3 * x) * rand(0)
"""


def state(path):
    """Every file under path with its bytes, to show that nothing in it changed."""
    found = {}
    for folder, _, names in os.walk(path):
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                found[os.path.relpath(os.path.join(folder, name), path)] = f.read()
    return found


@contextlib.contextmanager
def small_disk(test, size="40k"):
    folder = tempfile.mkdtemp()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", folder],
                      capture_output=True).returncode != 0:
        os.rmdir(folder)
        test.skipTest("cannot mount a tmpfs (needs root)")
    try:
        yield folder
    finally:
        subprocess.run(["umount", folder], check=True)
        os.rmdir(folder)


def draw_plot(aside):
    gnuplot.run(aside, PLOT, time_limit=30)
    return ["flip_rates.png"]


class Temporaries(unittest.TestCase):
    """A fixture folder with earlier results and a README; every test ends with no temporary registered."""

    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        self.addCleanup(self.assertEqual, cleanup._temporaries, {})
        self.addCleanup(cleanup.remove_temporaries)
        self.addCleanup(files._made.clear)
        self.out = os.path.join(self.dir, "results")
        os.mkdir(self.out)
        for name, text in [("flip_rates.md", "old report\n"), ("flip_rates.png", "old plot\n"), ("notes", "mine\n")]:
            with open(os.path.join(self.out, name), "w") as f:
                f.write(text)
        self.readme = os.path.join(self.dir, "README.md")
        with open(self.readme, "w") as f:
            f.write("old readme\n")
        os.chmod(self.readme, 0o640)


class Publish(Temporaries):
    def test_all_results_replace_the_earlier_ones_together(self):
        files.publish(self.out, {"flip_rates.md": "new report\n", "flip_rates.csv": b"a,b\n"}, draw=draw_plot,
                      readme=(self.readme, "new readme\n"))
        now = state(self.out)
        self.assertEqual(sorted(now), ["flip_rates.csv", "flip_rates.md", "flip_rates.png", "notes"])
        self.assertEqual((now["flip_rates.md"], now["flip_rates.csv"], now["notes"]),
                         (b"new report\n", b"a,b\n", b"mine\n"))
        files.check_png(os.path.join(self.out, "flip_rates.png"))
        self.assertEqual(state(self.dir)["README.md"], b"new readme\n")
        self.assertEqual(os.stat(self.readme).st_mode & 0o777, 0o640)
        self.assertEqual(sorted(os.listdir(self.dir)), ["README.md", "results"])

    def test_a_readme_link_keeps_pointing_at_the_new_text(self):
        link = os.path.join(self.out, "README-link.md")
        os.symlink(self.readme, link)
        files.publish(self.out, {"flip_rates.md": "new\n"}, readme=(link, "new readme\n"))
        self.assertTrue(os.path.islink(link))
        self.assertEqual(state(self.dir)["README.md"], b"new readme\n")

    def test_a_failure_leaves_the_results_and_readme_as_they_were(self):
        def draws_nothing(aside):
            return ["flip_rates.png"]

        def fails_to_write(aside):
            with open(os.path.join(aside, "missing", "0.dat"), "w") as f:
                f.write("1 2\n")

        def plot_error(aside):
            gnuplot.run(aside, "plot nonsense_function(x)\n")

        cases = [
            ("gnuplot fails", {}, plot_error, r"^gnuplot: exit status 1: .*undefined function"),
            ("no plot made", {}, draws_nothing, r"^the plot made no .*/flip_rates.png$"),
            ("a data file cannot be written", {}, fails_to_write,
             r"^cannot draw the plot in .*: No such file or directory$"),
            ("a result is a folder", {"flip_rates.csv": "x\n"}, None,
             r"^cannot replace .*/flip_rates.csv: it is a folder$"),
        ]
        os.mkdir(os.path.join(self.out, "flip_rates.csv"))
        before = state(self.dir)
        for name, results, draw, message in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(Failure, message):
                    files.publish(self.out, {"flip_rates.md": "new\n", **results}, draw=draw,
                                  readme=(self.readme, "new\n"))
                self.assertEqual(state(self.dir), before)
                self.assertEqual(sorted(os.listdir(self.dir)), ["README.md", "results"])
                self.assertEqual(sorted(os.listdir(self.out)),
                                 ["flip_rates.csv", "flip_rates.md", "flip_rates.png", "notes"])

    def test_a_full_disk_fails_the_write_or_the_plot(self):
        cases = [
            ("a result too large", {"flip_rates.csv": b"x" * 100000}, None,
             r"^cannot write .*/flip_rates.csv: No space left on device$"),
            ("the plot cut short", {}, draw_plot, r"^.*/flip_rates.png is not a complete PNG: it ends before"),
        ]
        for name, results, draw, message in cases:
            with self.subTest(name), small_disk(self) as disk:
                out = os.path.join(disk, "results")
                shutil.copytree(self.out, out)
                readme = os.path.join(disk, "README.md")
                shutil.copy(self.readme, readme)
                before = state(disk)
                with self.assertRaisesRegex(Failure, message):
                    files.publish(out, {"flip_rates.md": "new\n", **results}, draw=draw, readme=(readme, "new\n"))
                self.assertEqual(state(disk), before)
                self.assertEqual(sorted(os.listdir(disk)), ["README.md", "results"])


class CheckPng(unittest.TestCase):
    def test_only_a_whole_png_passes(self):
        with tempfile.TemporaryDirectory() as folder:
            draw_plot(folder)
            with open(os.path.join(folder, "flip_rates.png"), "rb") as f:
                whole = f.read()
            middle = len(whole) // 2
            cases = [
                ("whole", whole, None),
                ("cut at 4096 bytes", whole[:4096], "it ends before its IEND chunk"),
                ("without its IEND chunk", whole[:-12], "it ends before its IEND chunk"),
                ("a byte changed", whole[:middle] + bytes([whole[middle] ^ 1]) + whole[middle + 1:],
                 "its IDAT chunk has a wrong CRC"),
                ("bytes after IEND", whole + b"\0", "bytes after its IEND chunk"),
                ("text", b"set terminal png\n", "no PNG signature"),
                ("empty", b"", "no PNG signature"),
            ]
            path = os.path.join(folder, "x.png")
            for name, data, problem in cases:
                with self.subTest(name):
                    with open(path, "wb") as f:
                        f.write(data)
                    if problem is None:
                        files.check_png(path)
                        continue
                    with self.assertRaisesRegex(Failure, f"^plot is not a complete PNG: {problem}$"):
                        files.check_png(path, shown="plot")


class Checks(Temporaries):
    def test_out_is_a_folder_that_takes_files(self):
        with open(os.path.join(self.dir, "file"), "w"):
            pass
        files.check_out(self.out)
        self.assertEqual(sorted(os.listdir(self.out)), ["flip_rates.md", "flip_rates.png", "notes"])
        for path, message in [(os.path.join(self.dir, "file"), "is not a folder"),
                              (os.path.join(self.dir, "file", "results"), "cannot write in .*: Not a directory")]:
            with self.subTest(path):
                with self.assertRaisesRegex(Failure, f"^--out: .*{message}$"):
                    files.check_out(path)

    def test_a_new_out_tree_is_removed_unless_results_fill_it(self):
        new = os.path.join(self.dir, "a", "b", "results")
        files.check_out(new)
        self.assertTrue(os.path.isdir(new))
        cleanup.remove_temporaries()  # what a failed run does at exit
        self.assertEqual(sorted(os.listdir(self.dir)), ["README.md", "results"])
        files.check_out(new)
        files.publish(new, {"flip_rates.md": "new\n"})
        cleanup.remove_temporaries()
        self.assertEqual(state(new), {"flip_rates.md": b"new\n"})

    def test_a_full_out_is_refused_before_the_runs(self):
        with small_disk(self, "4k") as disk:
            with open(os.path.join(disk, "filler"), "wb") as f:
                f.write(b"." * 4096)
            with self.assertRaisesRegex(Failure, "^--out: cannot write .*: No space left on device$"):
                files.check_out(disk)
            self.assertEqual(os.listdir(disk), ["filler"])

    def test_readme_is_a_regular_file(self):
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)
        files.check_readme(self.readme)
        for path, message in [("/dev/zero", "is not a regular file"), (fifo, "is not a regular file"),
                              (self.dir, "is not a regular file"),
                              (os.path.join(self.dir, "missing"), ": No such file or directory")]:
            with self.subTest(path):
                with self.assertRaisesRegex(Failure, f"^--readme: {path}.*{message}$"):
                    files.check_readme(path)


STREAMS = """
import sys
sys.path.insert(0, {here!r})
from runner.common import cleanup, files, process
from runner.common.errors import Failure
for n in range(3):
    files.log(f"compare: pass {{n}} done")
    f = process.run(["sh", "-c", "echo report"], time_limit=5)
    if (f.stdout, f.stderr) != (b"report\\n", b"") or not f.max_rss_kib:  # the runs go on as ever
        sys.exit(3)
try:
    files.write_stdout("the report\\n")
except Failure as e:
    files.log(f"compare: {{e}}")
    sys.exit(1)
"""


class Streams(unittest.TestCase):
    """A driver script logs progress between runs and then writes its report, its streams redirected."""

    def test_closed_or_full_streams(self):
        progress = "".join(f"compare: pass {n} done\n" for n in range(3))
        cases = [
            ("", 0, "the report\n", progress),
            ("2>/dev/full", 0, "the report\n", None),
            ("2>&-", 0, "the report\n", None),
            ("<&- 2>&-", 0, "the report\n", None),
            (">/dev/full", 1, None, progress + "compare: cannot write the report on standard output: "
                                              "No space left on device\n"),
            (">&-", 1, None, progress + "compare: cannot write the report: standard output is closed\n"),
            (">/dev/full 2>&-", 1, None, None),
        ]
        with tempfile.TemporaryDirectory() as folder:
            driver = os.path.join(folder, "driver.py")
            with open(driver, "w") as f:
                f.write(STREAMS.format(here=HERE))
            for redirections, status, out, err in cases:
                with self.subTest(redirections or "none"):
                    ran = subprocess.run(["sh", "-c", f'exec "$0" "$1" {redirections}', sys.executable, driver],
                                         capture_output=True, text=True, timeout=10)
                    self.assertEqual(ran.returncode, status, ran.stderr)
                    self.assertEqual(ran.stdout, out or "")
                    self.assertEqual(ran.stderr, err or "")
            read, write = os.pipe()
            os.close(read)
            with os.fdopen(write, "w") as closed_pipe:
                ran = subprocess.run([sys.executable, driver], stdout=closed_pipe, stderr=subprocess.PIPE, text=True,
                                     timeout=10)
            self.assertEqual((ran.returncode, ran.stderr.splitlines()[-1]),
                             (1, "compare: cannot write the report on standard output: Broken pipe"))


PUBLISHER = """
import os, sys
sys.path.insert(0, {here!r})
from runner.common import cleanup, files, process
cleanup.install_signal_handlers()
out = sys.argv[1]
files.check_out(out)

def draw(aside):  # a gnuplot that hangs halfway through its PNG
    process.run(["sh", "-c", "echo $$ > " + os.path.join(sys.argv[2], "pid") + "; echo half > flip_rates.png; "
                 "trap '' INT TERM HUP; sleep 60"], time_limit=100, cwd=aside)
    return ["flip_rates.png"]

files.publish(out, {{"flip_rates.md": "new\\n"}}, draw=draw, readme=(sys.argv[3], "new readme\\n"))
"""


class Signals(Temporaries):
    def test_a_signal_while_drawing_leaves_out_as_it_was(self):
        driver = os.path.join(self.dir, "driver.py")
        with open(driver, "w") as f:
            f.write(PUBLISHER.format(here=HERE))
        before = state(self.dir)
        for number, out in [(signal.SIGTERM, self.out), (signal.SIGINT, os.path.join(self.dir, "new", "results"))]:
            with self.subTest(signal.Signals(number).name, out=out):
                with tempfile.TemporaryDirectory() as work:
                    interrupt(self, [driver, out, work, self.readme], os.path.join(work, "pid"), number)
                self.assertEqual(state(self.dir), before)
                self.assertEqual(sorted(os.listdir(self.dir)), ["README.md", "driver.py", "results"])

    def test_a_signal_while_moving_waits_until_all_are_in(self):
        driver = os.path.join(self.dir, "driver.py")
        with open(driver, "w") as f:
            f.write(MOVER.format(here=HERE))
        runner = subprocess.run([sys.executable, driver, self.out, self.readme], capture_output=True, text=True,
                                timeout=10)
        self.assertEqual((runner.returncode, runner.stderr),
                         (128 + signal.SIGTERM, "compare: stopped by SIGTERM (15)\n"))
        self.assertEqual(state(self.dir), {"README.md": b"new readme\n", "driver.py": state(self.dir)["driver.py"],
                                           "results/flip_rates.md": b"new\n", "results/flip_rates.csv": b"new\n",
                                           "results/flip_rates.png": b"old plot\n", "results/notes": b"mine\n"})


MOVER = """
import os, signal, sys
sys.path.insert(0, {here!r})
from runner.common import cleanup, files, process
cleanup.install_signal_handlers()
rename = os.replace

def replace(source, target):  # a signal arrives after the first file is moved in
    rename(source, target)
    os.kill(os.getpid(), signal.SIGTERM)

os.replace = replace
files.publish(sys.argv[1], {{"flip_rates.md": "new\\n", "flip_rates.csv": "new\\n"}},
              readme=(sys.argv[2], "new readme\\n"))
"""


if __name__ == "__main__":
    unittest.main()
