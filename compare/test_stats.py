"""The statistics of a cell, and a report read with its checks."""

import unittest

from runner.flips import measure, stats
from runner.common.errors import Failure


class Statistics(unittest.TestCase):
    def test_prediction_interval_for_a_second_sweep(self):
        # Pass values 9, 10, 11: s = 1, K = 3, t(0.975, 2) = 4.303; the half width t * sqrt(2) * se.
        low, high, se = stats.interval(10.0, [9.0, 10.0, 11.0], None)
        self.assertAlmostEqual(se, (1 / 3) ** 0.5)
        self.assertAlmostEqual(high - 10, 4.303 * (2 / 3) ** 0.5, places=3)
        self.assertAlmostEqual(10 - low, high - 10)
        # The machine's level (10 % here) leaves se alone and widens the interval by z * sqrt(2) * 1.0.
        _, machine_high, machine_se = stats.interval(10.0, [9.0, 10.0, 11.0], 0.1)
        self.assertAlmostEqual(machine_se, se)
        self.assertAlmostEqual((machine_high - 10) ** 2, (high - 10) ** 2 + (1.95996 * 2 ** 0.5) ** 2, places=3)
        self.assertEqual(stats.interval(5.0, [5.0], 0.1), (None, None, None))
        for df, t in ((5, 2.571), (30, 2.042), (40, 2.021), (60, 2.000)):
            self.assertAlmostEqual(stats.t_quantile(df), t, delta=0.003)

    def test_the_machine_spread_is_over_passes_common_to_the_cells(self):
        # Every cell 10 % slow in pass 2 and 10 % fast in pass 3: factors 1.0, 1.1, 0.9.
        values = {"a": {1: 10.0, 2: 11.0, 3: 9.0}, "b": {1: 100.0, 2: 110.0, 3: 90.0}}
        self.assertAlmostEqual(stats.machine_spread(values, {"a": 10.0, "b": 100.0}), 0.1)
        self.assertIsNone(stats.machine_spread({"a": {1: 1.0, 2: 2.0}}, {"a": 1.5}))

    def test_the_median_absolute_deviation_of_the_passes(self):
        # One odd pass moves the standard deviation, not the median absolute deviation.
        for values, mad in (([9.0, 10.0, 11.0], 1.0), ([10.0, 10.0, 10.0, 50.0], 0.0), ([4.0], None)):
            self.assertEqual(stats.mad(values), mad, values)

    def test_each_pass_less_its_own_setup_run(self):
        runs = [{"pass": 1, "s": 3.0}, {"pass": 1, "s": 5.0}, {"pass": 2, "s": 6.0}]
        setups = [{"pass": 1, "s": 1.0}, {"pass": 2, "s": 2.0}]
        self.assertEqual(stats.per_pass(runs, setups, 10**9, lambda r: r["s"]), {1: 3.0, 2: 4.0})

    def test_a_report_is_read_with_its_checks(self):
        good = (b"start: t0=0.01 seconds\nend: t1=0.21 seconds\n0.200000 seconds user time elapsed\n"
                b"5000 flips per second\n")
        self.assertEqual(measure.read_report("x", good, 1000, 100), 20)
        with self.assertRaises(Failure):
            measure.read_report("x", good, 2000, 100)


if __name__ == "__main__":
    unittest.main()
