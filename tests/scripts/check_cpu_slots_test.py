#!/usr/bin/env python3
"""The processor-slot check on planted listings: the faults it must name and the listings it passes."""

import os
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_cpu_slots as check  # noqa: E402

SLOT = check.SLOT
TWO = [{"requirements": [{".type": "cpus", "slots": 2}]}]


class ProblemsTest(unittest.TestCase):
    def test_listings(self):
        cases = [
            ("every test with its slot, the waiting one without", {"p.a": SLOT, "w.b": None}, {"w.b"}, []),
            ("a test without a slot", {"p.a": None}, set(), ["p.a"]),
            ("a test asking for two slots", {"p.a": TWO}, set(), ["p.a"]),
            ("a waiting test with a slot", {"p.a": SLOT, "w.b": SLOT}, {"w.b"}, ["w.b"]),
            ("a waiting test that does not exist", {"p.a": SLOT}, {"w.gone"}, ["w.gone"]),
            ("a waiting test of a program not built", {"w_NOT_BUILT": None}, {"w.gone"}, []),
        ]
        for what, tests, waiting, named in cases:
            with self.subTest(what):
                found = check.problems(tests, waiting)
                self.assertEqual(len(found), len(named), found)
                for name, line in zip(named, found):
                    self.assertTrue(line.startswith(name + ":"), line)


if __name__ == "__main__":
    unittest.main()
