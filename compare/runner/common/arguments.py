"""What both commands' options share: a parser whose error is one line and status 2, counts as the programs take
them, lists given once, N:E sizes, the memory cap, the programs' folder and the paths the runner takes.

Each command parses its options once, here and in its own options module, into a frozen settings object; nothing
after the parse changes them."""

import argparse
import math
import os
import re

from .errors import UsageError

MAX_COUNT = 2**32 - 1  # the flip programs read their counts modulo 2^32
BIN_DIR = "build-bench/bin"
BIN_DIR_HELP = f"where the programs are (default: $GRAPH_BENCH_BIN if set, else {BIN_DIR})"
CACHE_MODELS = ("machine", "reference")
CACHE_MODEL_HELP = ("cachegrind's cache model: this machine's, as the kernel describes its caches (valgrind's own "
                    "guess where the kernel says nothing), or 'reference', one fixed model (I1 and D1 32 KiB 8-way, "
                    "LL 8 MiB 16-way, 64-byte lines) that compares exactly between machines (default: machine)")
# A count written as digits or as a power of ten's multiple: 1000000, 1e6, 25e5.
SCIENTIFIC = re.compile(r"([0-9]+)e([0-9]{1,2})")
GIB = 2**30
MEMORY_CAP_HELP = ("GiB a graph may take, a fraction allowed (1.5); '4GB' gives decimal gigabytes; what takes more "
                   "is left out (default: 4)")


class Parser(argparse.ArgumentParser):
    def error(self, message):
        raise UsageError(message)


def bin_dir_default():
    return os.environ.get("GRAPH_BENCH_BIN") or BIN_DIR


def count(text, option, low, high=MAX_COUNT):
    """A count as written, decimal digits or NeK (1e6), low to high."""
    scientific = SCIENTIFIC.fullmatch(text)
    if not re.fullmatch(r"[0-9]+", text) and not scientific:
        raise UsageError(f"{option}: {text!r} is not a count (decimal digits, or 1e6)")
    value = int(scientific[1]) * 10 ** int(scientific[2]) if scientific else int(text)
    if not low <= value <= high:
        raise UsageError(f"{option}: {value} is outside {low} to {high}")
    return value


def written(value):
    """A count as a user types it and count() reads it: 1e7 or 25e5 for a multiple of a thousand, else digits."""
    digits = str(value).rstrip("0")
    zeros = len(str(value)) - len(digits)
    return f"{digits}e{zeros}" if zeros >= 3 else str(value)


def distinct(items, option):
    """A comma-separated list given once each: a repeated item would make a second row of the same cell."""
    seen = set()
    for item in items:
        if item in seen:
            raise UsageError(f"{option}: {item} is given twice")
        seen.add(item)
    return items


def names(text, option):
    return tuple(distinct(text.split(","), option)) if text else ()


def counts(text, option, low, high=MAX_COUNT, limit=None):
    """Comma-separated counts, each given once, at most limit of them."""
    items = text.split(",")
    if limit is not None and len(items) > limit:
        raise UsageError(f"{option}: {len(items)} counts, more than the {limit} a sweep takes")
    return tuple(distinct([count(item, option, low, high) for item in items], option))


def size_pairs(text, option, limit=100):
    """N:E pairs, comma-separated, each given once."""
    sizes = text.split(",")
    if len(sizes) > limit:
        raise UsageError(f"{option}: {len(sizes)} sizes, more than the {limit} a sweep takes")
    pairs = []
    for s in sizes:
        n, colon, e = s.partition(":")
        if not colon:
            raise UsageError(f"{option}: {s!r} is not an N:E pair")
        pairs.append((count(n, option, 2), count(e, option, 2, 2**63 - 1)))
    distinct([f"{n}:{e}" for n, e in pairs], option)
    return tuple(pairs)


def memory_cap(text, option="--memory-cap"):
    """Bytes from a number of GiB, or of decimal gigabytes with the suffix GB."""
    number, unit = (text[:-2], 10**9) if text.endswith("GB") else (text.removesuffix("GiB"), GIB)
    try:
        value = float(number)
    except ValueError:
        raise UsageError(f"{option}: {text!r} is not a number of GiB") from None
    if not (math.isfinite(value) and 0 < value <= 1e6):
        raise UsageError(f"{option}: {text} is outside 0 to 1000000 GiB")
    return round(value * unit)


def describe_cap(cap_bytes):
    """A cap as its user wrote it: '4 GiB', '1.5 GiB', or '4 GB' for a whole number of decimal gigabytes."""
    if cap_bytes % GIB and cap_bytes % 10**9 == 0:
        return f"{cap_bytes // 10**9} GB"
    return f"{cap_bytes / GIB:g} GiB"


def describe_bytes(count):
    """What a program takes, to a tenth of a GiB, or in MiB below one."""
    return f"{count / GIB:.1f} GiB" if count >= GIB else f"{count / 2**20:.0f} MiB"


def paths(**given):
    """UsageError for an empty path or one with a NUL byte, named by its option (--bin_dir is --bin-dir)."""
    for name, path in given.items():
        if path is not None and (not path or "\0" in path):
            raise UsageError(f"--{name.replace('_', '-')}: {path!r} is not a path the runner takes")


def default_jobs():
    """About half the cores: the counted runs share the machine with whoever else is on it."""
    return max(1, (os.cpu_count() or 2) // 2)
