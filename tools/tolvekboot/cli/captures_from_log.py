"""Takes the captures out of console logs: every capture `RaidCapture.efi -`
wrote to a console whose log was kept (a BMC's serial-console log, a `>`
redirect), checked and filed as the capture would have named it.

    captures-from-log [--capture-host PATH] [--tolvek-host PATH] LOG... --out DIR

Each capture lies between its begin and its end line; line ends, the
terminal's escapes and lines the log broke at its width are undone. A
capture is written as DIR/SERIAL.scn (the capture's own name for the
machine, capture.scn without a usable serial number; SERIAL-2.scn and on
when the name is taken) once its byte count and checksum match and
tolvek-host reads it, as tools/rehearse will. A file already there with the
same text is kept; no other file is written over. DIR is made when the
first capture is written.

Prints a line per capture written (to standard output) and per capture
refused, with why (to standard error): cut short, a checksum that does not
match, a text that does not load, and a log that holds no capture. A
refused capture writes nothing.

Exit status: 0 when every capture of every log was written; 1 when any was
refused or a log held none; 125 for input that cannot be read (a log that
is not there, a DIR that is not a folder, a host runner not built):
nothing is written then.
"""

import argparse
import os
import sys

from tolvekboot import capture_log, cli, paths

PROG = "captures-from-log"
DEFAULT_HOST = os.path.join(paths.BUILD, "host-debug")
BAD_INPUT = 125
REFUSED = 1


class Parser(cli.Parser):
    def error(self, message):
        self.print_usage(sys.stderr)
        self.exit(BAD_INPUT, "%s: %s\n" % (PROG, message))


def parser():
    parse = Parser(PROG, add_help=True, description=__doc__.split("\n\n")[0],
                   formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__.split("\n\n", 2)[2])
    parse.add_argument("logs", metavar="LOG", nargs="+", help="a console log")
    parse.add_argument("--out", metavar="DIR", required=True, help="the folder the captures go into")
    parse.add_argument("--capture-host", metavar="PATH", default=os.path.join(DEFAULT_HOST, "capture-host"),
                       help="names the captures (default build/host-debug)")
    parse.add_argument("--tolvek-host", metavar="PATH", default=os.path.join(DEFAULT_HOST, "tolvek-host"),
                       help="reads the captures (default build/host-debug)")
    return parse


def bad_input(options):
    """Why the command line cannot be carried out, or None."""
    for log in options.logs:
        if not os.path.isfile(log):
            return "no log %s" % log
        if not os.access(log, os.R_OK):
            return "cannot read the log %s" % log
    if os.path.lexists(options.out) and not os.path.isdir(options.out):
        return "--out %s is not a folder" % options.out
    for runner in (options.capture_host, options.tolvek_host):
        if not os.path.isfile(runner):
            return "no host runner %s (build it first: make)" % runner
    return None


def main(argv):
    options = parser().parse_args(argv)
    reason = bad_input(options)
    if reason is not None:
        sys.stderr.write("%s: %s\n" % (PROG, reason))
        return BAD_INPUT
    taken = {}
    written = kept = refused = 0
    for log in options.logs:
        with open(log, "rb") as handle:
            captures = capture_log.read_log(handle.read())
        if not captures:
            sys.stderr.write("%s: %s: no capture in this log\n" % (PROG, log))
            refused += 1
        for found in captures:
            if found.why is None:
                capture_log.check(found, options.capture_host, options.tolvek_host)
            where = "%s:%d: %s" % (log, found.line, found.machine())
            if found.why is not None:
                sys.stderr.write("%s: %s: refused: %s\n" % (PROG, where, found.why))
                refused += 1
                continue
            capture_log.place(found, options.out, taken)
            print("%s: %s %s" % (where, "already in" if found.kept else "written to", found.path))
            kept += found.kept
            written += not found.kept
    print("%s: %d written, %d there already, %d refused" % (PROG, written, kept, refused))
    return REFUSED if refused else 0
