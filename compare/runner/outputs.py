"""The sweep's results: per cell its figures, and the three text outputs (the Markdown report, every run as
CSV, and the JSON file that diff and the README read back)."""

import csv
import io
import json
import statistics

from . import flipcosts, machine, stats

SCHEMA = "graph-flip-bench results"
SCHEMA_VERSION = 2
WIDE_FACTOR = 2  # wide: an interval this many times the sweep's typical relative width


def summarize(cells, baselines, tick_rate, args, seeded_edges):
    """One entry per cell: the whole cost (wait4 user + system less setup, per flip) with its interval for
    another sweep, the user time alone, the programs' own tick figure and its bias, the counted figures,
    memory and the raw runs."""
    base = {(b.program, b.huge_pages): statistics.median(r["max_rss_kib"] for r in b.runs) * 1024
            for b in baselines}
    figures = {c: stats.loop_figure(c.runs, c.setups, c.flips, stats.whole_s) for c in cells}
    users = {c: stats.loop_figure(c.runs, c.setups, c.flips, lambda r: r["user_s"]) for c in cells}
    spread = stats.machine_spread({c: v for c, (_, v) in figures.items()}, {c: f for c, (f, _) in figures.items()})
    level = max(args.machine_drift, spread or 0.0)
    result = []
    for c in cells:
        m, k, ticks = c.flips, len(c.runs), c.ticks
        whole = stats.interval(figures[c][0], list(figures[c][1].values()), level)
        user = stats.interval(users[c][0], list(users[c][1].values()), level)
        tick_ns = ticks / tick_rate / (k * m) * 1e9
        counted = None
        if c.counts.get("flips"):
            counted = stats.counted_figure(c.counts["flips"], c.counts["setup"], m)
        rss = statistics.median(r["max_rss_kib"] for r in c.runs) * 1024
        result.append({
            "program": c.program, "representation": c.module["label"], "nodes": c.nodes, "flips": m,
            "huge_pages": c.huge_pages, "passes": c.passes, "runs": k, "ticks": ticks,
            "ns_per_flip": whole["ns"], "ns_low": whole["low"], "ns_high": whole["high"], "ns_se": whole["se"],
            "user_ns_per_flip": user["ns"], "user_ns_low": user["low"], "user_ns_high": user["high"],
            "user_ns_se": user["se"],
            # A loop that never took a tick has no tick figure, only the bound one tick would give.
            "tick_ns_per_flip": tick_ns if ticks else None,
            "tick_ns_at_most": None if ticks else 1 / tick_rate / (k * m) * 1e9,
            "clock_error": 1 / ticks if ticks else None,
            "tick_bias": tick_ns / user["ns"] - 1 if ticks and user["ns"] > 0 else None,
            "counted": counted,
            "capped": c.capped(args),
            "peak_bytes": rss - base[(c.program, c.huge_pages)], "predicted_bytes": c.module["bytes"][str(c.nodes)],
            "expected_edges": stats.expected_edges(c.nodes, m, seeded_edges),
            "pass_ns": figures[c][1],
            "raw": {"runs": c.runs + c.setups, "counts": {key: value for key, value in c.counts.items()
                                                          if key != "wall"} or None},
        })
    mark_relative(result)
    return result, spread, level


def mark_relative(summaries):
    """Each cell's whole cost over the fastest cell's at its N (and environment)."""
    for s in summaries:
        peers = [t["ns_per_flip"] for t in summaries if (t["nodes"], t["huge_pages"]) == (s["nodes"], s["huge_pages"])
                 and t["ns_per_flip"] > 0]
        s["relative"] = s["ns_per_flip"] / min(peers) if peers and s["ns_per_flip"] > 0 else None


def relative_width(s):
    if s["ns_low"] is None or s["ns_per_flip"] <= 0:
        return None
    return (s["ns_high"] - s["ns_low"]) / s["ns_per_flip"]


def mark_wide(summaries):
    """wide: noisier than this sweep's typical cell, so the cell's own runs (not only the machine) moved."""
    widths = [w for w in map(relative_width, summaries) if w is not None]
    typical = statistics.median(widths) if widths else None
    for s in summaries:
        w = relative_width(s)
        s["wide"] = w is None or (typical is not None and w > WIDE_FACTOR * typical)
    return typical


# ---------------------------------------------------------------- Markdown


def figure(value, digits=0):
    return "–" if value is None else f"{value:,.{digits}f}"


def interval(low, high, digits=1):
    return "–" if low is None else f"{figure(low, digits)}–{figure(high, digits)}"


def percent(value, signed=False):
    return "–" if value is None else f"{value:+.1%}" if signed else f"{value:.1%}"


def counted_digits(value):
    return "–" if value is None else f"{value:,.1f}" if abs(value) >= 10 else f"{value:.3f}"


HEADER = ("| representation | N | passes | runs | whole (ns/flip) | 95 % for another sweep (ns) | × fastest "
          "| user (ns/flip) | programs' figure (ns/flip) | its bias | instructions/flip | D1 misses/flip "
          "| LL misses/flip | peak (MiB) | graph_new (MiB) | edges | |")


def table(summaries):
    lines = [HEADER, "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|"]
    for s in summaries:
        tick = figure(s["tick_ns_per_flip"], 1) if s["tick_ns_per_flip"] is not None \
            else f"< {figure(s['tick_ns_at_most'], 1)}"
        counted = s["counted"] or {}
        flags = [f for f, on in (("wide", s["wide"]), ("capped", s["capped"]), ("huge pages", s["huge_pages"])) if on]
        lines.append(
            f"| {s['representation']} | {s['nodes']} | {s['passes']} | {s['runs']} | {figure(s['ns_per_flip'], 1)} "
            f"| {interval(s['ns_low'], s['ns_high'])} | {figure(s['relative'], 2)} "
            f"| {figure(s['user_ns_per_flip'], 1)} | {tick} | {percent(s['tick_bias'], True)} "
            f"| {counted_digits(counted.get('instructions'))} | {counted_digits(counted.get('d1_misses'))} "
            f"| {counted_digits(counted.get('ll_misses'))} "
            f"| {s['peak_bytes'] / 2**20:,.1f} | {s['predicted_bytes'] / 2**20:,.1f} | {s['expected_edges']:,.0f} "
            f"| {', '.join(flags)} |")
    return lines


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


def legend(args, flips, typical_width, spread, level):
    return (f"Each cell is M = {flips} flips per run, in at least {args.repeat} passes over the sweep (each pass "
            f"one run or more, and a setup-only run at M = 0) and {args.min_ticks} clock ticks of the programs' "
            f"loop time (at most {args.max_runs} runs or {args.max_seconds} s a cell). *whole* is user + system "
            "time of the process from wait4 (to the microsecond), less the setup-only runs, per flip: what a "
            "program like these pays, its first touches of the graph's pages included. Its interval is where a "
            "second sweep of as many passes should find the figure (95 %, from the spread of the cell's pass "
            "values and an allowance for the machine's level, which moves for every cell at once between sweeps: "
            f"{percent(level)}, one standard deviation, the larger of --machine-drift and the {percent(spread)} "
            "it moved from pass to pass in this sweep). Two cells of one sweep share the level; they are told "
            "apart by their pass spreads alone (the JSON's `ns_se`). *× fastest* is "
            "the whole cost over the fastest cell's at that N. *user* is wait4's user "
            "time alone, less the setup runs': it leaves the page faults out, but not their cache and TLB damage. "
            "*programs' figure* is the loop's user time as the programs print it, in clock ticks; *its bias* is "
            "that figure against *user*: the tick rounding at the loop's start repeats in every run, so it does "
            "not average out. The counted figures are cachegrind's, the run at M less one at M = 0, per flip "
            "(D1: first-level data-cache misses, LL: last-level data misses). *peak* is peak resident memory "
            "less the program's own at N = 2, against what `graph_new` allocates (a hash set's table comes on "
            "top of it, and an array's untouched pages are not resident); *edges* is what the graph holds at the "
            "end, as expected for uniform pairs. *wide*: the interval is more than twice as wide, relative to its "
            f"figure, as the sweep's median cell's ({percent(typical_width)}); *capped*: the cell hit its cap "
            "before its passes or its tick floor.")


def report(summaries, mach, reference, costs_ns, args, flips, typical_width, spread, level):
    lines = ["The machine:", "", *machine.machine_lines(mach), "", legend(args, flips, typical_width, spread, level),
             "",
             *table(summaries), ""]
    ref = reference_line(reference)
    if ref:
        lines += [ref, ""]
    if costs_ns:
        lines += [f"Per operation (`flip_costs`, Google Benchmark, CPU ns per call; flips and settings are the "
                  f"programs' first {flips} on the seeded graph, presence tests on the graph those flips leave):",
                  "", *flipcosts.table(costs_ns), ""]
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


def options_record(args):
    return {"argv": args.raw, **{k: v for k, v in vars(args).items() if k not in ("raw", "check_options",
                                                                                    "list_programs")}}


def results_json(mach, summaries, reference, args, mods, flips, seeded_edges, flip_costs_output, typical_width,
                 spread, level):
    return json.dumps({
        "schema": SCHEMA, "schema_version": SCHEMA_VERSION,
        "machine": mach, "options": options_record(args), "flips": flips, "seeded_edges": seeded_edges,
        "modules": [{k: m[k] for k in ("module", "program", "label", "max_nodes")} for m in mods],
        "typical_relative_width": typical_width, "machine_spread": spread, "machine_level": level,
        "reference": {"program": reference.program, "nodes": reference.nodes, "flips": reference.flips,
                      "runs": reference.runs, "line": reference_line(reference)},
        "cells": summaries,
        "google_benchmark": flip_costs_output,
    }, indent=1) + "\n"
