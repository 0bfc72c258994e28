"""The plot: three panels over one x axis (N from the sweep's first to its last), the whole cost per flip
with its interval, the counted work per flip, and memory.  gnuplot runs in the folder it draws in and reads
its data by relative names, so no path of the user's ever enters its script; every text in it is quoted."""

import os
import shutil

from . import process
from .errors import Failure

PNG = "flip_rates.png"


def quote(text):
    """A gnuplot single-quoted string: inside one, a quote is written twice and nothing else is special."""
    return "'" + str(text).replace("'", "''") + "'"


def dquote(text):
    """A gnuplot double-quoted string, for texts with line breaks: backslashes and quotes escaped."""
    return '"' + str(text).replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def series(summaries):
    return list(dict.fromkeys((s["representation"], s["huge_pages"]) for s in summaries))


def stop_reasons(summaries, mods, nodes, memory_cap):
    """{representation: why its line stops before the sweep's last N}, for the lines that do."""
    last_n = max(nodes)
    reasons = {}
    for m in mods:
        mine = [s for s in summaries if s["program"] == m["program"]]
        if not mine:
            continue
        top = max(s["nodes"] for s in mine)
        if top < last_n:
            after = min(n for n in nodes if n > top)
            reasons[m["label"]] = (top, f"node limit {m['max_nodes']}" if after > m["max_nodes"]
                                   else f"memory cap {memory_cap // 10**9} GB")
    return reasons


def positive(*values):
    return all(v is not None and v > 0 for v in values)


def data_files(summaries, folder):
    """One data file per line of the plot; returns [(name, representation, huge, has memory model)]."""
    made = []
    for i, (rep, huge) in enumerate(series(summaries)):
        mine = [s for s in summaries if (s["representation"], s["huge_pages"]) == (rep, huge)]
        name = f"{i}.dat"
        with open(os.path.join(folder, name), "w") as f:
            for s in mine:
                counted = s["counted"] or {}
                row = [s["nodes"], s["ns_per_flip"], s["ns_low"], s["ns_high"], s["user_ns_per_flip"],
                       counted.get("instructions"), counted.get("ll_misses"),
                       s["peak_bytes"] / 2**20, s["predicted_bytes"] / 2**20]
                f.write(" ".join("NaN" if v is None or (isinstance(v, float) and v <= 0) or
                                 (not isinstance(v, (int, float))) else repr(float(v)) for v in row) + "\n")
        # graph_new's count is the memory only where it is most of the peak (the arrays); for a hash set
        # it counts the degree arrays and not the table, so it would be a line two decades below its points.
        largest = max(mine, key=lambda s: s["nodes"])
        model = largest["predicted_bytes"] >= 0.5 * max(largest["peak_bytes"], 1)
        made.append((name, rep + (" (huge pages)" if huge else ""), huge, model))
    return made


def script(summaries, mach, costs_ns, folder, mods, nodes, memory_cap, flips, seeded_edges):
    made = data_files(summaries, folder)
    cost, work, memory = [], [], []
    for i, (name, title, _, model) in enumerate(made):
        color = i + 1
        cost.append(f"{quote(name)} using 1:2:3:4 with yerrorlines lc {color} lw 2 pt 7 "
                    f"title {quote(title + ': whole cost')}")
        cost.append(f"{quote(name)} using 1:5 with linespoints lc {color} dt 2 pt 6 title {quote(title + ': user')}")
        work.append(f"{quote(name)} using 1:6 axes x1y1 with linespoints lc {color} lw 2 pt 7 "
                    f"title {quote(title + ': instructions')}")
        work.append(f"{quote(name)} using 1:7 axes x1y2 with linespoints lc {color} dt 2 pt 6 "
                    f"title {quote(title + ': LL misses')}")
        memory.append(f"{quote(name)} using 1:8 with points lc {color} pt 7 title {quote(title + ': peak')}")
        if model:
            memory.append(f"{quote(name)} using 1:9 with lines lc {color} dt 2 title {quote(title + ': graph_new')}")
    draws = sorted((n, ns) for (name, n), ns in costs_ns.items() if name == "draw" and ns > 0)
    if draws:
        with open(os.path.join(folder, "draw.dat"), "w") as f:
            f.writelines(f"{n} {ns}\n" for n, ns in draws)
        cost.append("'draw.dat' using 1:2 with lines lc rgb 'black' dt 3 lw 2 title 'the draw alone (two rand())'")
    labels = []
    for rep, (top, why) in stop_reasons(summaries, mods, nodes, memory_cap).items():
        y = next(s["ns_per_flip"] for s in summaries if s["representation"] == rep and s["nodes"] == top)
        if y and y > 0:
            labels.append(f"set label {quote(rep + ' stops: ' + why)} at {top},{y} offset 1,1 front font ',8'")
    low, high = min(nodes), max(nodes)
    title = (f"Edge flips, M = {flips} per run on {seeded_edges} seeded edges\n{mach['cpu']}, {mach['cores']} "
             f"cores, {mach['hypervisor']}; {mach['compiler']}, {mach['glibc']}, GLib {mach['glib']}; "
             f"{mach['date'][:10]}, commit {mach['commit']}")
    return "\n".join([
        "set terminal pngcairo noenhanced size 1200,1400 font ',10'",
        f"set output {quote(PNG)}",
        f"set multiplot layout 3,1 title {dquote(title)}",
        # The same x range and margins in every panel, so that one N is at one place in all three.
        "set logscale x", f"set xrange [{low / 1.25}:{high * 1.25}]",
        "set xtics (" + ", ".join(f"'{n}' {n}" for n in sorted(nodes)) + ")",
        "set lmargin at screen 0.08", "set rmargin at screen 0.66",
        "set grid", "set key outside right top", "set xlabel 'N (nodes)'", "set format y '%g'",
        "set logscale y", "set ylabel 'ns per flip'",
        "set title 'Cost of a flip: user + system time less the setup runs (error bars: 95 % for another sweep), "
        "and user time alone'",
        *labels,
        "plot " + (", ".join(cost) if cost else "NaN notitle"),
        "unset label",
        "set ylabel 'instructions per flip'", "set y2label 'last-level data misses per flip'",
        "set logscale y2", "set y2tics", "set ytics nomirror",
        "set title 'Counted work per flip (cachegrind, the run at M less one at M = 0)'",
        "plot " + (", ".join(work) if work else "NaN notitle"),
        "unset y2label", "unset y2tics", "unset logscale y2", "set ytics mirror",
        "set ylabel 'MiB'",
        "set title 'Peak resident memory above the program at N = 2; graph_new''s allocation where it is the memory'",
        "plot " + (", ".join(memory) if memory else "NaN notitle"),
        "unset multiplot",
    ]) + "\n"


def drawer(summaries, mach, costs_ns, mods, nodes, memory_cap, flips, seeded_edges, time_limit=120):
    """draw(folder) for files.publish: writes the plot there, checked, and returns the names it made."""
    def draw(folder):
        text = script(summaries, mach, costs_ns, folder, mods, nodes, memory_cap, flips, seeded_edges)
        with open(os.path.join(folder, "plot.gp"), "w") as f:
            f.write(text)
        finished = process.run(["gnuplot", "plot.gp"], time_limit=time_limit, cwd=folder, where="gnuplot")
        problem = process.describe_exit(finished)
        last = finished.stderr.decode(errors="replace").strip().splitlines()
        if problem:
            raise Failure(f"gnuplot failed: {last[-1] if last else problem}")
        return [PNG]
    return draw


def available():
    return shutil.which("gnuplot") is not None
