#!/usr/bin/env python3
"""tools/rehearse --medium in firmware: the manual's provisioning script
put on a site medium (tools/make-media --provision), that medium booted
with --reboot on three machines of scenarios/fleet by USB stick and by HTTP
Boot from a loopback web server (OVMF x64), each run's rows and exit
status held to those of tools/rehearse of the same script on the same
machines, times aside; the medium is byte for byte the same afterwards.

    rehearse_medium_test.py --dist-dir DIR --image-dir DIR --tolvek-host TOLVEK_HOST

Exit status 0 when everything matches, 1 naming each mismatch on standard
error, 77 when make dist has not written the release yet.
"""

import hashlib
import os
import subprocess
import sys
import tempfile

from firmware_check import Checker, parse_options, report
from rehearse_fleet_test import BOOTED, FLEET, REHEARSE, REPO, cells

SCRIPT = os.path.join("docs", "examples", "provision.nsh")
MAKE_MEDIA = os.path.join(REPO, "tools", "make-media")
# Six boots of the shell from a medium (HTTP Boot downloads it first).
RUN_TIMEOUT = 600
SKIPPED = 77


def rehearse(options, args):
    command = [sys.executable, REHEARSE, "--image-dir", options["--image-dir"],
               "--tolvek-host", options["--tolvek-host"], "--firmware", "ovmf", "--arch", "x64"] + args
    done = subprocess.run(command, cwd=REPO, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=RUN_TIMEOUT)
    sys.stderr.write(done.stderr.decode("latin-1"))
    lines = done.stdout.decode("latin-1").split("\n")[:-1]
    # The summary's figures aside, the table's rows and summary words.
    return done.returncode, [cells(line) for line in lines]


def digest(path):
    with open(path, "rb") as handle:
        return hashlib.sha256(handle.read()).hexdigest()


def main(argv):
    options = parse_options(argv, __doc__, ("--dist-dir", "--image-dir", "--tolvek-host"))
    if options is None:
        return 2
    if not os.path.isdir(os.path.join(options["--dist-dir"], "x64")):
        sys.stderr.write("rehearse_medium_test: no release in %s (make dist)\n" % options["--dist-dir"])
        return SKIPPED
    check = Checker()
    machines = [os.path.join(FLEET, name) for name, _ in BOOTED]
    with tempfile.TemporaryDirectory(prefix="tolvek-rehearse-medium-") as scratch:
        site = os.path.join(scratch, "site")
        subprocess.run([sys.executable, MAKE_MEDIA, "--dist", options["--dist-dir"], "--provision",
                        os.path.join(REPO, SCRIPT), "--out", site], check=True, stdout=subprocess.DEVNULL,
                       timeout=120)
        expected_status, expected = rehearse(options, ["--reboot", SCRIPT] + machines)
        check.equal("rows of the script alone", len(BOOTED) + 2, len(expected))
        for via, medium in (("usb", "TolvekSata-usb.img"), ("http", "TolvekSata.iso")):
            path = os.path.join(site, medium)
            before = digest(path)
            status, rows = rehearse(options, ["--reboot", "--medium", path, "--via", via] + machines)
            check.equal("%s: exit status" % via, expected_status, status)
            check.equal("%s: the table" % via, expected, rows)
            check.equal("%s: the medium unchanged" % via, before, digest(path))
    return report("rehearse_medium_test", check)


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except (OSError, subprocess.SubprocessError) as error:
        sys.stderr.write("rehearse_medium_test: %s\n" % error)
        sys.exit(1)
