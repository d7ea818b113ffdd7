#!/usr/bin/env python3
"""Tests of tolvekboot.screen: escape removal, attribute markers as the
host runner places them, and comparing outputs. The byte forms are the
ones observed from OVMF's serial terminal (tools/tolvekboot/README.md)."""

import unittest

from tolvekboot import screen

RED = b"\x1b[1m\x1b[31m\x1b[40m"          # attribute 0x0C as the terminal sends it
GREY = b"\x1b[0m\x1b[37m\x1b[40m"         # 0x07
WHITE_ON_BLUE = b"\x1b[0m\x1b[37m\x1b[44m"  # 0x17
YELLOW_ON_RED = b"\x1b[1m\x1b[33m\x1b[41m"  # 0x4E


class CleanOutputTest(unittest.TestCase):
    def test_markers_as_the_host_places_them(self):
        cases = [
            ("no escapes", b"a\r\nb\rc", b"a\r\nb\rc"),
            ("coloured word", b"a" + RED + b"red" + GREY + b"\r\n", b"a{0C}red{07}\r\n"),
            ("set and reset, no text between", b"a" + RED + GREY + b"b", b"ab"),
            ("two sets, text after the second", b"a" + RED + WHITE_ON_BLUE + b"b" + GREY,
             b"a{17}b{07}"),
            ("left in another attribute", b"x" + WHITE_ON_BLUE, b"x{17}"),
            ("first text coloured", YELLOW_ON_RED + b"x" + GREY + b"y", b"{4E}x{07}y"),
            ("cursor and clear escapes dropped", b"\x1b[2J\x1b[01;01Hhi", b"hi"),
        ]
        for name, raw, marked in cases:
            with self.subTest(name=name):
                self.assertEqual(screen.clean_output(raw, attrs=True), marked)

    def test_without_attrs_every_escape_goes(self):
        raw = b"\x1b[2Ja" + RED + b"red" + GREY + b"\r\n"
        self.assertEqual(screen.clean_output(raw), b"ared\r\n")

    def test_terminal_attribute(self):
        self.assertEqual(screen.terminal_attribute(b"x" + YELLOW_ON_RED + b"y"), 0x4E)
        self.assertEqual(screen.terminal_attribute(b"x"), 0x07)


class ComparingTest(unittest.TestCase):
    def test_first_difference(self):
        cases = [(b"abc", b"abc", 3), (b"abc", b"abd", 2), (b"ab", b"abc", 2), (b"", b"x", 0)]
        for expected, actual, at in cases:
            with self.subTest(expected=expected, actual=actual):
                self.assertEqual(screen.first_difference(expected, actual), at)

    def test_show_spells_out_line_ends_and_bytes(self):
        self.assertEqual(screen.show(b"a\r\n\x1b\xe9"), "a\\r\\n\\x1b\\xe9")


if __name__ == "__main__":
    unittest.main()
