"""A study with chains that mix (--swaps auto, the default for --samples K) against the same study of
independent chains of 10 E trials each (--swaps 10E, what a study took before), the real program run
as a user runs it: A B A B ..., each pair on one graph back to back, the medians of each and their
ratio.  Wall time from the parent's clock around the process; CPU (user + system) from wait4; the
trials each run did from its --json report.

    /usr/bin/python3 mixing_speed.py EDGE_SWAPS_PROGRAM WORK_DIR [--pairs P] [--threads T]
                                     [--markdown FILE] [--json FILE]

Graphs: as-22july06 from graph-tool's collection (1000 samples, triangles and assortativity) and a
seeded G(N, E) of 1e5 nodes and 1e6 edges (100 and 1000 samples, assortativity; the 10E
study of 1000 takes a minute or more a run).  Exits 77 (CTest's skip)
when graph-tool cannot be imported."""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time


def as_22july06(work):
    try:
        import graph_tool.collection as collection
    except ImportError as e:
        print("graph-tool is not importable by", sys.executable, "-", e, "- skipped")
        sys.exit(77)
    path = os.path.join(work, "as-22july06.txt")
    with open(path, "w") as f:
        f.writelines("%d %d\n" % (int(e.source()), int(e.target())) for e in collection.data["as-22july06"].edges())
    return ["--input", path]


def run(program, args):
    """The run's wall seconds, CPU seconds (user + system) and its --json report."""
    start = time.monotonic()
    p = subprocess.Popen([program] + args + ["--json"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = p.stdout.read()
    p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s %s: exit status %d" % (program, " ".join(args), os.waitstatus_to_exitcode(status)))
    return wall, usage.ru_utime + usage.ru_stime, json.loads(out.decode().strip().splitlines()[-1])


def compare(program, name, graph, samples, stats, pairs, threads):
    common = graph + ["--samples", str(samples), "--statistics", stats, "--threads", str(threads), "--seed", "1"]
    edges = run(program, graph + ["--swaps", "0", "--seed", "1"])[2]["edges"]
    runs = {"auto": common, "10E": common + ["--swaps", str(10 * edges)]}
    figures = {k: {"wall": [], "cpu": []} for k in runs}
    for _ in range(pairs):
        for k in ("10E", "auto"):
            wall, cpu, report = run(program, runs[k])
            figures[k]["wall"].append(wall)
            figures[k]["cpu"].append(cpu)
            figures[k]["trials_e"] = report["trials"] / edges
            print("%s %s: wall %.3f s, cpu %.3f s" % (name, k, wall, cpu), flush=True)
    for f in figures.values():
        f["wall_median"] = statistics.median(f["wall"])
        f["cpu_median"] = statistics.median(f["cpu"])
    return {"graph": name, "edges": edges, "samples": samples, "statistics": stats, "threads": threads,
            "pairs": pairs, "runs": figures,
            "wall_ratio": figures["10E"]["wall_median"] / figures["auto"]["wall_median"],
            "cpu_ratio": figures["10E"]["cpu_median"] / figures["auto"]["cpu_median"]}


def markdown(results):
    lines = ["| graph | E | samples, statistics, threads | run | trials (E) | wall median (s) | CPU median (s) "
             "| wall ratio | CPU ratio |", "|---|---|---|---|---|---|---|---|---|"]
    for r in results:
        for k in ("10E", "auto"):
            f = r["runs"][k]
            head = [r["graph"], str(r["edges"]), "%d, %s, %d" % (r["samples"], r["statistics"], r["threads"])]
            tail = ["%.2fx" % r["wall_ratio"], "%.2fx" % r["cpu_ratio"]] if k == "auto" else ["1", "1"]
            lines.append("| " + " | ".join((head if k == "10E" else ["", "", ""]) + [
                "`--swaps %s`" % ("auto" if k == "auto" else "10E"), "%.0f" % f["trials_e"],
                "%.3f" % f["wall_median"], "%.3f" % f["cpu_median"]] + tail) + " |")
    return "\n".join(lines) + "\n"


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("program")
    p.add_argument("work")
    p.add_argument("--pairs", type=int, default=6)
    p.add_argument("--threads", type=int, default=6)
    p.add_argument("--markdown", help="the table as Markdown, to this file")
    p.add_argument("--json", help="every figure, to this file")
    a = p.parse_args()
    os.makedirs(a.work, exist_ok=True)
    results = [compare(a.program, "as-22july06", as_22july06(a.work), 1000, "triangles,assortativity", a.pairs,
                       a.threads)]
    results += [compare(a.program, "G(N, E), N 1e5, E 1e6", ["--nodes", "1e5", "--edges", "1e6"], k, "assortativity",
                        a.pairs, a.threads) for k in (100, 1000)]
    if a.markdown:
        with open(a.markdown, "w") as f:
            f.write(markdown(results))
    if a.json:
        with open(a.json, "w") as f:
            json.dump(results, f, indent=1)
    print(markdown(results), end="")
    return 0


if __name__ == "__main__":
    sys.exit(main())
