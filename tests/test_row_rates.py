"""The rows' swap rates, from which edge_swaps picks its default representation, are generated at configure time
from the committed swap run that the top CMakeLists.txt names (GRAPH_SWAP_RUN): the run must be a committed file,
and each row's points exactly its cells in that run as Python's JSON reader reads them, so that CMake's reading of
the file (string(JSON)) and its choice of cells are held to an outside judge."""
import json
import os
import pathlib
import subprocess
import unittest

REPO = pathlib.Path(__file__).resolve().parent.parent


def listing():
    return json.loads(subprocess.run([os.path.join(os.environ["GRAPH_BENCH_BIN"], "graph_modules")],
                                     capture_output=True, text=True, check=True, timeout=60).stdout)


def committed_rates(path, modules):
    """Per module, {(nodes, edges): rate} of the swap run's edge_swaps cells of a representation, undirected,
    counting trials."""
    rates = {m: {} for m in modules}
    for c in json.loads(pathlib.Path(path).read_text())["cells"]:
        ours = c.get("kind", "representation") == "representation" and not c.get("directed", False)
        if c.get("program") in rates and ours and c.get("counts") == "trials":
            rates[c["program"]][(c["nodes"], c["edges"])] = round(c["rate"])
    return rates


class RowRates(unittest.TestCase):
    def test_rows_hold_the_named_committed_runs_cells(self):
        built = listing()
        run = built["swap_run"]
        tracked = subprocess.run(["git", "ls-files", "--error-unmatch", run], cwd=REPO, capture_output=True)
        self.assertEqual(tracked.returncode, 0, f"{run}: not a committed file")
        rows = {m["module"]: {(n, e): rate for n, e, rate in m["swap_rates"]} for m in built["modules"]}
        self.assertEqual(rows, committed_rates(REPO / run, rows))
        self.assertTrue(any(rows.values()), f"{run} measured none of the rows")


if __name__ == "__main__":
    unittest.main()
