"""Counting with cachegrind, for both commands: the cache model to count under, the counted runs --jobs at a time,
and their count files read.

The model: 'reference' is one fixed model that compares between machines; 'machine' is this machine's caches as
the kernel describes them (machine.CACHE_DIR).  valgrind guesses the machine's caches itself and can be wrong (on
a KVM guest whose L3 is 32 MiB 16-way it simulates a 256 MiB direct-mapped LL), so its guess, read from one probe
run, is held against the kernel's and, where the two differ, the kernel's levels are given to it as --I1/--D1/--LL.
A level whose number of sets is not a power of two (which cachegrind cannot simulate) keeps its size and lines with
as many ways as make the sets one.  Every count file must name the model asked for.
"""

import contextlib
import dataclasses
import os
import re
import shutil
import threading
import time
from typing import Callable

from . import machine, process
from .errors import Failure

LEVELS = ("I1", "D1", "LL")
# "desc: LL cache:   <size> B, <line> B, <ways>-way associative" (or "direct-mapped", "fully associative").
DESC = re.compile(r"^desc: (I1|D1|LL) cache:\s+(\d+) B, (\d+) B, (?:(\d+)-way associative|(direct-mapped)|"
                  r"(fully associative))$", re.M)
# A documented model with 64-byte lines: 32 KiB 8-way first-level caches, an 8 MiB 16-way last level.
REFERENCE = {"I1": {"bytes": 32768, "line_bytes": 64, "ways": 8}, "D1": {"bytes": 32768, "line_bytes": 64, "ways": 8},
             "LL": {"bytes": 8388608, "line_bytes": 64, "ways": 16}}
PROBE_LIMIT = 60  # seconds of the probe run (valgrind starting /bin/true)
VALGRIND_BYTES = 512 * 2**20  # what valgrind takes beside the program it runs (cachegrind keeps no shadow memory)


@dataclasses.dataclass(frozen=True)
class Model:
    """What the counted runs simulate: name as --cache-model gives it, levels {I1, D1, LL: {bytes, line_bytes,
    ways}}, source ('reference', 'kernel' or 'valgrind': whose figures), and what valgrind guessed when the
    kernel's were taken over it (None otherwise); adjusted: the levels whose ways were changed to be simulable."""
    name: str
    levels: dict
    source: str
    valgrind_guess: dict | None = None
    adjusted: tuple = ()

    def options(self):
        """valgrind's options for this model: none when it simulates its own guess."""
        if self.source == "valgrind":
            return []
        return [f"--{level}={c['bytes']},{c['ways']},{c['line_bytes']}" for level, c in self.levels.items()]

    def record(self):
        """The machine block's cache_model."""
        found = {"name": self.name, "levels": self.levels, "text": describe(self.levels), "source": self.source}
        if self.valgrind_guess:
            found["valgrind_guess"] = describe(self.valgrind_guess)
        if self.adjusted:
            found["adjusted"] = list(self.adjusted)
        return found


# ---------------------------------------------------------------- reading


def read_model(text):
    """{level: {bytes, line_bytes, ways}} of a count file's desc lines: direct-mapped is one way, fully
    associative as many ways as lines."""
    model = {}
    for level, size, line, ways, direct, full in DESC.findall(text):
        size, line = int(size), int(line)
        model[level] = {"bytes": size, "line_bytes": line,
                        "ways": int(ways) if ways else 1 if direct else size // line}
    return model


def read_counts(where, text):
    """The summary of a cachegrind output file: instructions, data misses of either level, and the model."""
    events = re.search(r"^events: (.+)$", text, re.M)
    summary = re.search(r"^summary: (.+)$", text, re.M)
    model = read_model(text)
    try:
        counts = dict(zip(events.group(1).split(), map(int, summary.group(1).split()), strict=True))
        result = {"instructions": counts["Ir"], "d1_misses": counts["D1mr"] + counts["D1mw"],
                  "ll_misses": counts["DLmr"] + counts["DLmw"]}
    except (AttributeError, ValueError, KeyError):
        raise Failure(f"{where}: its count file is not cachegrind's with the cache simulation on") from None
    if set(model) != set(LEVELS):
        raise Failure(f"{where}: its count file does not name the cache model")
    return {**result, "model": model}


def describe(levels):
    """A model as one line: 'I1 32 KiB 8-way, D1 32 KiB 8-way, LL 8 MiB 16-way, 64-byte lines'."""
    def one(level):
        c = levels[level]
        size = c["bytes"]
        text = (f"{size // 2**20} MiB" if size % 2**20 == 0 else f"{size // 1024} KiB" if size % 1024 == 0
                else f"{size} B")
        ways = ("direct-mapped" if c["ways"] == 1 else "fully associative" if c["ways"] * c["line_bytes"] == size
                else f"{c['ways']}-way")
        return f"{level} {text} {ways}"
    lines = sorted({levels[level]["line_bytes"] for level in LEVELS})
    return ", ".join(one(level) for level in LEVELS) + f", {'/'.join(map(str, lines))}-byte lines"


# ---------------------------------------------------------------- the kernel's caches


def _bytes(size):
    """The kernel's '32K', '32768K', '1M', '512' as bytes, or None."""
    found = re.fullmatch(r"(\d+)([KMG]?)", size)
    return int(found[1]) * {"": 1, "K": 2**10, "M": 2**20, "G": 2**30}[found[2]] if found else None


def kernel_levels(cache_dir=None):
    """{I1, D1, LL: {bytes, line_bytes, ways}} as the kernel describes cpu0's caches (LL: its highest level
    that holds data); only the levels it describes whole."""
    found, highest = {}, None
    for c in machine.kernel_caches(cache_dir):
        level, kind, line, ways = c["level"], c["type"], c["coherency_line_size"], c["ways_of_associativity"]
        size = _bytes(c["size"])
        if not (level.isdigit() and size and line.isdigit() and int(line) and ways.isdigit()):
            continue
        # The kernel gives a fully associative cache 0 ways.
        c = {"bytes": size, "line_bytes": int(line), "ways": int(ways) or size // int(line)}
        if level == "1" and kind in ("Data", "Instruction"):
            found["D1" if kind == "Data" else "I1"] = c
        if kind in ("Data", "Unified") and (highest is None or int(level) > highest):
            highest, found["LL"] = int(level), c
    return found


def simulable(c):
    """(level, changed): a level with a power of two of sets, cachegrind's condition; else the same size and
    lines with the ways that make the sets the largest power of two that divides the lines."""
    lines = c["bytes"] // c["line_bytes"]
    sets = lines // c["ways"] if c["ways"] else 0
    if sets and sets & (sets - 1) == 0 and sets * c["ways"] == lines:
        return c, False
    power = lines & -lines  # the largest power of two dividing the lines
    while power > 1 and power > lines // max(c["ways"], 1):
        power //= 2
    return {**c, "ways": lines // power}, True


# ---------------------------------------------------------------- choosing the model


def probe(valgrind, folder):
    """valgrind's own guess of the caches, from one run of a tiny program."""
    out = os.path.join(folder, "probe.out")
    program = shutil.which("true") or "/bin/true"
    argv = [valgrind, "--tool=cachegrind", "--cache-sim=yes", f"--cachegrind-out-file={out}", program]
    process.checked(argv, time_limit=PROBE_LIMIT, where="cachegrind's own cache model")
    return read_counts("cachegrind's own cache model", _count_file(out, "cachegrind's own cache model"))["model"]


def choose(cache_model, valgrind, folder, cache_dir=None):
    """The Model to count under: the reference, or this machine's (see the top)."""
    if cache_model == "reference":
        return Model("reference", REFERENCE, "reference")
    guess = probe(valgrind, folder)
    kernel = kernel_levels(cache_dir)
    if set(kernel) != set(LEVELS):  # the kernel does not say: valgrind's guess is all there is
        return Model(cache_model, guess, "valgrind")
    adjusted, levels = [], {}
    for level in LEVELS:
        levels[level], changed = simulable(kernel[level])
        if changed:
            adjusted.append(level)
    if levels == guess:
        return Model(cache_model, guess, "valgrind")
    return Model(cache_model, levels, "kernel", guess, tuple(adjusted))


# ---------------------------------------------------------------- counting


@dataclasses.dataclass(frozen=True)
class Job:
    """One counted run: the program's command, its name in messages, seconds it may take, the bytes it takes
    (as its module's figures say), its environment, and check(stdout), which refuses a run that did not do what
    it was asked."""
    argv: list
    where: str
    time_limit: float
    bytes: int = 0
    env: dict | None = None
    check: Callable[[bytes], None] | None = None


class Budget:
    """The memory the counted runs may take at once: a run waits until what the others take leaves room for it,
    and one larger than the whole budget runs alone."""

    def __init__(self, total):
        self.total, self.free, self.running = total, total, 0
        self.changed = threading.Condition()

    def fits(self, need):
        return self.running == 0 or need <= self.free

    @contextlib.contextmanager
    def take(self, need):
        with self.changed:
            self.changed.wait_for(lambda: self.fits(need))
            self.free, self.running = self.free - need, self.running + 1
        try:
            yield
        finally:
            with self.changed:
                self.free, self.running = self.free + need, self.running - 1
                self.changed.notify_all()


def _count_file(path, where):
    try:
        with open(path) as f:
            text = f.read()
        os.unlink(path)
    except OSError as e:
        raise Failure(f"{where}: no count file ({e.strerror})") from None
    return text


def count_all(jobs, valgrind, model, workers, folder, done=None):
    """Each job's counts under model ({instructions, d1_misses, ll_misses, model}), workers at a time and within
    the memory the machine has free, in the jobs' order; done(index, counts, wall seconds) after each.  The first
    failure ends the others."""
    budget = Budget(machine.meminfo("MemAvailable") or float("inf"))

    def one(index, job):
        out = os.path.join(folder, f"{index}.out")
        with budget.take(job.bytes + VALGRIND_BYTES):
            began = time.monotonic()
            f = process.checked([valgrind, "--tool=cachegrind", "--cache-sim=yes", f"--cachegrind-out-file={out}",
                                 *model.options(), *job.argv], time_limit=job.time_limit, env=job.env,
                                where=job.where)
        if job.check:
            job.check(f.stdout)
        counts = read_counts(job.where, _count_file(out, job.where))
        if counts["model"] != model.levels:
            raise Failure(f"{job.where}: cachegrind counted under {describe(counts['model'])}, not the model asked "
                          f"({describe(model.levels)})")
        if done:
            done(index, counts, time.monotonic() - began)
        return counts

    return process.in_parallel([lambda i=i, job=job: one(i, job) for i, job in enumerate(jobs)], workers)
