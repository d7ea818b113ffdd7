"""What the firmware tests share beyond the boot layer's byte helpers:
collecting the mismatches of a test run, reading its options, its verdict."""

import sys

from tolvekboot import cli
from tolvekboot.screen import first_difference, show


class Checker:
    """Counts mismatches and names each on standard error."""

    def __init__(self):
        self.failures = 0

    def equal(self, what, expected, actual):
        if expected == actual:
            return
        self.failures += 1
        if isinstance(expected, bytes) and isinstance(actual, bytes):
            sys.stderr.write("FAILED %s: first difference at byte %d\n--- expected\n%s\n--- actual\n%s\n--- end\n" % (
                what, first_difference(expected, actual), show(expected), show(actual)))
        else:
            sys.stderr.write("FAILED %s: expected %r, got %r\n" % (what, expected, actual))

    def true(self, what, condition, detail=""):
        if not condition:
            self.failures += 1
            sys.stderr.write("FAILED %s %s\n" % (what, detail))


def parse_options(argv, doc, required, flags=(), defaults=None):
    """The value of every option of required (all must be given) and of
    defaults (name -> value when not given), and True for every flag given;
    None after printing doc for anything else."""
    parser = cli.Parser("test")
    for name in required:
        parser.add_argument(name, dest=name)
    for flag in flags:
        parser.add_argument(flag, dest=flag, action="store_true")
    for name, value in (defaults or {}).items():
        parser.add_argument(name, dest=name, default=value)
    options = cli.parse_or_usage(parser, argv, doc)
    if options is None:
        return None
    options = vars(options)
    if any(options[name] is None for name in required):
        sys.stderr.write(doc)
        return None
    return options


def report(name, check):
    """Prints the test's verdict and gives its exit status."""
    print("%s: %s" % (name, "passed" if check.failures == 0 else "%d failed" % check.failures))
    return 0 if check.failures == 0 else 1
