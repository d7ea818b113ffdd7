#!/usr/bin/env python3
"""tools/rehearse in firmware: what a captured machine is there, and how a
script that stops before its end is reported.

    rehearse_machine_test.py --image-dir DIR --tolvek-host TOLVEK_HOST
                             [--firmware F] [--arch A] [--stops]

Two captures of one new machine, one of them on a platform that supports
no RAID volume ([firmware] pci_device_id = 0x5AE0), with a serial number
and a manufacturer that hold bytes above 0x7F: the tool's /C prints in
each boot exactly what tolvek-host prints on that capture, and (on the
firmwares that pass QEMU's SMBIOS record on) the shell's smbiosview shows
the identity byte for byte (each such byte one "?" on the serial line).
With --stops: a script silent for longer than the stall limit is reported
as silent, not as waiting for a key, and a script that resets the machine
as such.

Exit status 0 when everything matches; each mismatch is named on standard
error.
"""

import json
import os
import subprocess
import sys
import tempfile

from firmware_check import Checker, parse_options, report
from tolvekboot import session

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REHEARSE = os.path.join(REPO, "tools", "rehearse")
NEW = os.path.join(REPO, "scenarios", "fleet", "new.scn")
CREATE_ARGS = ["/C:Data", "/L:9", "/DS:0.2", "0.3", "/Y"]
SERIAL = b"AB\x85CD"
MANUFACTURER = b"S\xe9rial Corvane Systems"
NO_RAID_PLATFORM = b"\n[firmware]\npci_device_id = 0x5AE0\n"
# What the serial terminal shows of them: one "?" for each byte above 0x7F.
SHOWN = [b"SerialNumber: AB?CD\r\n", b"Manufacturer: S?rial Corvane Systems\r\n"]
RUN_TIMEOUT = 600


def write(path, data):
    with open(path, "wb") as handle:
        handle.write(data)
    return path


def rehearse(options, args):
    command = [sys.executable, REHEARSE, "--image-dir", options["--image-dir"], "--tolvek-host",
               options["--tolvek-host"], "--firmware", options["--firmware"], "--arch", options["--arch"]] + args
    return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def finished(process):
    out, err = process.communicate(timeout=RUN_TIMEOUT)
    sys.stderr.write(err.decode("latin-1"))
    return process.returncode, out


def check_machines(check, options, scratch):
    with open(NEW, "rb") as handle:
        new = handle.read()
    odd = new.replace(b'serial = "CVN2240-0117"', b'serial = "' + SERIAL + b'"', 1)
    odd = odd.replace(b'manufacturer = "Corvane Systems"', b'manufacturer = "' + MANUFACTURER + b'"', 1)
    check.true("the capture's identity was changed", odd.count(SERIAL) == 1 and odd.count(MANUFACTURER) == 1)
    no_raid = write(os.path.join(scratch, "no-raid.scn"), odd + NO_RAID_PLATFORM)
    script = write(os.path.join(scratch, "create.nsh"),
                   b"@echo -off\r\nsmbiosview -t 1\r\nTolvekSata.efi " + b" ".join(a.encode() for a in CREATE_ARGS)
                   + b"\r\nexit /b %lasterror%\r\n")
    code, out = finished(rehearse(options, ["--json", script, no_raid, NEW]))
    check.equal("exit status", 1, code)
    try:
        entries = json.loads(out)
    except ValueError:
        check.true("JSON", False, out[:300])
        return
    check.equal("rows", ["AB\x85CD", "CVN2240-0117"], [e["machine"] for e in entries])
    for entry, capture in zip(entries, (no_raid, NEW)):
        host = subprocess.run([options["--tolvek-host"], "--scenario", capture, "--"] + CREATE_ARGS,
                              stdout=subprocess.PIPE, timeout=60)
        transcript = entry["transcript"].encode("latin-1")
        check.true("%s: /C as on the host" % capture, transcript.endswith(host.stdout), repr(transcript[-200:]))
        check.equal("%s: status" % capture, "0x%X" % host.returncode, entry["status"])
    transcript = entries[0]["transcript"].encode("latin-1")
    if options["--firmware"] == "ovmf":
        for line in SHOWN:
            check.true("smbiosview shows %r" % line, line in transcript, repr(transcript[:600]))


def check_stops(check, options, scratch):
    """A silent script and a reset, rehearsed side by side."""
    # Far longer than the stall limit: OVMF's stall polls its timer, so on
    # a loaded host most of a short stall is held up and does not count.
    stall = int(session.STALL_SECONDS * 30 * 1000000)
    silent = write(os.path.join(scratch, "silent.nsh"), b"echo waiting\r\nstall %d\r\nexit /b 0\r\n" % stall)
    reset = write(os.path.join(scratch, "reset.nsh"), b"echo restarting\r\nreset\r\nexit /b 0\r\n")
    runs = [rehearse(options, [script, NEW]) for script in (silent, reset)]
    (silent_code, silent_out), (reset_code, reset_out) = [finished(run) for run in runs]
    rows = [out.decode("latin-1").split("\n")[1].split() for out in (silent_out, reset_out)]
    check.equal("silent: exit status", 1, silent_code)
    check.equal("silent: status", "silent", rows[0][1] if rows[0][1:] else None)
    check.true("silent: the result", b"silent for 20 s after: waiting\n" in silent_out, repr(silent_out))
    check.true("silent: not a key wait", b"waits" not in silent_out, repr(silent_out))
    check.equal("reset: exit status", 1, reset_code)
    check.equal("reset: status", "reset", rows[1][1] if rows[1][1:] else None)
    check.true("reset: the result", b"the script reset the machine before its exit /b, after: restarting\n"
               in reset_out, repr(reset_out))


def main(argv):
    options = parse_options(argv, __doc__, ("--image-dir", "--tolvek-host"), ("--stops",),
                            defaults={"--firmware": "ovmf", "--arch": "x64"})
    if options is None:
        return 2
    check = Checker()
    with tempfile.TemporaryDirectory(prefix="tolvek-rehearse-machine-") as scratch:
        try:
            (check_stops if options["--stops"] else check_machines)(check, options, scratch)
        except (OSError, subprocess.TimeoutExpired) as error:
            sys.stderr.write("rehearse_machine_test: %s\n" % error)
            return 1
    return report("rehearse_machine_test %s %s" % (options["--firmware"], options["--arch"]), check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
