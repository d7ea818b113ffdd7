#!/usr/bin/env python3
"""Tests of tolvekboot.cases: the representative batch the other firmwares
run."""

import unittest

from tolvekboot import cases


class RepresentativeCasesTest(unittest.TestCase):
    def test_keys_attributes_and_every_file_are_kept(self):
        def case(file, name, keys="", attrs=False):
            return {"file": file, "name": name, "keys": keys, "attrs": attrs}
        given = ([case("a.case", "a%d" % i) for i in range(9)] + [case("b.case", "b0")] +
                 [case("c.case", "c0", keys="y"), case("c.case", "c1", keys="{esc}"),
                  case("c.case", "c2", attrs=True), case("c.case", "c3"), case("c.case", "c4")])
        picked = [c["name"] for c in cases.representative(given)]
        self.assertEqual(picked, ["a0", "a4", "a8", "b0", "c0", "c1", "c2", "c4"])


if __name__ == "__main__":
    unittest.main()
