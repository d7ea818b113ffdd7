"""What the firmware tests share: showing bytes, finding where two outputs
part, and collecting the mismatches of a test run."""

import sys


def show(data):
    return data.decode("latin-1").encode("unicode_escape").decode("ascii")


def first_difference(expected, actual):
    for index, (a, b) in enumerate(zip(expected, actual)):
        if a != b:
            return index
    return min(len(expected), len(actual))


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
