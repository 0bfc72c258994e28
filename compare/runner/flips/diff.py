"""compare.py diff OLD.json NEW.json: two result files cell by cell.

Cells match by program, N and environment.  Per cell: the whole cost's ratio NEW/OLD with its 95 % interval
(from both cells' pass spreads and both sweeps' allowance for the machine's level, relative), a verdict
(faster, slower, or no change beyond noise when the interval holds 1), and the counted figures' ratios.
The machine blocks' differences come first.  Two different machines (another model, clock, core count or
cache) move every cell at once; then each cell is judged by its ratio over the shift all cells share (their
median ratio), both ratios shown, and the summary says which was judged.  Instructions are compared on any
two machines, cache misses only under one cache model.  The summary gives the cells compared, how many
moved, how often each file's figures fall inside the other's intervals, and how many counted figures agree
to 0.1 %.  Exit status 3 when a cell is slower beyond noise by more than --fail-above percent; with
--fail-above, a diff that compares no cell, or a cell without a finite ratio, fails too.
"""

import math
import statistics

from . import results, stats
from ..common import arguments, files, machine
from ..common.errors import Failure, UsageError
from ..common.tables import DASH, Column, fixed, markdown, ratio

SAME_COUNTS = 0.001
MACHINE_KEYS = ("cpu", "mhz", "max_mhz", "cores", "hypervisor", "caches", "cache_model", "kernel",
                "clock_ticks_per_second", "transparent_huge_pages", "glibc", "glib", "compiler", "build_type", "flags",
                "commit")
MISSES = ("d1_misses", "ll_misses")
REGRESSION = 3


def parse(argv):
    p = arguments.Parser(prog="compare.py diff", description="Compares two result files (flip_rates.json).")
    p.add_argument("old")
    p.add_argument("new")
    p.add_argument("--fail-above", metavar="PERCENT",
                   help="exit with status 3 if a cell is slower beyond noise by more than PERCENT (judged against "
                        "the shift all cells share when the machines differ)")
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
    return [f"- {key}: {shown(old.get(key))} -> {shown(new.get(key))}" for key in MACHINE_KEYS
            if old.get(key) != new.get(key)]


def verdict(low, high):
    if low is None:
        return "no interval"
    if low > 1:
        return "slower"
    if high < 1:
        return "faster"
    return "no change beyond noise"


def inside(value, cell):
    return cell["ns_low"] is not None and cell["ns_low"] <= value <= cell["ns_high"]


def counted_ratio(o, n, key):
    if not o["counted"] or not n["counted"]:
        return None
    a, b = o["counted"][key], n["counted"][key]
    return b / a if a else (1.0 if a == b else math.inf)


def key(c):
    return (c["program"], c["nodes"], c["huge_pages"])


def judged(pairs, old, new, across):
    """Per pair of cells (old, new): {'old', 'new', 'ratio', 'low', 'high', 'judged' (the ratio judged, over the
    shift when across), 'verdict'}; and the shift (the median ratio, None without ratios)."""
    rows = []
    for o, n in pairs:
        r, low, high = stats.ratio_interval(o, n, old["machine_level"], new["machine_level"])
        rows.append({"old": o, "new": n, "ratio": r, "low": low, "high": high})
    ratios = [row["ratio"] for row in rows if row["ratio"] is not None]
    shift = statistics.median(ratios) if ratios else None
    scale = shift if across and shift else 1.0
    for row in rows:
        for name in ("low", "high"):
            row[name] = None if row[name] is None else row[name] / scale
        row["judged"] = None if row["ratio"] is None else row["ratio"] / scale
        row["verdict"] = "no ratio" if row["ratio"] is None else verdict(row["low"], row["high"])
    return rows, shift


def columns(across, misses):
    def count(name):
        return lambda row: ratio(counted_ratio(row["old"], row["new"], name), 4) if name == "instructions" or misses \
            else DASH
    cols = [Column("representation", None, lambda row: row["new"]["representation"]
                   + (" (huge pages)" if row["new"]["huge_pages"] else ""), text=True),
            Column("N", None, lambda row: str(row["new"]["nodes"])),
            Column("old", "ns/flip", lambda row: fixed(row["old"]["ns_per_flip"], 1)),
            Column("new", "ns/flip", lambda row: fixed(row["new"]["ns_per_flip"], 1)),
            Column("new/old", None, lambda row: ratio(row["ratio"]))]
    if across:
        cols.append(Column("over the shift", None, lambda row: ratio(row["judged"])))
    cols += [Column("95 % interval", None, lambda row: DASH if row["low"] is None
                    else f"{row['low']:.3f}–{row['high']:.3f}"),
             Column("verdict", None, lambda row: row["verdict"], text=True),
             Column("instructions new/old", None, count("instructions")),
             Column("D1 misses new/old", None, count("d1_misses")),
             Column("LL misses new/old", None, count("ll_misses"))]
    return cols


def compare(old, new, fail_above):
    """(report lines, the rows compared, the rows that fail --fail-above, the shift judged against or None)."""
    lines = []
    differences = machine_differences(old["machine"], new["machine"])
    if differences:
        lines += ["The machines differ:", *differences, ""]
    across = not machine.same_hardware(old["machine"], new["machine"])
    misses = machine.same_cache_model(old["machine"], new["machine"])
    old_cells = {key(c): c for c in old["cells"]}
    new_cells = {key(c): c for c in new["cells"]}
    both = [k for k in old_cells if k in new_cells]
    rows, shift = judged([(old_cells[k], new_cells[k]) for k in both], old, new, across)
    lines += markdown(columns(across, misses), rows)
    moved = {v: sum(row["verdict"] == v for row in rows) for v in ("faster", "slower")}
    failing = [row for row in rows if row["verdict"] == "slower" and fail_above is not None
               and row["judged"] > 1 + fail_above / 100]
    with_counts = [row for row in rows if row["old"]["counted"] and row["new"]["counted"]]

    def same(row, names):
        return all(abs(counted_ratio(row["old"], row["new"], n) - 1) <= SAME_COUNTS for n in names)

    only = [f"{c['representation']} at N = {c['nodes']} only in {which}"
            for which, mine, other in (("the old file", old_cells, new_cells), ("the new file", new_cells, old_cells))
            for k, c in mine.items() if k not in other]
    if only:
        lines += ["", "Not compared: " + "; ".join(only) + "."]
    total = len(rows)

    def share(x):
        return f"{x} of {total} ({x / total:.0%})" if total else "0 of 0"

    if shift is not None:
        lines += ["", f"Median new/old over the cells: {shift:.3f}. A move shared by every cell is the machine's "
                      "speed (or a change common to all programs), not one representation's."]
    judged_by = (f"judged by each cell's ratio over the shift all cells share ({shift:.3f}), the machines being "
                 "different" if across and shift else "judged by the raw ratio")
    counted = (f"instructions equal to 0.1 % in {sum(same(r, ['instructions']) for r in with_counts)} of "
               f"{len(with_counts)} cells that have them, "
               + (f"cache misses in {sum(same(r, MISSES) for r in with_counts)} of {len(with_counts)}" if misses
                  else "cache misses not compared (another cache model or none)"))
    lines += ["", f"{total} cells compared, {judged_by}: {moved['faster'] + moved['slower']} moved beyond noise "
                  f"({moved['faster']} faster, {moved['slower']} slower); the new figures inside the old intervals "
                  f"in {share(sum(inside(r['new']['ns_per_flip'], r['old']) for r in rows))}, the old inside the new "
                  f"in {share(sum(inside(r['old']['ns_per_flip'], r['new']) for r in rows))}; {counted}"]
    return lines, rows, failing, shift if across else None


def main(argv):
    args = parse(argv)
    old, new = results.read(args.old), results.read(args.new)
    lines, rows, failing, shift = compare(old, new, args.fail_above)
    files.write_stdout("\n".join(lines) + "\n")
    if args.fail_above is not None:
        if not rows:
            raise Failure("diff: --fail-above: the two files have no cell in common; nothing was compared")
        unjudged = [row for row in rows if row["judged"] is None]
        if unjudged:
            raise Failure(f"diff: --fail-above: {len(unjudged)} of {len(rows)} cells have no finite ratio to judge "
                          f"(first: {unjudged[0]['new']['representation']} at N = {unjudged[0]['new']['nodes']})")
    over = "" if shift is None else f" over the shift of {shift:.2f} all cells share"
    for row in failing:
        files.log(f"compare: diff: {row['new']['representation']} at N = {row['new']['nodes']} is "
                  f"{row['judged']:.2f} times as slow{over}, beyond noise and past --fail-above {args.fail_above:g} %")
    return REGRESSION if failing else 0
