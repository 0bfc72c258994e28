"""The README's generated sections, from small result files made here and from the committed ones."""

import copy
import json
import os
import tempfile
import unittest

from runner import readme, results, sections
from support import BASE, MACHINE, result

FAKE, OTHER = "Fake CPU 1 at 2.0 GHz (L1d 32 KiB)", "Other CPU 2 at 3.0 GHz (L1d 32 KiB)"


class Readme(unittest.TestCase):
    def runs(self, second_cells, first_cells=BASE):
        other = dict(MACHINE, cpu="Other CPU 2", mhz="3000", date="2026-12-19T00:00:00+00:00")
        return {"fake-1": results.read_text_json(json.dumps(result(first_cells)), "a"),
                "other-2": results.read_text_json(json.dumps(result(second_cells, other)), "b")}

    def test_conclusions_say_what_holds_on_every_machine(self):
        # The second machine's run stops the hash set at its node limit.
        text = "\n".join(readme.conclusions([r for _, r in readme.ordered(self.runs(BASE[:3]))]))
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
                (sections.begin_marker(n, readme.BY), sections.end_marker(n)) for n in ("which to pick", "results"))
            text = f"# T\n{pick}\nold pick\n{pick_end}\nmiddle\n{results_begin}\nold\n{results_end}\nend\n"
            apart = copy.deepcopy(BASE)
            apart[3].update(ns_per_flip=200.0, ns_low=190.0, ns_high=210.0)
            new = readme.generated(readme.check_markers(path, text), self.runs(apart, apart))
            self.assertTrue(new.startswith(f"# T\n{pick}\n**Which to pick**"))
            self.assertIn(f"{pick_end}\nmiddle\n{results_begin}\nCommitted runs", new)
            self.assertTrue(new.endswith(f"{results_end}\nend\n"))
            self.assertIn("- N = 1000 to 10000: array, on every committed machine.", new)
            self.assertIn("- Never among the fastest at any N on any committed machine: hash set.", new)
            with self.assertRaises(readme.Failure):
                readme.check_markers(path, "no markers")

    def test_a_page_in_docs_is_written_from_the_results_beside_its_folder(self):
        # docs/comparison.md reads the project's results/ and links to it as ../results.
        with tempfile.TemporaryDirectory() as folder:
            os.makedirs(os.path.join(folder, "results", "fake-1"))
            with open(os.path.join(folder, "results", "fake-1", results.FILE), "w") as f:
                json.dump(result(BASE), f)
            os.mkdir(os.path.join(folder, "docs"))
            page = os.path.join(folder, "docs", "comparison.md")
            with open(page, "w") as f:
                f.write("".join(f"{sections.begin_marker(n, readme.BY)}\n{sections.end_marker(n)}\n"
                                for n in readme.MARKERS))
            self.assertEqual(readme.main([page]), 0)
            with open(page) as f:
                text = f.read()
            self.assertIn(f"{FAKE} (`results/fake-1/`)", text)
            self.assertIn("[`results/fake-1/`](../results/fake-1/flip_rates.md)", text)
            self.assertIn("](../results/fake-1/flip_rates.png)", text)


if __name__ == "__main__":
    unittest.main()
