"""The automatic chains' samples (--swaps auto) against the reference ensemble: for each network and
each statistic of its kind, 1000 samples of edge_swaps --samples 1000 (the default, automatic) against
1000 independent chains of 100 E trials each (--swaps 100E), both from the program itself: SciPy's
two-sample Kolmogorov-Smirnov p, and the difference of the means in standard errors of the difference;
beside them the automatic run's own checks (the lag-1 autocorrelation over successive samples within
chains and its p, Geyer's effective sample size), its burn-ins, its gap and the trials it took.

    /usr/bin/python3 ensemble_check.py EDGE_SWAPS_PROGRAM WORK_DIR [--all] [--threads T]
                                       [--markdown FILE] [--json FILE]

Without --all, the small networks (karate, lesmis, davis: the test, a few seconds); with --all also
as-22july06, email-Enron (undirected), polblogs, celegansneural (directed) from graph-tool's collection and
the Serengeti food web's plants and the mammals that eat them (two-mode, graph-tool's serengeti-foodweb:
the arcs from its 129 basal species).  Exits 1 when a KS p is at most 0.01, a mean is 3 standard errors
or more off, or a lag-1 test rejects (p below 0.01 over the run's tests); 77 (CTest's skip) when NetworkX,
NumPy or SciPy (or, with --all, graph-tool) cannot be imported."""
import argparse
import json
import math
import os
import subprocess
import sys
import time

try:
    import networkx as nx
    import numpy as np
    from scipy import stats
except ImportError as e:
    print("networkx, numpy or scipy is not importable by", sys.executable, "-", e, "- skipped")
    sys.exit(77)

SAMPLES = 1000
REFERENCE_E = 100
STATISTICS = {"undirected": "triangles,transitivity,squares,assortativity",
              "directed": "reciprocity,triad_census,assortativity",
              "two-mode": "cooccurrence,c_score,nodf"}
FLAGS = {"undirected": [], "directed": ["--directed"], "two-mode": ["--bipartite"]}


def write_pairs(path, pairs):
    with open(path, "w") as f:
        f.writelines("%s %s\n" % p for p in pairs)
    return path


def networkx_networks(work):
    davis = nx.davis_southern_women_graph()
    women = {n for n, d in davis.nodes(data=True) if d["bipartite"] == 0}
    davis_pairs = [("w%d" % sorted(women).index(a), "e%s" % b) if a in women else
                   ("w%d" % sorted(women).index(b), "e%s" % a) for a, b in davis.edges()]
    lesmis = nx.convert_node_labels_to_integers(nx.les_miserables_graph())
    return [("karate", "undirected", write_pairs(os.path.join(work, "karate.txt"), nx.karate_club_graph().edges())),
            ("lesmis", "undirected", write_pairs(os.path.join(work, "lesmis.txt"), lesmis.edges())),
            ("davis", "two-mode", write_pairs(os.path.join(work, "davis.txt"), davis_pairs))]


def graph_tool_networks(work):
    try:
        import graph_tool.collection as collection
    except ImportError as e:
        print("graph-tool is not importable by", sys.executable, "-", e, "- skipped")
        sys.exit(77)
    nets = []
    for name, kind in [("as-22july06", "undirected"), ("email-Enron", "undirected"), ("polblogs", "directed"),
                       ("celegansneural", "directed")]:
        g = collection.data[name]
        pairs = [(int(e.source()), int(e.target())) for e in g.edges()]
        nets.append((name, kind, write_pairs(os.path.join(work, name + ".txt"), pairs)))
    food = collection.data["serengeti-foodweb"]
    indegree = food.get_in_degrees(food.get_vertices())
    plants = {int(v) for v in food.vertices() if indegree[int(v)] == 0}
    eaten = [("p%d" % int(e.source()), "m%d" % int(e.target())) for e in food.edges() if int(e.source()) in plants]
    nets.append(("serengeti plants x mammals", "two-mode", write_pairs(os.path.join(work, "serengeti.txt"), eaten)))
    return nets


def run(program, args):
    start = time.monotonic()
    done = subprocess.run([program] + args, capture_output=True, text=True)
    if done.returncode not in (0, 3):
        sys.exit("edge_swaps %s failed: %s" % (" ".join(args), done.stderr.strip()))
    return done, time.monotonic() - start


def rows(path):
    with open(path) as f:
        header = f.readline().strip().split(",")[1:]
        values = np.array([[float(x) for x in line.strip().split(",")[1:]] for line in f])
    return header, values


def summaries(statistics):
    """The JSON report's statistics, one entry a column named as the rows' header names it."""
    flat = {}
    for name, summary in statistics.items():
        if "observed" in summary:
            flat[name] = summary
        else:
            flat.update((name + "." + part, s) for part, s in summary.items())
    return flat


def compare(program, work, name, kind, path, threads):
    base = ["--input", path, "--samples", str(SAMPLES), "--statistics", STATISTICS[kind], "--threads", str(threads),
            "--quiet", "--json"] + FLAGS[kind]
    # The graph's edges as the program keeps them (loops and repeated pairs dropped).
    edges = json.loads(run(program, ["--input", path, "--swaps", "0", "--json"] + FLAGS[kind])[0].stdout)["edges"]
    stem = os.path.join(work, name.split()[0])
    ref_done, ref_wall = run(program, base + ["--swaps", str(REFERENCE_E * edges), "--seed", "101",
                                              "--statistics-out", stem + "_reference.csv"])
    auto_done, auto_wall = run(program, base + ["--seed", "202", "--statistics-out", stem + "_auto.csv"])
    report = json.loads(auto_done.stdout)
    header, ref = rows(stem + "_reference.csv")
    _, auto = rows(stem + "_auto.csv")
    checks = summaries(report["statistics"])
    mixing = report["mixing"]
    net = {"network": name, "kind": kind, "edges": edges, "chains": mixing["chains"],
           "burn_in_e": mixing["burn_in_e"], "gap_e": mixing["gap_e"], "trials_e": report["trials"] / edges,
           "reference_trials_e": REFERENCE_E * SAMPLES, "auto_wall_s": auto_wall, "reference_wall_s": ref_wall,
           "warnings": report["warnings"], "columns": []}
    for c, column in enumerate(header):
        a, r = auto[:, c], ref[:, c]
        if np.ptp(a) == 0 and np.ptp(r) == 0:
            continue  # a value no sample moves (a census class no graph of these degrees has)
        se = math.sqrt(a.var(ddof=1) / len(a) + r.var(ddof=1) / len(r))
        check = checks[column]
        net["columns"].append({"statistic": column, "reference_mean": float(r.mean()), "auto_mean": float(a.mean()),
                               "mean_z": float((a.mean() - r.mean()) / se) if se > 0 else 0.0,
                               "ks_p": float(stats.ks_2samp(a, r).pvalue), "lag1": check["lag1"],
                               "lag1_p": check["lag1_p"], "ess": check["ess"]})
    return net


def failures(net):
    tests = len(net["columns"]) + 1
    out = []
    for c in net["columns"]:
        if not c["ks_p"] > 0.01:
            out.append("%s %s: KS p %.3g" % (net["network"], c["statistic"], c["ks_p"]))
        if not abs(c["mean_z"]) < 3:
            out.append("%s %s: the means %.2f standard errors apart" % (net["network"], c["statistic"], c["mean_z"]))
        if c["lag1_p"] is not None and c["lag1_p"] < 0.01 / tests:
            out.append("%s %s: lag-1 %.3f, p %.2g" % (net["network"], c["statistic"], c["lag1"], c["lag1_p"]))
    return out


def markdown(nets):
    lines = ["| network | kind | E | chains | burn-in (E: least, median, most) | gap (E) | trials (E) | statistic | "
             "reference mean | auto mean | difference (SE) | KS p | lag-1 (p) | ESS |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for net in nets:
        for k, c in enumerate(net["columns"]):
            head = ["", "", "", "", "", "", ""] if k else [
                net["network"], net["kind"], str(net["edges"]), str(net["chains"]),
                "%.1f, %.1f, %.1f" % tuple(net["burn_in_e"]), "%.2f-%.2f" % tuple(net["gap_e"]),
                "%.0f (of %d)" % (net["trials_e"], net["reference_trials_e"])]
            lag = "-" if c["lag1"] is None else "%.3f (%.2f)" % (c["lag1"], c["lag1_p"])
            lines.append("| " + " | ".join(head + [
                "`%s`" % c["statistic"], "%.6g" % c["reference_mean"], "%.6g" % c["auto_mean"], "%+.2f" % c["mean_z"],
                "%.3f" % c["ks_p"], lag, "%.0f" % c["ess"]]) + " |")
    return "\n".join(lines) + "\n"


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("program")
    p.add_argument("work")
    p.add_argument("--all", action="store_true", help="the eight networks, not only the small ones")
    p.add_argument("--threads", type=int, default=4)
    p.add_argument("--markdown", help="the table as Markdown, to this file")
    p.add_argument("--json", help="every figure, to this file")
    a = p.parse_args()
    os.makedirs(a.work, exist_ok=True)
    nets = networkx_networks(a.work) + (graph_tool_networks(a.work) if a.all else [])
    results = [compare(a.program, a.work, *n, a.threads) for n in nets]
    if a.markdown:
        with open(a.markdown, "w") as f:
            f.write(markdown(results))
    if a.json:
        with open(a.json, "w") as f:
            json.dump(results, f, indent=1)
    print(markdown(results), end="")
    bad = [f for net in results for f in failures(net)]
    for f in bad:
        print("differs:", f)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
