"""Proves that a UEFI preset builds the same images twice, and that the
release with its boot media comes out the same twice.

    check-reproducible [--preset NAME]... [--dist]   (default: uefi-x64)

For each preset, copies the source tree (without build/ and .git) to
build/reproduce/NAME/source and builds the preset there from nothing, so
both the source path and the build path differ from the first build's and
a path written into an image would show. Then compares every .efi of the
two builds byte for byte, and looks in each image for what must never be in
one: the source and build paths and the machine's host name, as 8-bit or
UCS-2 text. Run after the preset's own build (make uefi).

With --dist, runs make dist in such a copy instead (both UEFI presets,
the release folders, the USB image and the ISO) and compares every image
of both presets and every file of build/dist the same way. Run it after
make dist.

Prints one line per preset (or for the release) with the files compared
and the seconds the second build took; exits 1 naming every file that
differs or holds such a text, 2 when a build fails.
"""

from tolvekboot import cli
from tolvekboot.release.reproducible import check_dist, check_preset

USAGE = "usage: check-reproducible [--preset NAME]... [--dist]\n"


def parser():
    parse = cli.Parser("check-reproducible")
    parse.add_argument("--preset", action="append", default=[])
    parse.add_argument("--dist", action="store_true")
    return parse


def main(argv):
    options = cli.parse_or_usage(parser(), argv, USAGE)
    if options is None:
        return 2
    status = 0
    for preset in options.preset or ([] if options.dist else ["uefi-x64"]):
        status = max(status, check_preset(preset))
    if options.dist:
        status = max(status, check_dist())
    return status
