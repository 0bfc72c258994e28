#!/usr/bin/env python3
"""Runs the flip benchmarks side by side over a sweep of node counts.

Each program runs as a user runs it, as a separate process: its rate line is
parsed from its report and its peak resident memory is taken from the
kernel's accounting of the finished process, as GNU time reads it with wait4
(the runner cannot read it itself: a child forked from Python starts its
count at the size of the Python process).  The result goes out
three ways: a Markdown table on standard output (medians with min and max),
a CSV file with every single run, and a PNG plot drawn by gnuplot.
"""

import argparse
import csv
import datetime
import json
import math
import os
import re
import statistics
import subprocess
import sys
import tempfile

def modules(bin_dir):
    """The build's module list, as its graph_modules program prints it."""
    listing = subprocess.run([os.path.join(bin_dir, "graph_modules")], capture_output=True, text=True, check=True)
    return json.loads(listing.stdout)


PROGRAMS = {}  # program: (representation, largest node count), from the build's list

REPORT = re.compile(
    r"start: t0=\d+\.\d\d seconds\n"
    r"end: t1=\d+\.\d\d seconds\n"
    r"(?P<elapsed>\d+\.\d{6}) seconds user time elapsed\n"
    r"(?P<rate>\d+|inf) flips per second\n"
)


GNU_TIME = "/usr/bin/time"


class RunError(Exception):
    pass


def run_once(path, nodes, flips):
    """One run of one program: (flips per second, elapsed s, peak RSS in KiB)."""
    name = os.path.basename(path)
    where = f"{name} {nodes} {flips}"
    if not os.access(GNU_TIME, os.X_OK):
        raise RunError(f"{GNU_TIME} (GNU time) is needed to read each run's peak memory")
    with tempfile.NamedTemporaryFile("r") as usage:
        proc = subprocess.run([GNU_TIME, "-f", "%M", "-o", usage.name, path, str(nodes), str(flips)],
                              capture_output=True, text=True)
        usage_lines = usage.read().splitlines()
    if proc.returncode != 0:
        raise RunError(f"{where}: exit status {proc.returncode}: {proc.stderr.strip()}")
    match = REPORT.fullmatch(proc.stdout)
    if not match:
        lines = proc.stdout.splitlines()
        bad = next((l for l in lines if "flips per second" in l), lines[-1] if lines else "")
        raise RunError(f"{where}: no well-formed report; rate line {bad!r} in:\n{proc.stdout}")
    return float(match["rate"]), float(match["elapsed"]), int(usage_lines[-1])


def sweep(bin_dir, programs, node_counts, flips, repeat):
    rows = []
    for program in programs:
        path = os.path.join(bin_dir, program)
        for nodes in node_counts:
            if nodes > PROGRAMS.get(program, ("", 2**32 - 1))[1]:
                continue
            for k in range(1, repeat + 1):
                print(f"{program}: N={nodes}, run {k} of {repeat}", file=sys.stderr, flush=True)
                rate, elapsed, rss = run_once(path, nodes, flips)
                rows.append({"program": program, "nodes": nodes, "flips": flips, "run": k,
                             "flips_per_second": rate, "elapsed_s": elapsed, "max_rss_kib": rss})
    return rows


def summary(rows):
    """One entry per program and N: medians with min and max."""
    groups = {}
    for r in rows:
        groups.setdefault((r["program"], r["nodes"]), []).append(r)
    result = []
    for (program, nodes), runs in groups.items():
        rates = [r["flips_per_second"] for r in runs]
        result.append({"program": program, "nodes": nodes, "flips": runs[0]["flips"],
                       "median": statistics.median(rates), "min": min(rates), "max": max(rates),
                       "rss_kib": statistics.median(r["max_rss_kib"] for r in runs), "runs": len(runs)})
    return result


def representation(program):
    return PROGRAMS.get(program, (program,))[0]


def markdown(summaries):
    lines = ["| representation | N | M | flips/s (median) | min | max | peak RSS (MiB) | runs |",
             "|---|---:|---:|---:|---:|---:|---:|---:|"]
    for s in summaries:
        lines.append(f"| {representation(s['program'])} | {s['nodes']} | {s['flips']} | {s['median']:,.0f} "
                     f"| {s['min']:,.0f} | {s['max']:,.0f} | {s['rss_kib'] / 1024:.1f} | {s['runs']} |")
    return "\n".join(lines) + "\n"


def write_csv(path, rows):
    with open(path, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=list(rows[0]))
        writer.writeheader()
        writer.writerows(rows)


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


def plot(path, summaries, flips):
    """Flips per second against N (log axis), one line per representation."""
    programs = list(dict.fromkeys(s["program"] for s in summaries if math.isfinite(s["max"])))
    if not programs:
        raise RunError("no run lasted a clock tick: nothing to plot (take a larger M)")
    with tempfile.TemporaryDirectory() as tmp:
        plots = []
        for i, program in enumerate(programs):
            data = os.path.join(tmp, f"{i}.dat")
            with open(data, "w") as f:
                for s in summaries:
                    # A run shorter than one clock tick has no finite rate to draw.
                    if s["program"] == program and math.isfinite(s["max"]):
                        f.write(f"{s['nodes']} {s['median']} {s['min']} {s['max']}\n")
            plots.append(f"'{data}' using 1:2:3:4 with yerrorlines lw 2 pt 7 title '{representation(program)}'")
        title = f"Edge flips per second of user CPU time, M = {flips}\\n{cpu_model()}, {datetime.date.today()}"
        script = "\n".join([
            "set terminal pngcairo noenhanced size 900,560 font ',10'",
            f"set output '{path}'",
            f"set title \"{title}\"",
            "set logscale x",
            "set autoscale xfix",
            "set offsets graph 0.03, graph 0.03, 0, 0",
            "set xlabel 'N (nodes)'",
            "set ylabel 'flips per second'",
            "set yrange [0:*]",
            "set format y '%.0s%c'",
            "set grid",
            "set key top right",
            "plot " + ", ".join(plots),
        ])
        subprocess.run(["gnuplot"], input=script, text=True, check=True)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin-dir", default="build/bin", help="where the programs are (default: build/bin)")
    parser.add_argument("--programs", default="",
                        help="comma-separated programs to run (default: every module's)")
    parser.add_argument("--nodes", default="1000,2000,5000,10000,20000,50000",
                        help="comma-separated node counts N (default: 1000,2000,5000,10000,20000,50000)")
    parser.add_argument("--flips", type=int, default=1000000, help="flips M per run (default: 1000000)")
    parser.add_argument("--repeat", type=int, default=3, help="runs per program and N (default: 3)")
    parser.add_argument("--out", default="results", help="folder for the CSV file and the plot (default: results)")
    parser.add_argument("--no-plot", action="store_true", help="skip the gnuplot plot")
    parser.add_argument("--list-programs", action="store_true", help="print the build's programs, one a line, and stop")
    args = parser.parse_args(argv)
    PROGRAMS.update({m["program"]: (m["label"], m["max_nodes"]) for m in modules(args.bin_dir)})
    if args.list_programs:
        print("\n".join(PROGRAMS))
        return 0
    if not args.programs:
        args.programs = ",".join(PROGRAMS)

    node_counts = [int(n) for n in args.nodes.split(",")]
    try:
        rows = sweep(args.bin_dir, args.programs.split(","), node_counts, args.flips, args.repeat)
        if not rows:
            raise RunError("no program ran")
        summaries = summary(rows)
        os.makedirs(args.out, exist_ok=True)
        table = markdown(summaries)
        sys.stdout.write(table)
        with open(os.path.join(args.out, "flip_rates.md"), "w") as f:
            f.write(table)
        write_csv(os.path.join(args.out, "flip_rates.csv"), rows)
        if not args.no_plot:
            plot(os.path.join(args.out, "flip_rates.png"), summaries, args.flips)
    except (RunError, OSError, subprocess.CalledProcessError) as e:
        print(f"compare: {e}", file=sys.stderr)
        return 1
    print(f"compare: wrote {args.out}/flip_rates.csv, .md" + ("" if args.no_plot else " and .png"), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
