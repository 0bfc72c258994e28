"""The record of a cell: made once from a sweep's runs, written to JSON under the names below and read back
as it was written, by diff and the README alike.

FIELDS lists every field with its kind; a file's cell is read by checking each field it has against its kind
(a wrong one is a bad file, in one line), keeping fields it does not know, and computing from its raw figures
what an older file lacks (DERIVED).  The older runner's cells (no schema field) are mapped onto these names.
The derived facts of a set of cells, the whole cost over the fastest at its N and why a line stops before the
sweep's last N, are computed here and nowhere else.
"""

import math
import statistics

from . import stats

SCHEMA = "graph-flip-bench results"
SCHEMA_VERSION = 2
WIDE_FACTOR = 2  # wide: an interval this many times the sweep's typical relative width
DEFAULT_MEMORY_CAP = 4 * 10**9  # the runner's default, for files that do not give theirs

# kind: "text", "count" (an int), "number" (finite), "flag" (a bool), "counted" (the three counts per flip),
# "map" (a JSON object), "raw" (the raw runs and counts, kept as written); a trailing "?" admits null.
FIELDS = {
    "program": "text", "representation": "text", "nodes": "count", "flips": "count", "huge_pages": "flag",
    "passes": "count", "runs": "count", "ticks": "count",
    "ns_per_flip": "number", "ns_low": "number?", "ns_high": "number?", "ns_se": "number?", "ns_mad": "number?",
    "user_ns_per_flip": "number?", "user_ns_low": "number?", "user_ns_high": "number?", "user_ns_se": "number?",
    "tick_ns_per_flip": "number?", "tick_ns_at_most": "number?", "clock_error": "number?", "tick_bias": "number?",
    "counted": "counted?", "capped": "flag", "wide": "flag", "relative": "number?",
    "peak_bytes": "number", "predicted_bytes": "count", "expected_edges": "number",
    "pass_ns": "map", "raw": "raw",
}
COUNTED = ("instructions", "d1_misses", "ll_misses")
# What a file may lack, and how it is computed from what the cell has.
DERIVED = {"ns_mad": lambda c: stats.mad(list(c["pass_ns"].values())) if c.get("pass_ns") else None,
           "pass_ns": lambda c: {}, "raw": lambda c: None, "relative": lambda c: None}


class BadCell(ValueError):
    """A cell whose field is missing or of the wrong kind: the message names it."""


# ---------------------------------------------------------------- making


def make(cell, whole, user, level, tick_rate, args, seeded_edges, baseline_bytes):
    """The record of one sweep cell: whole and user are stats.loop_figure's (figure, pass values) of the whole
    cost and of user time alone; level is the machine's allowance (relative, one standard deviation)."""
    m, k, ticks = cell.flips, len(cell.runs), cell.ticks
    ns_low, ns_high, ns_se = stats.interval(whole[0], list(whole[1].values()), level)
    user_low, user_high, user_se = stats.interval(user[0], list(user[1].values()), level)
    tick_ns = ticks / tick_rate / (k * m) * 1e9
    counted = None
    if cell.counts.get("flips"):
        counted = stats.counted_figure(cell.counts["flips"], cell.counts["setup"], m)
    rss = statistics.median(r["max_rss_kib"] for r in cell.runs) * 1024
    return {
        "program": cell.program, "representation": cell.module["label"], "nodes": cell.nodes, "flips": m,
        "huge_pages": cell.huge_pages, "passes": cell.passes, "runs": k, "ticks": ticks,
        "ns_per_flip": whole[0], "ns_low": ns_low, "ns_high": ns_high, "ns_se": ns_se,
        "ns_mad": stats.mad(list(whole[1].values())),
        "user_ns_per_flip": user[0], "user_ns_low": user_low, "user_ns_high": user_high, "user_ns_se": user_se,
        # A loop that never took a tick has no tick figure, only the bound one tick would give.
        "tick_ns_per_flip": tick_ns if ticks else None,
        "tick_ns_at_most": None if ticks else 1 / tick_rate / (k * m) * 1e9,
        "clock_error": 1 / ticks if ticks else None,
        "tick_bias": tick_ns / user[0] - 1 if ticks and user[0] > 0 else None,
        "counted": counted, "capped": cell.capped(args), "wide": False, "relative": None,
        "peak_bytes": rss - baseline_bytes, "predicted_bytes": cell.module["bytes"][str(cell.nodes)],
        "expected_edges": stats.expected_edges(cell.nodes, m, seeded_edges),
        "pass_ns": whole[1],
        "raw": {"runs": cell.runs + cell.setups, "counts": {key: value for key, value in cell.counts.items()
                                                            if key != "wall"} or None},
    }


def summarize(cells, baselines, tick_rate, args, seeded_edges):
    """(records, the machine's spread over passes, the level allowed): one record per cell, the derived
    facts marked."""
    base = {(b.program, b.huge_pages): statistics.median(r["max_rss_kib"] for r in b.runs) * 1024
            for b in baselines}
    whole = {c: stats.loop_figure(c.runs, c.setups, c.flips, stats.whole_s) for c in cells}
    user = {c: stats.loop_figure(c.runs, c.setups, c.flips, lambda r: r["user_s"]) for c in cells}
    spread = stats.machine_spread({c: v for c, (_, v) in whole.items()}, {c: f for c, (f, _) in whole.items()})
    level = max(args.machine_drift, spread or 0.0)
    records = [make(c, whole[c], user[c], level, tick_rate, args, seeded_edges, base[(c.program, c.huge_pages)])
               for c in cells]
    mark_relative(records)
    return records, spread, level


# ---------------------------------------------------------------- derived facts


def mark_relative(records):
    """relative: each cell's whole cost over the fastest cell's at its N (and environment)."""
    for r in records:
        peers = [t["ns_per_flip"] for t in records if (t["nodes"], t["huge_pages"]) == (r["nodes"], r["huge_pages"])
                 and t["ns_per_flip"] > 0]
        r["relative"] = r["ns_per_flip"] / min(peers) if peers and r["ns_per_flip"] > 0 else None


def relative_width(r):
    if r["ns_low"] is None or r["ns_per_flip"] <= 0:
        return None
    return (r["ns_high"] - r["ns_low"]) / r["ns_per_flip"]


def mark_wide(records):
    """wide: noisier than this sweep's typical cell, so the cell's own runs (not only the machine) moved.
    Returns the typical relative width."""
    widths = [w for w in map(relative_width, records) if w is not None]
    typical = statistics.median(widths) if widths else None
    for r in records:
        w = relative_width(r)
        r["wide"] = w is None or (typical is not None and w > WIDE_FACTOR * typical)
    return typical


def stops(records, modules, nodes, memory_cap):
    """{representation: (its last N, why its line stops there)} for the lines that stop before the last of
    nodes: its node limit, or the memory cap; modules maps a label to its module ({'max_nodes'}), and a line
    whose module is not known stops for a reason the file does not say."""
    reasons = {}
    for rep in dict.fromkeys(r["representation"] for r in records if not r["huge_pages"]):
        top = max(r["nodes"] for r in records if r["representation"] == rep and not r["huge_pages"])
        after = [n for n in nodes if n > top]
        if not after:
            continue
        m = modules.get(rep)
        if not m:
            why = "the run's file does not say why"
        elif after[0] > m["max_nodes"]:
            why = f"its node limit ({m['max_nodes']})"
        else:
            why = f"the memory cap ({(memory_cap or DEFAULT_MEMORY_CAP) // 10**9} GB)"
        reasons[rep] = (top, why)
    return reasons


# ---------------------------------------------------------------- reading


def finite(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


def _fits(value, kind):
    if value is None:
        return kind.endswith("?")
    kind = kind.rstrip("?")
    if kind == "text":
        return isinstance(value, str)
    if kind == "count":
        return isinstance(value, int) and not isinstance(value, bool) and value >= 0
    if kind == "number":
        return finite(value)
    if kind == "flag":
        return isinstance(value, bool)
    if kind == "counted":
        return isinstance(value, dict) and all(finite(value.get(k)) for k in COUNTED)
    if kind == "map":
        return isinstance(value, dict) and all(finite(v) for v in value.values())
    return True  # raw: kept as written


def read(cell):
    """A written cell, checked field by field, what it lacks computed; BadCell names a bad field."""
    if not isinstance(cell, dict):
        raise BadCell("a cell that is not an object")
    for name, kind in FIELDS.items():
        if name not in cell:
            if name not in DERIVED:
                raise BadCell(f"a cell without {name!r}")
            continue
        if not _fits(cell[name], kind):
            raise BadCell(f"a cell whose {name!r} is not {kind.rstrip('?').replace('counted', 'three counts')}")
    record = dict(cell)
    for name, compute in DERIVED.items():
        if name not in record:
            record[name] = compute(record)
    return record


V1_FIELDS = {"program": "text", "representation": "text", "nodes": "count", "flips": "count", "huge_pages": "flag",
             "runs": "count", "ticks": "count", "ns_per_flip": "number?", "whole_ns_per_flip": "number",
             "whole_ns_low": "number", "whole_ns_high": "number", "clock_error": "number?", "wide": "flag",
             "capped": "flag", "peak_bytes": "number", "predicted_bytes": "count", "expected_edges": "number"}


def read_v1(cell):
    """The older runner's cell under these names: its whole cost with a 95 % bootstrap interval over runs
    (of one sweep), its tick figure, no user time, no counted figures, no passes (its runs stand for them)."""
    if not isinstance(cell, dict):
        raise BadCell("a cell that is not an object")
    for name, kind in V1_FIELDS.items():
        if not _fits(cell.get(name), kind):
            raise BadCell(f"a cell whose {name!r} is missing or not {kind.rstrip('?')}")
    low, high = cell["whole_ns_low"], cell["whole_ns_high"]
    return read({**{k: cell[k] for k in V1_FIELDS if not k.startswith("whole_")},
                 "passes": cell["runs"], "ns_per_flip": cell["whole_ns_per_flip"], "ns_low": low, "ns_high": high,
                 "ns_se": (high - low) / (2 * stats.Z), "user_ns_per_flip": None, "user_ns_low": None,
                 "user_ns_high": None, "user_ns_se": None, "tick_ns_per_flip": cell["ns_per_flip"],
                 "tick_ns_at_most": None, "tick_bias": None, "counted": None})
