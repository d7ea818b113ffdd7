#!/usr/bin/env python3
"""Tests of tolvekboot.cli: options first, then the operands, as uefi-run
and uefi-shell have always read their command lines."""

import unittest

from tolvekboot import cli


def parser():
    parse = cli.Parser("test")
    parse.add_argument("--keys", default="")
    parse.add_argument("--attrs", action="store_true")
    return parse


class LeadingOptionsTest(unittest.TestCase):
    def test_where_the_operands_start(self):
        cases = [
            ("after --", ["--keys", "y", "--", "/C:x", "-?"], ("y", False), ["/C:x", "-?"]),
            ("at the first word that is no option", ["/V", "--attrs"], ("", False), ["/V", "--attrs"]),
            ("a word argparse takes for an option", ["-?"], ("", False), ["-?"]),
            ("one of several", ["--attrs", "-x", "/V"], ("", True), ["-x", "/V"]),
            ("an option's name after --", ["--", "--attrs"], ("", False), ["--attrs"]),
            ("a second -- is an operand", ["--attrs", "--", "--", "x"], ("", True), ["--", "x"]),
            ("a later -- too", ["--keys", "y", "/V", "--", "a"], ("y", False), ["/V", "--", "a"]),
            ("a negative number", ["-5"], ("", False), ["-5"]),
            ("a lone dash as a value", ["--keys", "-"], ("-", False), []),
            ("none", [], ("", False), []),
        ]
        for name, argv, (keys, attrs), operands in cases:
            with self.subTest(name=name):
                options, rest = cli.leading_options(parser(), argv)
                self.assertEqual((options.keys, options.attrs, rest), (keys, attrs, operands))

    def test_refusals(self):
        cases = [
            (["--bogus"], cli.UnknownOption, "unknown option --bogus"),
            (["--two words"], cli.UnknownOption, "unknown option --two words"),
            (["--keys"], cli.MissingValue, "--keys needs a value"),
            (["--keys", "--attrs"], cli.MissingValue, "--keys needs a value"),
        ]
        for argv, kind, message in cases:
            with self.subTest(argv=argv):
                with self.assertRaises(kind) as caught:
                    cli.leading_options(parser(), argv)
                self.assertEqual(str(caught.exception), message)


class ParserTest(unittest.TestCase):
    def test_no_abbreviation_and_no_help_of_its_own(self):
        for argv in (["--att"], ["--help"], ["-h"]):
            with self.subTest(argv=argv):
                with self.assertRaises(cli.Refusal):
                    parser().parse_args(argv)


if __name__ == "__main__":
    unittest.main()
