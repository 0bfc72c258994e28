"""The README's generated sections, from small result files made here and from the committed ones."""

import copy
import json
import os
import tempfile
import unittest

from runner import readme
from runner.common import sections
from runner.common.errors import Failure
from runner.flips import results, summary
from support import BASE, MACHINE, result, run_main

FAKE, OTHER = "Fake CPU 1 at 2.0 GHz (L1d 32 KiB)", "Other CPU 2 at 3.0 GHz (L1d 32 KiB)"


class Readme(unittest.TestCase):
    def runs(self, second_cells, first_cells=BASE):
        other = dict(MACHINE, cpu="Other CPU 2", mhz="3000", date="2026-12-19T00:00:00+00:00")
        return {"fake-1": results.read_text_json(json.dumps(result(first_cells)), "a"),
                "other-2": results.read_text_json(json.dumps(result(second_cells, other)), "b")}

    def test_conclusions_say_what_holds_on_every_machine(self):
        # The second machine's run stops the hash set at its node limit.
        text = "\n".join(summary.conclusions([r for _, r in summary.ordered(self.runs(BASE[:3]))]))
        self.assertIn("- **N = 1000**", text)
        self.assertIn(f"  - {FAKE}: array 30.0 ns (fastest; 100 instructions, 0.50 LL misses), hash set 300 ns "
                      "(10.00×; 3,000 instructions, 0.50 LL misses).", text)
        self.assertIn("  - Holds on every committed machine: the fastest is array.", text)
        # At N = 10000 the two overlap on the first machine; the second has the array alone.
        self.assertIn(f"  - {FAKE}: array 100 ns (fastest; 100 instructions, 0.50 LL misses), hash set 104 ns "
                      "(1.04×, tied; 900 instructions, 0.50 LL misses).", text)
        self.assertIn(f"  - {OTHER}: array 100 ns (fastest; 100 instructions, 0.50 LL misses); hash set stops at "
                      "its node limit (5000).", text)
        self.assertIn(f"  - Moves with the machine: the fastest is array on {OTHER}; array and hash set on {FAKE}.",
                      text)

    def test_sections_are_replaced_between_their_markers(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "README.md")
            (pick, pick_end), (results_begin, results_end) = (
                (sections.begin_marker(n, summary.BY), sections.end_marker(n)) for n in ("which to pick", "results"))
            text = f"# T\n{pick}\nold pick\n{pick_end}\nmiddle\n{results_begin}\nold\n{results_end}\nend\n"
            apart = copy.deepcopy(BASE)
            apart[3].update(ns_per_flip=200.0, ns_low=190.0, ns_high=210.0)
            new = readme.generated(sections.check(path, summary.MARKERS, text), self.runs(apart, apart))
            self.assertTrue(new.startswith(f"# T\n{pick}\n**Which to pick**"))
            self.assertIn(f"{pick_end}\nmiddle\n{results_begin}\nCommitted runs", new)
            self.assertTrue(new.endswith(f"{results_end}\nend\n"))
            self.assertIn("- N = 1000 to 10000: array, on every committed machine.", new)
            self.assertIn("- Never among the fastest at any N on any committed machine: hash set.", new)
            with self.assertRaises(Failure):
                sections.check(path, summary.MARKERS, "no markers")


def marker(name, end=False):
    return sections.end_marker(name) if end else sections.begin_marker(name, summary.BY)


class Markers(unittest.TestCase):
    """A README whose markers break the grammar is refused naming the line, and nothing in it changes."""

    def test_markers_out_of_grammar(self):
        r, p, s = "results", "which to pick", "swaps"
        cases = [
            ("nested", [marker(r), marker(p), marker(p, True), marker(r, True)],
             "line 3: the section 'which to pick' begins inside 'results' (begun at line 2); sections do not nest"),
            ("a section moved inside another", [marker(p), marker(p, True), marker(s), marker(r), marker(r, True),
                                                marker(s, True)],
             "line 5: the section 'results' begins inside 'swaps' (begun at line 4); sections do not nest"),
            ("an end before its begin", [marker(r, True), marker(r), marker(p), marker(p, True)],
             "line 2: the end of 'results', with no section begun before it"),
            ("another's end", [marker(r), marker(p, True), marker(p), marker(r, True)],
             "line 3: the end of 'which to pick' inside the section 'results' (begun at line 2)"),
            ("repeated", [marker(r), marker(r, True), marker(p), marker(p, True), marker(r), marker(r, True)],
             "line 6: a second section 'results' (the first begins at line 2)"),
            ("never ended", [marker(p), marker(p, True), marker(r), "the rest"],
             "line 4: the section 'results' is never ended"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            os.makedirs(os.path.join(folder, "results", "fake-1"))
            with open(os.path.join(folder, "results", "fake-1", results.FILE), "w") as f:
                json.dump(result(BASE), f)
            path = os.path.join(folder, "README.md")
            for name, lines, message in cases:
                with self.subTest(name):
                    text = "\n".join(["# Title", *lines, "kept"]) + "\n"
                    with open(path, "w") as f:
                        f.write(text)
                    status, out, err = run_main(["readme", path])
                    self.assertEqual((status, out, err), (1, "", f"compare: --readme: {path} {message}\n"))
                    with open(path) as f:
                        self.assertEqual(f.read(), text)
            # The same sections in their grammar: written between their markers, the rest as it was.
            with open(path, "w") as f:
                f.write("\n".join(["# Title", marker(p), "OLD BODY", marker(p, True), "between", marker(r), "OLD BODY",
                                    marker(r, True), "kept"]) + "\n")
            self.assertEqual(run_main(["readme", path])[0], 0)
            with open(path) as f:
                text = f.read()
            self.assertTrue(text.startswith(f"# Title\n{marker(p)}\n**Which to pick**"), text)
            self.assertIn(f"{marker(p, True)}\nbetween\n{marker(r)}\nCommitted runs", text)
            self.assertTrue(text.endswith(f"{marker(r, True)}\nkept\n"))
            self.assertNotIn("OLD BODY", text)

    def test_a_page_in_docs_is_written_from_the_results_beside_its_folder(self):
        # docs/comparison.md reads the project's results/ and links to it as ../results.
        with tempfile.TemporaryDirectory() as folder:
            os.makedirs(os.path.join(folder, "results", "fake-1"))
            with open(os.path.join(folder, "results", "fake-1", results.FILE), "w") as f:
                json.dump(result(BASE), f)
            os.mkdir(os.path.join(folder, "docs"))
            page = os.path.join(folder, "docs", "comparison.md")
            with open(page, "w") as f:
                f.write("".join(f"{sections.begin_marker(n, summary.BY)}\n{sections.end_marker(n)}\n"
                                for n in summary.MARKERS))
            self.assertEqual(readme.main([page]), 0)
            with open(page) as f:
                text = f.read()
            self.assertIn(f"{FAKE} (`results/fake-1/`)", text)
            self.assertIn("[`results/fake-1/`](../results/fake-1/flip_rates.md)", text)
            self.assertIn("](../results/fake-1/flip_rates.png)", text)


if __name__ == "__main__":
    unittest.main()
