"""Writes the release folder: the given files and their SHA256SUMS.

    make-dist --out DIR FILE...

DIR is emptied first, so it holds exactly this release: each FILE copied
under its own name, then SHA256SUMS with one line per file in the format of
sha256sum ("<64 hex digits>  <name>"), so that `sha256sum -c SHA256SUMS`
inside the folder checks every file. A FILE that does not exist fails the
whole run (exit 1, naming it) and leaves no folder behind: a release without
one of its parts must not look complete.
"""

import sys

from tolvekboot import cli
from tolvekboot.release.dist import make_dist

USAGE = "usage: make-dist --out DIR FILE...\n"


def parser():
    parse = cli.Parser("make-dist")
    parse.add_argument("--out", required=True)
    parse.add_argument("files", nargs="+")
    return parse


def main(argv):
    options = cli.parse_or_usage(parser(), argv, USAGE)
    if options is None:
        return 2
    faults = make_dist(options.out, options.files)
    for fault in faults:
        sys.stderr.write("make-dist: %s\n" % fault)
    return 1 if faults else 0
