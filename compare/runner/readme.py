"""The generated sections of a page (docs/comparison.md, or a README), written from the committed results of both
commands so that they cannot go stale: the flip runs' (flips/summary: the results and which to pick) and the swap
comparison's (the newest committed swap run's report).  compare.py readme PAGE writes them alone; the flip sweep's
--readme writes them with its new result in the place of its machine's committed one.  The results come from the
results/ folder beside the page, or beside its folder (the project's, for a page in docs/), and the page's links
name it relative to the page."""

import os

from .common import files, machine, sections
from .common.errors import Failure, UsageError
from .flips import results, summary
from .swaps import report as swaps_report
from .swaps import result as swaps_result


def results_of(page):
    """The results/ folder a page's sections come from: beside the page, else beside its folder."""
    here = os.path.dirname(os.path.abspath(page))
    for folder in (here, os.path.dirname(here)):
        if os.path.isdir(os.path.join(folder, "results")):
            return os.path.join(folder, "results")
    return os.path.join(here, "results")


def link_to(results_dir, page):
    """results_dir as the page's links name it ("results", or "../results" from a page in docs/)."""
    return os.path.relpath(results_dir, os.path.dirname(os.path.abspath(page))).replace(os.sep, "/")


def generated(text, runs_by_folder, results_dir=None, path="README.md"):
    """The page's text with its flip sections written from runs_by_folder, and its swaps section (where it has
    one) from the newest swap result committed in results_dir."""
    if not runs_by_folder:
        raise Failure("--readme: no committed result to write it from (results/<machine>/flip_rates.json)")
    link = link_to(results_dir, path) if results_dir else "results"
    text = sections.splice(text, "results", summary.results_section(runs_by_folder, link), path)
    text = sections.splice(text, "which to pick", summary.pick_section(runs_by_folder), path)
    committed_swaps = swaps_result.committed(results_dir) if results_dir else None
    if committed_swaps and sections.has(text, swaps_report.SECTION, path):
        text = sections.splice(text, swaps_report.SECTION, swaps_report.markdown(committed_swaps), path)
    return text


def rewritten(readme_path, out, result_json_text):
    """The README's new text, with this sweep's result in the place of its machine's committed one."""
    text = sections.check(readme_path, summary.MARKERS)
    results_dir = results_of(readme_path)
    runs = results.committed(results_dir)
    new = results.read_text_json(result_json_text, os.path.join(out, results.FILE))
    folder = os.path.relpath(os.path.abspath(out), results_dir)
    if folder.startswith("..") or os.sep in folder:
        files.log(f"compare: warning: --out {out} is not a folder of {results_dir}: the README will quote a "
                  "result that is not among its committed ones")
        folder = machine.folder(new["machine"])
    elif folder != machine.folder(new["machine"]):
        files.log(f"compare: warning: --out {out} is not this machine's folder, results/"
                  f"{machine.folder(new['machine'])}: another machine's run may be written over")
    runs[folder] = new
    return generated(text, runs, results_dir, readme_path)


def main(argv):
    """compare.py readme docs/comparison.md: the generated sections from the committed results alone, no sweep."""
    if len(argv) != 1 or argv[0].startswith("-"):
        raise UsageError("usage: compare.py readme docs/comparison.md (rewrites its generated sections from "
                         "results/)")
    path = argv[0]
    files.check_readme(path)
    text = sections.check(path, summary.MARKERS)
    results_dir = results_of(path)
    files.publish(os.path.dirname(os.path.abspath(path)), {},
                  readme=(path, generated(text, results.committed(results_dir), results_dir, path)))
    return 0
