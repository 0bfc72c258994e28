"""The sweep command: options, every check that can fail before the first run, the sweep, the outputs."""

import os
import shutil

from . import files, flipcosts, listing, machine, options, outputs, plot, readme, record, sweep
from .errors import Failure, UsageError


def chosen_modules(args, mods):
    if args.programs:
        known = {m["program"]: m for m in mods}
        unknown = [p for p in args.programs if p not in known]
        if unknown:
            raise UsageError(f"--programs: {', '.join(unknown)} is not among {', '.join(known)}")
        mods = [known[p] for p in args.programs]
    if not mods:
        raise Failure(f"{args.bin_dir}: the build lists no programs")
    return mods


def check_tools(args):
    if not args.no_plot and not plot.available():
        raise Failure("gnuplot is needed for the plot (Debian package gnuplot-nox), or pass --no-plot")
    if not args.no_count and not shutil.which(args.valgrind):
        raise Failure(f"{args.valgrind}: valgrind is needed for the counted figures (Debian package valgrind), "
                      "or pass --no-count")


def source_programs():
    """The programs a build makes, from the source: test_NAME for each module folder NAME with its row header
    (the folders of the module list)."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    try:
        names = os.listdir(root)
    except OSError:
        return []
    return sorted(f"test_{n}" for n in names if os.path.isfile(os.path.join(root, n, f"{n}_row.hpp")))


def check_programs(args):
    """--programs names the build's programs: the built list if there is one, else the source's."""
    if not args.programs:
        return
    path = os.path.join(args.bin_dir, "graph_modules")
    known = ([m["program"] for m in listing.build_listing(args.bin_dir)["modules"]] if os.access(path, os.X_OK)
             else source_programs())
    unknown = [p for p in args.programs if p not in known]
    if unknown and known:
        raise UsageError(f"--programs: {', '.join(unknown)} is not among {', '.join(known)}")


def check_early(args):
    """What can be refused before a build: the tools, the programs named, and the README to rewrite."""
    check_tools(args)
    check_programs(args)
    if args.readme:
        files.check_readme(args.readme)
        readme.check_markers(args.readme)


def main(argv):
    args = options.parse_options(argv)
    if args.check_options:
        # A caller that checks before building wants the options' verdict: status 2 for all of it.
        try:
            check_early(args)
        except Failure as e:
            raise UsageError(str(e)) from None
        return 0
    build = listing.build_listing(args.bin_dir, args.nodes)
    mods = build["modules"]
    if args.list_programs:
        files.write_stdout("".join(m["program"] + "\n" for m in mods))
        return 0
    mods = chosen_modules(args, mods)
    flips = args.flips if args.flips is not None else build["default_flips"]
    check_early(args)
    files.check_out(args.out)
    cells = sweep.make_cells(args, mods, flips)
    if not cells:
        limits = "; ".join(f"{m['program']} takes N up to {m['max_nodes']}" for m in mods)
        raise Failure(f"no program can run any of --nodes {','.join(map(str, args.nodes))} within the memory cap of "
                      f"{args.memory_cap // 10**9} GB ({limits})")
    costs_path = None if args.no_flip_costs else flipcosts.program(args.bin_dir)
    if not args.no_flip_costs and not costs_path:
        files.log(f"compare: {os.path.join(args.bin_dir, 'flip_costs')} is not built: no per-operation table")

    tick_rate = os.sysconf("SC_CLK_TCK")
    cells, reference, baselines, model, loads, progress = sweep.sweep(
        args, mods, flips, tick_rate, flipcosts.estimate(costs_path))
    costs_output = flipcosts.run(costs_path, args.out, progress) if costs_path else None
    costs_ns = flipcosts.costs(costs_output)
    seeded = build["seed_edges"]
    summaries, spread, level = record.summarize(cells, baselines, tick_rate, args, seeded)
    typical = record.mark_wide(summaries)
    mach = machine.machine(args.bin_dir, build, mods, loads, args.cache_model, model)
    text = outputs.report(summaries, mach, reference, costs_ns, args, flips, typical, spread, level)
    result_json = outputs.results_json(mach, summaries, reference, args, mods, flips, seeded, costs_output, typical,
                                       spread, level)
    published = {
        "flip_rates.md": text,
        "flip_rates.csv": outputs.runs_csv(cells, baselines, reference),
        "flip_rates.json": result_json,
    }
    draw = None if args.no_plot else plot.drawer(summaries, mach, costs_ns, mods, args.nodes, args.memory_cap,
                                                  flips, seeded)
    new_readme = None
    if args.readme:
        new_readme = (args.readme, readme.rewritten(args.readme, args.out, result_json))
    files.publish(args.out, published, draw=draw, readme=new_readme)
    files.write_stdout(text)
    names = sorted(published) + ([] if args.no_plot else [plot.PNG])
    files.log(f"compare: wrote {', '.join(names)} in {args.out} after {progress.elapsed():.0f} s"
              + (f", and {args.readme}" if args.readme else ""))
    return 0
