"""Counting with cachegrind: every form of its description line, the cache model held against the kernel's, and
one tiny cell counted by the real valgrind through the runner's counting path, so that a machine whose valgrind
speaks otherwise fails here rather than in a user's first benchmark."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest
import unittest.mock

from runner.common import cachegrind, listing, machine
from runner.common.errors import Failure
from runner.flips import measure
from runner.swaps import cells, command, limit, options
from support import BIN, EPYC_L3, FIRST_LEVELS, TICK_RATE, kernel_folder

SUMMARY = "events: Ir I1mr ILmr Dr D1mr DLmr Dw D1mw DLmw\nsummary: 1000 1 1 300 20 5 100 10 2\n"
REFERENCE_LINES = ("desc: I1 cache:         32768 B, 64 B, 8-way associative\n"
                   "desc: D1 cache:         32768 B, 64 B, 8-way associative\n")

# Every form of the LL line valgrind writes, as it writes it: (line, the level read from it, described).
DESCRIPTIONS = [
    ("desc: LL cache:         8388608 B, 64 B, 16-way associative",
     {"bytes": 8388608, "line_bytes": 64, "ways": 16}, "LL 8 MiB 16-way"),
    # valgrind 3.19's own guess on an AMD EPYC KVM guest whose L3 is 32 MiB 16-way.
    ("desc: LL cache:         268435456 B, 64 B, direct-mapped",
     {"bytes": 268435456, "line_bytes": 64, "ways": 1}, "LL 256 MiB direct-mapped"),
    ("desc: LL cache:         65536 B, 64 B, fully associative",
     {"bytes": 65536, "line_bytes": 64, "ways": 1024}, "LL 64 KiB fully associative"),
]


L1 = {"bytes": 32768, "line_bytes": 64, "ways": 8}


class Descriptions(unittest.TestCase):
    def test_every_form_of_the_description_line(self):
        for line, level, described in DESCRIPTIONS:
            with self.subTest(line):
                counts = cachegrind.read_counts("x", REFERENCE_LINES + line + "\n" + SUMMARY)
                self.assertEqual(counts["model"], {"I1": L1, "D1": L1, "LL": level})
                self.assertEqual((counts["instructions"], counts["d1_misses"], counts["ll_misses"]), (1000, 30, 7))
                self.assertIn(described, cachegrind.describe(counts["model"]))

    def test_count_files_it_refuses(self):
        for text, message in ((REFERENCE_LINES + SUMMARY, "its count file does not name the cache model"),
                              (REFERENCE_LINES + DESCRIPTIONS[0][0] + "\n",
                               "its count file is not cachegrind's with the cache simulation on")):
            with self.subTest(message), self.assertRaisesRegex(Failure, f"^x: {message}"):
                cachegrind.read_counts("x", text)


class Models(unittest.TestCase):
    """The model counted under, from valgrind's guess and what the kernel says."""

    def choose(self, guess, caches):
        with tempfile.TemporaryDirectory() as root, unittest.mock.patch.object(cachegrind, "probe",
                                                                                return_value=guess):
            return cachegrind.choose("machine", "valgrind", root, kernel_folder(os.path.join(root, "cache"), caches))

    def test_the_kernel_over_a_wrong_guess(self):
        l3 = {"bytes": 32 * 2**20, "line_bytes": 64, "ways": 16}
        wrong = {"I1": L1, "D1": L1, "LL": DESCRIPTIONS[1][1]}
        cases = [
            ("the kernel agrees", [*FIRST_LEVELS, EPYC_L3], {**wrong, "LL": l3},
             "valgrind", {**wrong, "LL": l3}, []),
            ("this machine's kind", [*FIRST_LEVELS, EPYC_L3], wrong, "kernel",
             {**wrong, "LL": l3}, ["--I1=32768,8,64", "--D1=32768,8,64", "--LL=33554432,16,64"]),
            ("the kernel says nothing of its caches", [], wrong, "valgrind", wrong, []),
            ("an L3 of 30 MiB 20-way: 24576 sets", [*FIRST_LEVELS, (3, "Unified", "30720K", 20, 64)], wrong,
             "kernel", {**wrong, "LL": {"bytes": 30 * 2**20, "line_bytes": 64, "ways": 30}},
             ["--I1=32768,8,64", "--D1=32768,8,64", "--LL=31457280,30,64"]),
        ]
        for name, caches, guess, source, levels, options in cases:
            with self.subTest(name):
                model = self.choose(guess, caches)
                self.assertEqual((model.source, model.levels, model.options()), (source, levels, options))
        self.assertEqual(self.choose(wrong, cases[3][1]).adjusted, ("LL",))
        record = self.choose(wrong, cases[1][1]).record()
        self.assertEqual((record["text"], record["valgrind_guess"]),
                         ("I1 32 KiB 8-way, D1 32 KiB 8-way, LL 32 MiB 16-way, 64-byte lines",
                          "I1 32 KiB 8-way, D1 32 KiB 8-way, LL 256 MiB direct-mapped, 64-byte lines"))


class Budget(unittest.TestCase):
    def test_runs_start_within_the_memory_free(self):
        budget = cachegrind.Budget(10)
        self.assertTrue(budget.fits(20))  # alone, a run larger than the budget
        with budget.take(6):
            self.assertEqual([budget.fits(need) for need in (4, 5, 20)], [True, False, False])
            with budget.take(4):
                self.assertFalse(budget.fits(1))
        self.assertEqual((budget.free, budget.running), (10, 0))


def lscpu_caches():
    """cpu0's caches as util-linux's lscpu reads them from the kernel, or None where it cannot list them."""
    if not shutil.which("lscpu"):
        return None
    f = subprocess.run(["lscpu", "--caches", "--json", "--bytes"], capture_output=True, text=True)
    return json.loads(f.stdout)["caches"] if f.returncode == 0 else None


@unittest.skipUnless(os.path.isdir(machine.CACHE_DIR), "the kernel does not describe this machine's caches")
class TheRealKernel(unittest.TestCase):
    def test_the_levels_read_as_lscpu_reads_them(self):
        listed = lscpu_caches()
        if not listed:
            self.skipTest("this lscpu does not list the caches")

        def level(c):
            ways, size, line = int(c["ways"]), int(c["one-size"]), int(c["coherency-size"])
            return {"bytes": size, "line_bytes": line, "ways": ways or size // line}
        first = {"D1": "Data", "I1": "Instruction"}
        expected = {name: level(c) for name, kind in first.items() for c in listed
                    if int(c["level"]) == 1 and c["type"] == kind}
        data = [c for c in listed if c["type"] in ("Data", "Unified")]
        expected["LL"] = level(max(data, key=lambda c: int(c["level"])))
        self.assertEqual(cachegrind.kernel_levels(), expected)


@unittest.skipUnless(shutil.which("valgrind"), "valgrind is not installed")
class RealValgrind(unittest.TestCase):
    def test_one_tiny_cell_counted_through_the_runners_path(self):
        program = os.path.join(BIN, "test_graph_bitmatrix")
        if "-fsanitize" in listing.build_listing(BIN)["build"]["flags"]:
            self.skipTest("valgrind cannot run a program built with the sanitizers")
        with tempfile.TemporaryDirectory() as folder:
            model = cachegrind.choose("machine", "valgrind", folder)
            jobs = [measure.counted_job(program, 100, flips, 60, TICK_RATE) for flips in (0, 2000)]
            setup, flips = cachegrind.count_all(jobs, "valgrind", model, 2, folder)
            self.assertEqual(os.listdir(folder), [])  # every count file read and removed
        kernel = cachegrind.kernel_levels()
        if set(kernel) == set(cachegrind.LEVELS):
            self.assertEqual(model.levels, {level: cachegrind.simulable(c)[0] for level, c in kernel.items()})
        self.assertEqual(flips["model"], model.levels)
        per_flip = (flips["instructions"] - setup["instructions"]) / 2000
        self.assertTrue(20 < per_flip < 400, per_flip)  # two draws and a flip
        self.assertTrue(0 <= flips["ll_misses"] <= flips["d1_misses"], flips)

    def test_one_tiny_swap_cell_counted_a_trial(self):
        build = listing.build_listing(BIN, [1000])
        if "-fsanitize" in build["build"]["flags"]:
            self.skipTest("valgrind cannot run a program built with the sanitizers")
        with tempfile.TemporaryDirectory() as folder:
            settings = options.parse_options(["--bin-dir", BIN, "--out", folder, "--count-trials", "2000"])
            graph = command.make_graph(settings, folder, (1000, 10000))
            cell, = cells.representation_cells(settings, build["modules"], {"graph_linear_hash"}, (1000, 10000),
                                               graph)
            model = limit.count_all([cell], settings)
            self.assertEqual(sorted(os.listdir(folder)), [os.path.basename(graph)])
        if set(cachegrind.kernel_levels()) == set(cachegrind.LEVELS) and model.source == "kernel":
            self.assertEqual(len(model.options()), 3)  # the kernel's levels given to valgrind
        counted = cell.counted
        self.assertTrue(50 < counted["instructions_per_trial"] < 5000, counted)  # a swap's draws, look-ups, moves
        self.assertTrue(0 <= counted["ll_misses_per_trial"] <= counted["d1_misses_per_trial"], counted)
        self.assertEqual(counted["trials"], [2000, 4000])


if __name__ == "__main__":
    unittest.main()
