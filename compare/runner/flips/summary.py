"""The committed flip runs' sections of the README: the Results (every committed machine's run, and the
conclusions the runs carry) and "Which to pick", written from results/<machine>/flip_rates.json so that they
cannot go stale.  A conclusion names its figure (the whole cost per flip, and user time where the two orders differ),
the ratio to the fastest, "tied" where the run cannot tell two apart, the counted work behind it, where a line
stops and why, and whether it holds on every committed machine or moves with the machine."""

from . import costs, record, stats
from ..common import machine
from ..common.tables import DASH, Column, fixed, markdown, percent

MARKERS = ("results", "which to pick")  # the sections written from the committed flip results
BY = "compare/compare.py --readme"


# ---------------------------------------------------------------- reading the runs


def flips_cells(result):
    return [c for c in result["cells"] if not c["huge_pages"]]


def name(result):
    return machine.name(result["machine"])


def ns(value):
    return "–" if value is None else f"{value:,.0f}" if value >= 100 else f"{value:.1f}"


def tied(c, fastest):
    """Two cells of one run that their errors cannot tell apart (the machine's level is common to both)."""
    return c is fastest or not stats.apart(c, fastest)


def ranking(cells, figure="ns_per_flip"):
    ranked = sorted((c for c in cells if c[figure] is not None and c[figure] > 0), key=lambda c: c[figure])
    return ranked


def counted_text(c):
    k = c["counted"]
    if not k:
        return ""
    return f"; {k['instructions']:,.0f} instructions, {k['ll_misses']:.2f} LL misses"


def known_modules(runs):
    """{label: module} from every run that lists its modules (a file may not)."""
    return {m["label"]: m for r in runs for m in r["modules"]}


def stops(result, n, nodes, modules):
    """Why the lines of this machine's run that stop just before n stop (record.stops)."""
    reasons = record.stops(flips_cells(result), modules, nodes, result["memory_cap"])
    return [f"{rep} stops " + ("(the run's file does not say why)" if why.startswith("the run's") else f"at {why}")
            for rep, (top, why) in sorted(reasons.items()) if min(m for m in nodes if m > top) == n]


def fastest_set(cells):
    ranked = ranking(cells)
    return {c["representation"] for c in ranked if tied(c, ranked[0])} if ranked else set()


def conclusion_line(result, n, nodes, modules):
    cells = [c for c in flips_cells(result) if c["nodes"] == n]
    ranked = ranking(cells)
    if not ranked:
        return None
    first = ranked[0]
    parts = []
    for c in ranked:
        how = "fastest" if c is first else f"{c['relative']:.2f}×" + (", tied" if tied(c, first) else "")
        parts.append(f"{c['representation']} {ns(c['ns_per_flip'])} ns ({how}{counted_text(c)})")
    line = f"  - {name(result)}: " + ", ".join(parts)
    by_user = [c["representation"] for c in ranking(cells, "user_ns_per_flip")]
    if len(by_user) == len(ranked) and by_user != [c["representation"] for c in ranked]:
        line += (f"; in user time alone the order is {', '.join(by_user)} (the whole cost holds a fresh graph's "
                 "first touches of its pages, kernel time that a long chain would amortise; user time leaves them "
                 "out but keeps their cache and TLB damage)")
    notes = stops(result, n, nodes, modules)
    if notes:
        line += "; " + "; ".join(notes)
    return line + "."


def conclusions(runs):
    nodes = sorted({c["nodes"] for r in runs for c in flips_cells(r)})
    lines = ["Conclusions, generated from the committed runs. The figure is the whole cost per flip (user + "
             "system time less the setup-only runs); \"tied\" means the two differ by less than their errors in "
             "that run (the spread of their passes; the machine's level is common to both), so the run cannot "
             "tell them apart; the counted figures (per flip, where a run has them) give the reason.", ""]
    for n in nodes:
        lines.append(f"- **N = {n}**")
        lines += [line for line in (conclusion_line(r, n, nodes, known_modules(runs)) for r in runs) if line]
        on = [r for r in runs if any(c["nodes"] == n for c in flips_cells(r))]
        sets = [fastest_set([c for c in flips_cells(r) if c["nodes"] == n]) for r in on]
        if len(runs) > 1:
            if len(on) < len(runs):
                lines.append(f"  - Run at this N on {len(on)} of the {len(runs)} committed machines only.")
            elif all(s == sets[0] for s in sets):
                lines.append(f"  - Holds on every committed machine: the fastest is {' and '.join(sorted(sets[0]))}"
                             + (" (tied)" if len(sets[0]) > 1 else "") + ".")
            else:
                which = "; ".join(f"{' and '.join(sorted(s))} on {name(r)}" for s, r in zip(sets, on))
                lines.append(f"  - Moves with the machine: the fastest is {which}.")
    return lines


# ---------------------------------------------------------------- the sections


COMPACT = [
    Column("representation", None, lambda c: c["representation"], text=True),
    Column("N", None, lambda c: str(c["nodes"])),
    Column("whole", "ns/flip", lambda c: ns(c["ns_per_flip"])),
    Column("95 % interval", "ns", lambda c: DASH if c["ns_low"] is None else f"{ns(c['ns_low'])}–{ns(c['ns_high'])}"),
    Column("× fastest", None, lambda c: fixed(c["relative"], 2)),
    Column("user", "ns/flip", lambda c: ns(c["user_ns_per_flip"])),
    Column("programs' figure", "ns/flip", lambda c: ns(c["tick_ns_per_flip"])),
    Column("its bias", None, lambda c: percent(c["tick_bias"], True)),
    Column("instructions/flip", None, lambda c: fixed((c["counted"] or {}).get("instructions"), 1)),
    Column("LL misses/flip", None, lambda c: fixed((c["counted"] or {}).get("ll_misses"), 3)),
    Column("peak", "MiB", lambda c: fixed(c["peak_bytes"] / 2**20, 1)),
    Column("", None, lambda c: ", ".join(f for f, on in (("wide", c["wide"]), ("capped", c["capped"])) if on),
           text=True),
]


def compact_table(result):
    return markdown(COMPACT, flips_cells(result))


def machine_section(folder, result, link="results"):
    """One machine's run; link names results/ in the links (relative to the page)."""
    m = result["machine"]
    where, href = f"results/{folder}/", f"{link}/{folder}/"
    kind = result["interval"] or (
        "95 % interval for another sweep (from the spread of the cell's passes and an allowance of "
        f"{result['machine_level']:.0%} for the machine's level, which moves for every cell at once between sweeps)")
    lines = [f"### {machine.name(m)} ({m['date'][:10]}, commit {m['commit']})", "", *machine.machine_lines(m), "",
             f"M = {result['flips']} flips per run. The interval is the {kind}. The full table, every run and the "
             f"plot are in [`{where}`]({href}flip_rates.md). *its bias* is the programs' tick figure against "
             "wait4's precise user time.", "", *compact_table(result), ""]
    if result["reference_line"]:
        lines += [result["reference_line"] + (f" From pass to pass the machine's speed moved by "
                                              f"{result['machine_spread']:.1%} for all cells at once (one standard "
                                              "deviation), which the intervals hold."
                                              if result["machine_spread"] else ""), ""]
    if result["costs_ns"]:
        clock = f", {result['costs_clock']}" if result["costs_clock"] else ""
        lines += [f"Per operation (`flip_costs`, ns per call{clock}):", "", *costs.table(result["costs_ns"]), ""]
    lines += [f"![ns per flip, counted work and memory against N on {machine.name(m)}]({href}flip_rates.png)", ""]
    return lines


def ordered(runs_by_folder):
    """Newest run first."""
    return sorted(runs_by_folder.items(), key=lambda item: item[1]["machine"]["date"], reverse=True)


def results_section(runs_by_folder, link="results"):
    items = ordered(runs_by_folder)
    lines = ["Committed runs, one folder a machine in `results/`, newest first: "
             + ", ".join(f"{name(r)} (`results/{folder}/`)" for folder, r in items) + ".", ""]
    for folder, r in items:
        lines += machine_section(folder, r, link)
    lines += ["### What the runs carry", "", *conclusions([r for _, r in items])]
    return "\n".join(lines)


def pick_section(runs_by_folder):
    runs = [r for _, r in ordered(runs_by_folder)]
    nodes = sorted({c["nodes"] for r in runs for c in flips_cells(r)})
    lines = [f"**Which to pick**, generated from the committed runs ({', '.join(name(r) for r in runs)}) by the "
             "whole cost per flip; \"tied\" where the runs cannot tell them apart:", ""]
    ever, verdicts = set(), []
    for n in nodes:
        per = []
        for r in runs:
            best = fastest_set([c for c in flips_cells(r) if c["nodes"] == n])
            if best:
                ever |= best
                per.append((r, best))
        if not per:
            continue
        if len(per) == len(runs) and all(best == per[0][1] for _, best in per):
            where = "on every committed machine" if len(runs) > 1 else f"on {name(runs[0])}"
            text = (" or ".join(sorted(per[0][1])) + (" (tied)" if len(per[0][1]) > 1 else "") + f", {where}")
        else:
            text = "; ".join(f"{' or '.join(sorted(best))} on {name(r)}" for r, best in per)
        if verdicts and verdicts[-1][2] == text:
            verdicts[-1][1] = n
        else:
            verdicts.append([n, n, text])
    for low, high, text in verdicts:
        lines.append(f"- N = {low}: {text}." if low == high else f"- N = {low} to {high}: {text}.")
    reps = sorted({c["representation"] for r in runs for c in flips_cells(r)})
    never = [rep for rep in reps if rep not in ever]
    if never:
        lines.append(f"- Never among the fastest at any N on any committed machine: {', '.join(never)}.")
    top = runs[0]
    largest = {}
    for c in flips_cells(top):
        if c["nodes"] >= largest.get(c["representation"], {"nodes": 0})["nodes"]:
            largest[c["representation"]] = c
    lines.append(f"- Memory at each one's largest N on {name(top)} (peak above the program's own): "
                 + ", ".join(f"{rep} {c['peak_bytes'] / 2**20:,.0f} MiB at N = {c['nodes']}"
                             for rep, c in largest.items()) + ".")
    return "\n".join(lines)
