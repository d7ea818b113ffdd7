"""Writes the boot media of a release: a USB disk image and a hybrid ISO.

    make-media --dist DIR [--provision FILE --out OUT]

DIR is the release (make dist): its x64/ and aa64/ folders go onto both
media, with the UEFI Shell of both architectures taken out of Debian's
firmware packages, its licence and a note of where it came from, and the
start scripts of tools/media/. Writes DIR/TolvekSata-usb.img (a GPT disk,
one FAT EFI system partition from 1 MiB, for dd to a stick) and
DIR/TolvekSata.iso (El Torito EFI boot, the same FAT image appended as a
GPT partition, so the ISO written to a stick boots as a disk), and
DIR/SHA256SUMS with a line for each, as sha256sum writes it. Both are the
same bytes for the same inputs: fixed GUIDs, volume id and dates
(SOURCE_DATE_EPOCH when set). A missing part fails the run (exit 1) and
leaves neither medium behind.

With --provision, the media (and their SHA256SUMS) go to OUT instead, with
FILE as \\provision.nsh at the medium's root: a site's own media, which run
that script at start in place of TolvekSata.efi /ST.
"""

import os
import subprocess
import sys

from tolvekboot import cli
from tolvekboot.media.build import ISO_IMAGE, SUMS, USB_IMAGE, make_media

USAGE = "usage: make-media --dist DIR [--provision FILE --out OUT]\n"


def parser():
    parse = cli.Parser("make-media")
    parse.add_argument("--dist")
    parse.add_argument("--provision")
    parse.add_argument("--out")
    return parse


def main(argv):
    options = cli.parse_or_usage(parser(), argv, USAGE)
    if options is None or options.dist is None or (options.provision is None) != (options.out is None):
        if options is not None:
            sys.stderr.write(USAGE)
        return 2
    out = options.out or options.dist
    try:
        for path in make_media(options.dist, out, options.provision):
            print("make-media: %s (%d bytes)" % (path, os.path.getsize(path)))
    except (OSError, ValueError, subprocess.CalledProcessError) as error:
        for name in (USB_IMAGE, ISO_IMAGE, SUMS):
            for path in (os.path.join(out, name), os.path.join(out, name + ".partial")):
                if os.path.exists(path):
                    os.remove(path)
        sys.stderr.write("make-media: %s\n" % error)
        return 1
    return 0
