"""The sweep's outputs: the records of its cells (record.py) written (the Markdown report, every run as
CSV, and the JSON file that diff and the README read back)."""

import csv
import io
import json
import statistics

from . import costs, record, stats
from ..common import machine
from ..common.tables import DASH, Column, fixed, markdown, percent, span

# ---------------------------------------------------------------- Markdown


def counted_digits(value):
    return DASH if value is None else f"{value:,.1f}" if abs(value) >= 10 else f"{value:.3f}"


def counted(key):
    return lambda r: counted_digits((r["counted"] or {}).get(key))


def tick_figure(r):
    return fixed(r["tick_ns_per_flip"], 1) if r["tick_ns_per_flip"] is not None \
        else f"< {fixed(r['tick_ns_at_most'], 1)}"


def flags(r):
    return ", ".join(f for f, on in (("wide", r["wide"]), ("capped", r["capped"]), ("huge pages", r["huge_pages"]))
                     if on)


COLUMNS = [
    Column("representation", None, lambda r: r["representation"], text=True),
    Column("N", None, lambda r: str(r["nodes"])),
    Column("passes", None, lambda r: str(r["passes"])),
    Column("runs", None, lambda r: str(r["runs"])),
    Column("whole", "ns/flip", lambda r: fixed(r["ns_per_flip"], 1)),
    Column("95 % for another sweep", "ns", lambda r: span(r["ns_low"], r["ns_high"])),
    Column("passes' MAD", "ns", lambda r: fixed(r["ns_mad"], 2)),
    Column("× fastest", None, lambda r: fixed(r["relative"], 2)),
    Column("user", "ns/flip", lambda r: fixed(r["user_ns_per_flip"], 1)),
    Column("programs' figure", "ns/flip", tick_figure),
    Column("its bias", None, lambda r: percent(r["tick_bias"], True)),
    Column("instructions/flip", None, counted("instructions")),
    Column("D1 misses/flip", None, counted("d1_misses")),
    Column("LL misses/flip", None, counted("ll_misses")),
    Column("peak", "MiB", lambda r: fixed(r["peak_bytes"] / 2**20, 1)),
    Column("graph_new", "MiB", lambda r: fixed(r["predicted_bytes"] / 2**20, 1)),
    Column("edges", None, lambda r: fixed(r["expected_edges"])),
    Column("", None, flags, text=True),
]


def table(records):
    return markdown(COLUMNS, records)


def reference_line(reference):
    """The reference cell's range during the sweep: a condition of the run, not a correction of it."""
    values = [stats.whole_s(r) for r in reference.runs if r["flips"] == reference.flips]
    if len(values) < 2:
        return None
    mid = statistics.median(values)
    return (f"The machine's speed during the sweep: the reference cell ({reference.program} at N = "
            f"{reference.nodes}, M = {reference.flips}, one run a pass) took {min(values) / mid - 1:+.0%} to "
            f"{max(values) / mid - 1:+.0%} of its median time. This is a condition of the run; nothing is "
            "corrected by it.")


def counted_under(cache_model):
    """The legend's clause on the cache model the counts were simulated under."""
    return "" if not cache_model else "; " + machine.model_line(cache_model).replace("counted with", "under", 1)


def legend(settings, flips, typical_width, spread, level, cache_model=None):
    return (f"Each cell is M = {flips} flips per run, in at least {settings.repeat} passes over the sweep (each pass "
            f"one run or more, and a setup-only run at M = 0) and {settings.min_ticks} clock ticks of the programs' "
            f"loop time (at most {settings.max_runs} runs or {settings.max_seconds} s a cell). *whole* is user + "
            "system time of the process from wait4 (to the microsecond), less the setup-only runs, per flip: what a "
            "program like these pays, its first touches of the graph's pages included. Its interval is where a "
            "second sweep of as many passes should find the figure (95 %, from the spread of the cell's pass "
            "values and an allowance for the machine's level, which moves for every cell at once between sweeps: "
            f"{percent(level)}, one standard deviation, the larger of --machine-drift and the {percent(spread)} "
            "it moved from pass to pass in this sweep). Two cells of one sweep share the level; they are told "
            "apart by their pass spreads alone (the JSON's `ns_se`). *passes' MAD* is the median absolute deviation "
            "of the cell's pass values, a spread that one odd pass cannot widen. *× fastest* is "
            "the whole cost over the fastest cell's at that N. *user* is wait4's user "
            "time alone, less the setup runs': it leaves the page faults out, but not their cache and TLB damage. "
            "*programs' figure* is the loop's user time as the programs print it, in clock ticks; *its bias* is "
            "that figure against *user*: the tick rounding at the loop's start repeats in every run, so it does "
            "not average out. The counted figures are cachegrind's, the run at M less one at M = 0, per flip "
            f"(D1: first-level data-cache misses, LL: last-level data misses){counted_under(cache_model)}. *peak* "
            "is peak resident memory less the program's own at N = 2, against what `graph_new` allocates (a hash "
            "set's table comes on top of it, and an array's untouched pages are not resident); *edges* is what the graph holds at the "
            "end, as expected for uniform pairs. *wide*: the interval is more than twice as wide, relative to its "
            f"figure, as the sweep's median cell's ({percent(typical_width)}); *capped*: the cell hit its cap "
            "before its passes or its tick floor.")


def report(summaries, mach, reference, costs_ns, settings, flips, typical_width, spread, level):
    lines = ["The machine:", "", *machine.machine_lines(mach), "",
             legend(settings, flips, typical_width, spread, level, mach.get("cache_model")), "", *table(summaries), ""]
    ref = reference_line(reference)
    if ref:
        lines += [ref, ""]
    if costs_ns:
        lines += [f"Per operation (`flip_costs`, Google Benchmark, CPU ns per call; flips and settings are the "
                  f"programs' first {flips} on the seeded graph, presence tests on the graph those flips leave):",
                  "", *costs.table(costs_ns), ""]
    return "\n".join(lines)


# ---------------------------------------------------------------- CSV and JSON


CSV_FIELDS = ["program", "nodes", "flips", "huge_pages", "kind", "pass", "loop_ticks", "user_s", "system_s",
              "wall_s", "max_rss_kib"]


def runs_csv(cells, baselines, reference):
    out = io.StringIO()
    writer = csv.DictWriter(out, fieldnames=CSV_FIELDS, lineterminator="\n", extrasaction="ignore")
    writer.writeheader()
    for c in [reference, *baselines, *cells]:
        for r in c.runs + c.setups:
            writer.writerow({"program": c.program, "nodes": c.nodes, "huge_pages": int(c.huge_pages), **r})
    return out.getvalue()


def results_json(mach, summaries, reference, settings, mods, flips, seeded_edges, flip_costs_output, typical_width,
                 spread, level):
    return json.dumps({
        "schema": record.SCHEMA, "schema_version": record.SCHEMA_VERSION,
        "machine": mach, "options": settings.record(), "flips": flips, "seeded_edges": seeded_edges,
        "modules": [{k: m[k] for k in ("module", "program", "label", "max_nodes")} for m in mods],
        "typical_relative_width": typical_width, "machine_spread": spread, "machine_level": level,
        "reference": {"program": reference.program, "nodes": reference.nodes, "flips": reference.flips,
                      "runs": reference.runs, "line": reference_line(reference)},
        "cells": summaries,
        "google_benchmark": flip_costs_output,
    }, indent=1) + "\n"
