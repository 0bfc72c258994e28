"""compare.py diff OLD.json NEW.json: two result files cell by cell.

Cells match by program, N and environment.  Per cell: the whole cost's ratio NEW/OLD with its 95 %
interval (from both cells' pass spreads and both sweeps' allowance for the machine's level, relative), a verdict
(faster, slower, or no change beyond noise when the interval holds 1), and the counted figures' ratios.
The machine blocks' differences come first.  The summary gives the cells compared, how many moved, how
often each file's figures fall inside the other's intervals, and how many counted figures agree to 0.1 %.
Exit status 3 when a cell is slower beyond noise by more than --fail-above percent.
"""

import math
import statistics

from . import files, options, results, stats
from .errors import UsageError

COUNTED = (("instructions", "instructions"), ("d1_misses", "D1 misses"), ("ll_misses", "LL misses"))
SAME_COUNTS = 0.001
MACHINE_KEYS = ("cpu", "mhz", "cores", "hypervisor", "caches", "cache_model", "kernel", "clock_ticks_per_second",
                "transparent_huge_pages", "glibc", "glib", "compiler", "build_type", "flags", "commit")
REGRESSION = 3


def parse(argv):
    p = options.Parser(prog="compare.py diff", description="Compares two result files (flip_rates.json).")
    p.add_argument("old")
    p.add_argument("new")
    p.add_argument("--fail-above", metavar="PERCENT",
                   help="exit with status 3 if a cell is slower beyond noise by more than PERCENT")
    args = p.parse_args(argv)
    if args.fail_above is not None:
        try:
            args.fail_above = float(args.fail_above)
        except ValueError:
            raise UsageError(f"--fail-above: {args.fail_above!r} is not a percentage") from None
        if not 0 <= args.fail_above < 1e6:
            raise UsageError(f"--fail-above: {args.fail_above:g} is outside 0 to 1000000")
    return args


def shown(value):
    if isinstance(value, dict):
        return ", ".join(f"{k} {shown(v)}" for k, v in value.items() if k != "levels")
    return str(value)


def machine_differences(old, new):
    lines = []
    for key in MACHINE_KEYS:
        a, b = old.get(key), new.get(key)
        if a != b:
            lines.append(f"- {key}: {shown(a)} -> {shown(b)}")
    return lines


def verdict(low, high):
    if low is None:
        return "no interval"
    if low > 1:
        return "slower"
    if high < 1:
        return "faster"
    return "no change beyond noise"


def inside(value, cell):
    return cell["low"] is not None and cell["low"] <= value <= cell["high"]


def counted_ratios(o, n):
    if not o["counted"] or not n["counted"]:
        return None
    return {key: (n["counted"][key] / o["counted"][key] if o["counted"][key] else
                  (1.0 if n["counted"][key] == o["counted"][key] else math.inf)) for key, _ in COUNTED}


def key(c):
    return (c["program"], c["nodes"], c["huge_pages"])


def compare(old, new, fail_above):
    """(report lines, the cells that fail --fail-above)."""
    lines = []
    differences = machine_differences(old["machine"], new["machine"])
    if differences:
        lines += ["The machines differ:", *differences, ""]
    old_cells = {key(c): c for c in old["cells"]}
    new_cells = {key(c): c for c in new["cells"]}
    both = [k for k in old_cells if k in new_cells]
    lines += ["| representation | N | old (ns/flip) | new (ns/flip) | new/old | 95 % interval | verdict "
              "| instructions new/old | D1 misses new/old | LL misses new/old |",
              "|---|---:|---:|---:|---:|---:|---|---:|---:|---:|"]
    moved = {"faster": 0, "slower": 0}
    failing, counted_same, counted_total = [], 0, 0
    for k in both:
        o, n = old_cells[k], new_cells[k]
        r, low, high = stats.ratio_interval(o, n, old["machine_level"], new["machine_level"])
        v = verdict(low, high)
        if v in moved:
            moved[v] += 1
        if v == "slower" and fail_above is not None and r > 1 + fail_above / 100:
            failing.append((n, r))
        ratios = counted_ratios(o, n)
        if ratios:
            counted_total += 1
            counted_same += all(abs(x - 1) <= SAME_COUNTS for x in ratios.values())
        name = n["representation"] + (" (huge pages)" if k[2] else "")
        lines.append(f"| {name} | {k[1]} | {o['ns']:,.1f} | {n['ns']:,.1f} | "
                     + ("–" if r is None else f"{r:.3f}") + " | "
                     + ("–" if low is None else f"{low:.3f}–{high:.3f}") + f" | {v} | "
                     + " | ".join("–" if not ratios else f"{ratios[c]:.4f}" for c, _ in COUNTED) + " |")
    only = [f"{c['representation']} at N = {c['nodes']} only in {which}"
            for which, mine, other in (("the old file", old_cells, new_cells), ("the new file", new_cells, old_cells))
            for k, c in mine.items() if k not in other]
    if only:
        lines += ["", "Not compared: " + "; ".join(only) + "."]
    new_in_old = sum(inside(new_cells[k]["ns"], old_cells[k]) for k in both)
    old_in_new = sum(inside(old_cells[k]["ns"], new_cells[k]) for k in both)
    total = len(both)

    def share(x):
        return f"{x} of {total} ({x / total:.0%})" if total else "0 of 0"

    ratios_all = [new_cells[k]["ns"] / old_cells[k]["ns"] for k in both
                  if old_cells[k]["ns"] > 0 and new_cells[k]["ns"] > 0]
    if ratios_all:
        lines += ["", f"Median new/old over the cells: {statistics.median(ratios_all):.3f}. A move shared by every "
                      "cell is the machine's speed (or a change common to all programs), not one representation's."]
    summary = (f"{total} cells compared: {moved['faster'] + moved['slower']} moved beyond noise "
               f"({moved['faster']} faster, {moved['slower']} slower); the new figures inside the old intervals "
               f"in {share(new_in_old)}, the old inside the new in {share(old_in_new)}; counted figures equal to "
               f"0.1 % in {counted_same} of {counted_total} cells that have them")
    lines += ["", summary]
    return lines, failing


def main(argv):
    args = parse(argv)
    old, new = results.read(args.old), results.read(args.new)
    lines, failing = compare(old, new, args.fail_above)
    files.write_stdout("\n".join(lines) + "\n")
    for cell, r in failing:
        files.log(f"compare: diff: {cell['representation']} at N = {cell['nodes']} is {r:.2f} times as slow, "
                  f"beyond noise and past --fail-above {args.fail_above:g} %")
    return REGRESSION if failing else 0
