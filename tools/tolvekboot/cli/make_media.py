"""Writes the boot media of a release: a USB disk image and a hybrid ISO.

    make-media --dist DIR [--out OUT] [--provision FILE] [--add FILE[=PATH]]...

DIR is the release (make dist): its x64/ and aa64/ folders go onto both
media, with the UEFI Shell of both architectures taken out of Debian's
firmware packages, its licence and a note of where it came from, and the
start scripts of tools/media/. Writes DIR/TolvekSata-usb.img (a GPT disk,
one FAT EFI system partition from 1 MiB, for dd to a stick) and
DIR/TolvekSata.iso (El Torito EFI boot, the same FAT image appended as a
GPT partition, so the ISO written to a stick boots as a disk), and
DIR/SHA256SUMS with a line for each, as sha256sum writes it. Both are the
same bytes for the same inputs: fixed GUIDs, volume id and dates
(SOURCE_DATE_EPOCH when set).

--out OUT writes the media (and their SHA256SUMS) to OUT instead of DIR.
--provision FILE puts FILE on the media as \\provision.nsh, which the start
script runs in place of TolvekSata.efi /ST: a site's own media. FILE must be
a text file, not empty (a symbolic link is read through); every "exit /b"
line of it becomes a goto to a block at its end that marks the end, so the
start script can tell a script that stopped at a script error (see
tools/tolvekboot/media/provision.py). --add FILE[=PATH] puts a file of the
site's on the media at PATH (default: FILE's name at the root), e.g. a
driver or helper scripts; PATH may not be in \\EFI\\BOOT, \\x64 or \\aa64.

make-media touches no file it did not make: a SHA256SUMS in OUT that lists
anything but the two media (a release folder's) fails the run before it
writes anything. A failure (exit 1) leaves neither medium, nor a part of
one, behind; a wrong command line exits 2.
"""

import os
import subprocess
import sys

from tolvekboot import cli
from tolvekboot.media.build import make_media

USAGE = "usage: make-media --dist DIR [--out OUT] [--provision FILE] [--add FILE[=PATH]]...\n"


def parser():
    parse = cli.Parser("make-media")
    parse.add_argument("--dist")
    parse.add_argument("--provision")
    parse.add_argument("--out")
    parse.add_argument("--add", action="append", default=[])
    return parse


def added(values):
    """--add FILE[=PATH] values as (file, path on the medium) pairs."""
    pairs = []
    for value in values:
        source, _, target = value.partition("=")
        pairs.append((source, target or os.path.basename(source)))
    return pairs


def main(argv):
    if argv and argv[0] in ("-h", "--help"):
        sys.stdout.write(__doc__)
        return 0
    options = cli.parse_or_usage(parser(), argv, USAGE)
    if options is None or options.dist is None:
        if options is not None:
            sys.stderr.write(USAGE)
        return 2
    out = options.out or options.dist
    try:
        for path in make_media(options.dist, out, options.provision, added(options.add)):
            print("make-media: %s (%d bytes)" % (path, os.path.getsize(path)))
    except (OSError, ValueError, subprocess.CalledProcessError) as error:
        sys.stderr.write("make-media: %s\n" % error)
        return 1
    return 0
