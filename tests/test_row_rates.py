"""The rows' swap rates, from which edge_swaps picks its default representation, are the committed swap run's:
each row's points are exactly the medians of its cells in one committed results/*/swaps.json, so a re-made run
that is not copied into the rows (or a row edited by hand) fails here, naming the row and the cell."""
import glob
import json
import os
import pathlib
import subprocess
import unittest

REPO = pathlib.Path(__file__).resolve().parent.parent


def row_rates():
    listing = subprocess.run([os.path.join(os.environ["GRAPH_BENCH_BIN"], "graph_modules")], capture_output=True,
                             text=True, check=True, timeout=60).stdout
    return {m["module"]: {(n, e): rate for n, e, rate in m["swap_rates"]} for m in json.loads(listing)["modules"]}


def committed_rates(path, modules):
    """Per module, {(nodes, edges): median} of the swap run's edge_swaps cells (undirected, one sample): the
    runner's cells of a representation give it as "rate", the older runner's as "median"."""
    cells = json.loads(pathlib.Path(path).read_text())["cells"]
    rates = {m: {} for m in modules}
    for c in cells:
        ours = c.get("kind", "representation") == "representation" and not c.get("directed", False)
        if c.get("program") in rates and ours and c.get("counts") == "trials":
            rates[c["program"]][(c["nodes"], c["edges"])] = round(c["rate"] if "rate" in c else c["median"])
    return rates


class RowRates(unittest.TestCase):
    def test_rows_hold_one_committed_swap_runs_medians(self):
        rows = row_rates()
        runs = sorted(glob.glob(str(REPO / "results" / "*" / "swaps.json")))
        self.assertTrue(runs, "no committed swap run in results/")
        mismatches = {}
        for path in runs:
            committed = committed_rates(path, rows)
            wrong = [f"{m} at N={n}, E={e}: row {rows[m].get((n, e))}, run {committed[m].get((n, e))}"
                     for m in rows for (n, e) in sorted(set(rows[m]) | set(committed[m]))
                     if rows[m].get((n, e)) != committed[m].get((n, e))]
            if not wrong:
                return
            mismatches[os.path.relpath(path, REPO)] = wrong
        self.fail("the rows' swap_rates are no committed run's medians:\n" +
                  "\n".join(f"{p}:\n  " + "\n  ".join(w) for p, w in mismatches.items()))


if __name__ == "__main__":
    unittest.main()
