#!/usr/bin/env python3
"""The manual's provisioning script, run as it stands by OVMF's UEFI Shell.

    provision_test.py --manual docs/usage.md --script docs/examples/provision.nsh
    provision_test.py --script FILE --image-dir DIR --tolvek-host TOLVEK_HOST

The first form boots nothing: the script quoted in the manual (the fenced
block after the line MANUAL_MARKER) must be the file, line for line.

The second form copies the file, byte for byte, onto an ESP with the tool
and the simulated driver (its built-in default world: no volume) and boots
twice:

1. The script before the driver is loaded: it cannot read the controller,
   says so and ends with 0x2. Then, with the driver loaded, it creates the
   mirror: the tool's own lines (those of tolvek-host for the same command
   line), the script's line, %lasterror% 0; the driver's state file on the
   ESP then holds exactly what tolvek-host commits for that command.
2. The same ESP booted again: the script finds the volume, says it changed
   nothing, ends with 0, and the state file is as boot 1 left it.

Exit status 0 when everything matches; otherwise each mismatch is named,
with the first differing byte, on standard error.
"""

import os
import subprocess
import sys
import tempfile

from firmware_check import Checker, parse_options, report
from tolvekboot import batch, boot
from tolvekboot.esp import read_esp_file

MANUAL_MARKER = "<!-- docs/examples/provision.nsh, verbatim -->"
RUN_TIMEOUT = 150
SCRIPT = r"FS0:\provision.nsh"
LOAD_DRIVER = r"load FS0:\RaidSim.efi"
# The command line of the script's one change, as tolvek-host takes it.
CREATE_ARGS = ["/C:Data", "/L:1", "/DS:0.2", "0.3", "/Y"]
CANNOT_READ = b"Provisioning: cannot read the RAID controller (status 0x2).\r\n"
CREATED = b"Provisioning: the mirror Data was created; restart the machine.\r\n"
ALREADY = b"Provisioning: the controller holds a volume already; nothing changed.\r\n"


def manual_copy(manual):
    """The lines of the fenced block after the marker, or None."""
    lines = manual.split("\n")
    if MANUAL_MARKER not in lines:
        return None
    start = lines.index(MANUAL_MARKER) + 1
    if start >= len(lines) or not lines[start].startswith("```"):
        return None
    end = lines.index("```", start + 1) if "```" in lines[start + 1:] else len(lines)
    return lines[start + 1:end]


def check_manual(check, manual_path, script_path):
    with open(manual_path, "r", encoding="utf-8") as handle:
        copy = manual_copy(handle.read())
    with open(script_path, "rb") as handle:
        script = handle.read().decode("ascii")
    check.true("the manual quotes the script", copy is not None, "(no fenced block after %r)" % MANUAL_MARKER)
    check.true("the script's lines end in CR LF", script.endswith("\r\n") and "\n" not in script.replace("\r\n", ""))
    if copy is not None:
        check.equal("the manual's copy of the script", script.split("\r\n")[:-1], copy)


def host_create(tolvek_host):
    """What the tool prints for the script's change, and the state it commits."""
    with tempfile.TemporaryDirectory(prefix="tolvek-provision-") as scratch:
        state = os.path.join(scratch, "state.scn")
        done = subprocess.run([tolvek_host, "--state", state, "--"] + CREATE_ARGS,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if done.returncode != 0:
            raise RuntimeError("tolvek-host failed (%d): %s" % (done.returncode, done.stderr.decode("latin-1")))
        with open(state, "rb") as handle:
            return done.stdout, handle.read()


def check_boots(check, script_path, image_dir, tolvek_host):
    created_output, committed = host_create(tolvek_host)
    files = batch.image_files(image_dir)
    files["provision.nsh"] = script_path
    with tempfile.TemporaryDirectory(prefix="tolvek-provision-") as scratch:
        esp = os.path.join(scratch, "esp.img")
        first = boot.run([SCRIPT, LOAD_DRIVER, SCRIPT], files=files, timeout=RUN_TIMEOUT, esp=esp)
        check.true("boot 1", first.ok, first.error or "")
        unread, load, create = first.commands
        check.equal("boot 1, no driver", CANNOT_READ, unread.output)
        check.equal("boot 1, no driver: %lasterror%", 2, unread.lasterror)
        check.equal("boot 1, load RaidSim.efi: %lasterror%", 0, load.lasterror)
        check.equal("boot 1, the script", created_output + CREATED, create.output)
        check.equal("boot 1, the script: %lasterror%", 0, create.lasterror)
        after_first = read_esp_file(esp, batch.SCENARIO_PATH)
        check.equal("boot 1, the committed state", committed, after_first)

        second = boot.run([LOAD_DRIVER, SCRIPT], files={}, timeout=RUN_TIMEOUT, esp=esp, reuse_esp=True)
        check.true("boot 2", second.ok, second.error or "")
        load, again = second.commands
        check.equal("boot 2, load RaidSim.efi: %lasterror%", 0, load.lasterror)
        check.equal("boot 2, the script", ALREADY, again.output)
        check.equal("boot 2, the script: %lasterror%", 0, again.lasterror)
        check.equal("boot 2, the state is unchanged", after_first, read_esp_file(esp, batch.SCENARIO_PATH))
    sys.stderr.write("[boot 1 %.1f s, boot 2 %.1f s]\n" % (first.elapsed, second.elapsed))


def main(argv):
    check = Checker()
    if "--manual" in argv:
        options = parse_options(argv, __doc__, ("--manual", "--script"))
        if options is None:
            return 2
        check_manual(check, options["--manual"], options["--script"])
    else:
        options = parse_options(argv, __doc__, ("--script", "--image-dir", "--tolvek-host"))
        if options is None:
            return 2
        try:
            check_boots(check, options["--script"], options["--image-dir"], options["--tolvek-host"])
        except batch.HarnessError as error:
            sys.stderr.write("provision_test: %s\n" % error)
            return 1
    return report("provision_test", check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
