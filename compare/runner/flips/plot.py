"""The plot: three panels over one x axis (N from the sweep's first to its last), the whole cost per flip
with its interval, the counted work per flip, and memory.  gnuplot runs in the folder it draws in and reads
its data by relative names, so no path of the user's ever enters its script; every text in it is quoted."""

import os

from . import record
from ..common import machine
from ..common.gnuplot import dquote, quote
from ..common.gnuplot import run as gnuplot

PNG = "flip_rates.png"


def series(summaries):
    return list(dict.fromkeys((s["representation"], s["huge_pages"]) for s in summaries))


def value(v):
    """A figure the log axes can show, else NaN (gnuplot leaves the point out)."""
    return repr(float(v)) if isinstance(v, (int, float)) and v > 0 else "NaN"


COLUMNS = ("nodes", "ns", "low", "high", "user", "instructions", "ll", "peak", "graph_new")


def data_files(summaries, folder):
    """One data file per line of the plot; returns [(name, title, has memory model, columns with a figure)]."""
    made = []
    for i, (rep, huge) in enumerate(series(summaries)):
        mine = [s for s in summaries if (s["representation"], s["huge_pages"]) == (rep, huge)]
        name = f"{i}.dat"
        shown = set()
        with open(os.path.join(folder, name), "w") as f:
            for s in mine:
                counted = s["counted"] or {}
                ns = s["ns_per_flip"]
                # A low end at or below 0 cannot be drawn on a log axis: the bar goes down to a tenth.
                low = s["ns_low"] if s["ns_low"] is not None and s["ns_low"] > 0 else (ns / 10 if ns > 0 else None)
                row = dict(zip(COLUMNS, [s["nodes"], ns, low, s["ns_high"] or ns, s["user_ns_per_flip"],
                                         counted.get("instructions"), counted.get("ll_misses"),
                                         s["peak_bytes"] / 2**20, s["predicted_bytes"] / 2**20]))
                shown |= {k for k, v in row.items() if value(v) != "NaN"}
                f.write(" ".join(value(row[k]) for k in COLUMNS) + "\n")
        # graph_new's count is the memory only where it is most of the peak (the arrays); for a hash set
        # it counts the degree arrays and not the table, so it would be a line two decades below its points.
        largest = max(mine, key=lambda s: s["nodes"])
        if largest["predicted_bytes"] < 0.5 * max(largest["peak_bytes"], 1):
            shown.discard("graph_new")
        if not {"low", "high"} <= shown:
            shown.discard("ns")
        made.append((name, rep + (" (huge pages)" if huge else ""), shown))
    return made


def script(summaries, mach, costs_ns, folder, mods, nodes, memory_cap, flips, seeded_edges):
    made = data_files(summaries, folder)
    cost, work, memory = [], [], []
    for i, (name, title, shown) in enumerate(made):
        color = i + 1
        clauses = [
            (cost, "ns", "1:2:3:4", f"yerrorlines lc {color} lw 2 pt 7", "whole cost"),
            (cost, "user", "1:5", f"linespoints lc {color} dt 2 pt 6", "user"),
            (work, "instructions", "1:6", f"linespoints axes x1y1 lc {color} lw 2 pt 7", "instructions"),
            (work, "ll", "1:7", f"linespoints axes x1y2 lc {color} dt 2 pt 6", "LL misses"),
            (memory, "peak", "1:8", f"points lc {color} pt 7", "peak"),
            (memory, "graph_new", "1:9", f"lines lc {color} dt 2", "graph_new"),
        ]
        for panel, column, using, style, what in clauses:
            if column in shown:
                panel.append(f"{quote(name)} using {using} with {style} title {quote(title + ': ' + what)}")
    draws = sorted((n, ns) for (name, n), ns in costs_ns.items() if name == "draw" and ns > 0)
    if draws:
        with open(os.path.join(folder, "draw.dat"), "w") as f:
            f.writelines(f"{n} {ns}\n" for n, ns in draws)
        cost.append("'draw.dat' using 1:2 with lines lc rgb 'black' dt 3 lw 2 title 'the draw alone (two rand())'")
    labels = []
    for rep, (top, why) in record.stops(summaries, {m["label"]: m for m in mods}, nodes, memory_cap).items():
        y = next(s["ns_per_flip"] for s in summaries if s["representation"] == rep and s["nodes"] == top
                 and not s["huge_pages"])
        if y and y > 0:
            labels.append(f"set label {quote(rep + ' stops at ' + why)} at {top},{y} offset 1,1 front font ',8'")
    low, high = min(nodes), max(nodes)
    title = (f"Edge flips, M = {flips} per run on {seeded_edges} seeded edges\n{machine.name(mach)}, {mach['cores']} "
             f"cores, {mach['hypervisor']}; {mach['compiler']}, {mach['glibc']}, GLib {mach['glib']}; "
             f"{mach['date'][:10]}, commit {mach['commit']}")
    head = [
        "set terminal pngcairo noenhanced size 1200,1400 font ',10'",
        f"set output {quote(PNG)}",
        f"set multiplot layout {max(1, sum(1 for p in (cost, work, memory) if p))},1 title {dquote(title)}",
        # The same x range and margins in every panel, so that one N is at one place in all of them.
        "set logscale x", f"set xrange [{low / 1.25}:{high * 1.25}]",
        "set xtics (" + ", ".join(f"'{n}' {n}" for n in sorted(nodes)) + ")",
        "set lmargin at screen 0.08", "set rmargin at screen 0.66",
        "set grid", "set key outside right top", "set xlabel 'N (nodes)'", "set format y '%g'", "set logscale y",
    ]
    panels = []
    if not (cost or work or memory):
        return "\n".join([*head, "set yrange [1:10]", "set label 'no figure above 0 to plot' at graph 0.4,0.5",
                          "plot NaN notitle", "unset multiplot"]) + "\n"
    if cost:
        panels += ["set ylabel 'ns per flip'",
                   "set title 'Cost of a flip: user + system time less the setup runs (error bars: 95 % for "
                   "another sweep), and user time alone'", *labels, "plot " + ", ".join(cost), "unset label"]
    if work:
        panels += ["set ylabel 'instructions per flip'", "set y2label 'last-level data misses per flip'",
                   "set logscale y2", "set y2tics", "set ytics nomirror",
                   "set title 'Counted work per flip (cachegrind, the run at M less one at M = 0)'",
                   "plot " + ", ".join(work),
                   "unset y2label", "unset y2tics", "unset logscale y2", "set ytics mirror"]
    if memory:
        panels += ["set ylabel 'MiB'",
                   "set title 'Peak resident memory above the program at N = 2; graph_new''s allocation where it "
                   "is the memory'", "plot " + ", ".join(memory)]
    return "\n".join([*head, *panels, "unset multiplot"]) + "\n"


def drawer(summaries, mach, costs_ns, mods, nodes, memory_cap, flips, seeded_edges):
    """draw(folder) for files.publish: writes the plot there and returns the names it made."""
    def draw(folder):
        gnuplot(folder, script(summaries, mach, costs_ns, folder, mods, nodes, memory_cap, flips, seeded_edges))
        return [PNG]
    return draw

