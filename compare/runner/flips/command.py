"""compare.py (the flip sweep): options, every check that can fail before the first run, the sweep, the outputs.

The README's sections come from the committed results of both commands, which the runner's readme module joins;
it is handed in as rewrite_readme(path, out, result_json_text), so that this wing does not reach above itself."""

import os
import shutil

from . import costs, options, outputs, plot, record, summary, sweep
from ..common import files, gnuplot, listing, machine, sections
from ..common.arguments import describe_cap
from ..common.errors import Failure, UsageError


def chosen_modules(settings, mods):
    if settings.programs:
        known = {m["program"]: m for m in mods}
        unknown = [p for p in settings.programs if p not in known]
        if unknown:
            raise UsageError(f"--programs: {', '.join(unknown)} is not among {', '.join(known)}")
        mods = [known[p] for p in settings.programs]
    if not mods:
        raise Failure(f"{settings.bin_dir}: the build lists no programs")
    return mods


def check_tools(settings):
    if not settings.no_plot and not gnuplot.available():
        raise Failure("gnuplot is needed for the plot (Debian package gnuplot-nox), or pass --no-plot")
    if not settings.no_count and not shutil.which(settings.valgrind):
        raise Failure(f"{settings.valgrind}: valgrind is needed for the counted figures (Debian package valgrind), "
                      "or pass --no-count")


def source_programs():
    """The programs a build makes, from the source: test_NAME for each module folder NAME with its row header
    (the folders of the module list)."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    try:
        names = os.listdir(root)
    except OSError:
        return []
    return sorted(f"test_{n}" for n in names if os.path.isfile(os.path.join(root, n, f"{n}_row.hpp")))


def check_programs(settings):
    """--programs names the build's programs: the built list if there is one, else the source's."""
    if not settings.programs:
        return
    path = os.path.join(settings.bin_dir, "graph_modules")
    known = ([m["program"] for m in listing.build_listing(settings.bin_dir)["modules"]] if os.access(path, os.X_OK)
             else source_programs())
    unknown = [p for p in settings.programs if p not in known]
    if unknown and known:
        raise UsageError(f"--programs: {', '.join(unknown)} is not among {', '.join(known)}")


def check_early(settings):
    """What can be refused before a build: the tools, the programs named, --out, and the README to rewrite."""
    check_tools(settings)
    check_programs(settings)
    files.check_out_path(settings.out)
    if settings.readme:
        files.check_readme(settings.readme)
        sections.check(settings.readme, summary.MARKERS)


def main(argv, rewrite_readme):
    settings = options.parse_options(argv)
    if settings.check_options:
        # A caller that checks before building wants the options' verdict: status 2 for all of it.
        try:
            check_early(settings)
        except Failure as e:
            raise UsageError(str(e)) from None
        return 0
    build = listing.build_listing(settings.bin_dir, settings.nodes)
    mods = build["modules"]
    if settings.list_programs:
        files.write_stdout("".join(m["program"] + "\n" for m in mods))
        return 0
    mods = chosen_modules(settings, mods)
    flips = settings.flips if settings.flips is not None else build["default_flips"]
    check_early(settings)
    files.check_out(settings.out)
    if not sweep.make_cells(settings, mods, flips):
        limits = "; ".join(f"{m['program']} takes N up to {m['max_nodes']}" for m in mods)
        raise Failure(f"no program can run any of --nodes {','.join(map(str, settings.nodes))} within the memory "
                      f"cap of {describe_cap(settings.memory_cap)} ({limits})")
    costs_path = None if settings.no_flip_costs else costs.program(settings.bin_dir)
    if not settings.no_flip_costs and not costs_path:
        files.log(f"compare: {os.path.join(settings.bin_dir, 'flip_costs')} is not built: no per-operation table")

    tick_rate = os.sysconf("SC_CLK_TCK")
    cells, reference, baselines, model, loads, progress = sweep.sweep(
        settings, mods, flips, tick_rate, costs.estimate(costs_path))
    costs_output = costs.run(costs_path, settings.out, progress) if costs_path else None
    costs_ns = costs.costs(costs_output)
    seeded = build["seed_edges"]
    summaries, spread, level = record.summarize(cells, baselines, tick_rate, settings, seeded)
    typical = record.mark_wide(summaries)
    mach = machine.machine(settings.bin_dir, build, mods, loads, model)
    text = outputs.report(summaries, mach, reference, costs_ns, settings, flips, typical, spread, level)
    result_json = outputs.results_json(mach, summaries, reference, settings, mods, flips, seeded, costs_output,
                                       typical, spread, level)
    published = {
        "flip_rates.md": text,
        "flip_rates.csv": outputs.runs_csv(cells, baselines, reference),
        "flip_rates.json": result_json,
    }
    draw = None if settings.no_plot else plot.drawer(summaries, mach, costs_ns, mods, settings.nodes,
                                                      settings.memory_cap, flips, seeded)
    new_readme = None
    if settings.readme:
        new_readme = (settings.readme, rewrite_readme(settings.readme, settings.out, result_json))
    files.publish(settings.out, published, draw=draw, readme=new_readme)
    files.write_stdout(text)
    names = sorted(published) + ([] if settings.no_plot else [plot.PNG])
    files.log(f"compare: wrote {', '.join(names)} in {settings.out} after {progress.elapsed():.0f} s"
              + (f", and {settings.readme}" if settings.readme else ""))
    return 0
