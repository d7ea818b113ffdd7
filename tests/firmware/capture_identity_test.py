#!/usr/bin/env python3
"""RaidCapture.efi names the machine it runs on, in real firmware.

    capture_identity_test.py --image-dir DIR --capture-host CAPTURE_HOST

One boot (OVMF's, or the firmware $TOLVEK_FIRMWARE and $TOLVEK_ARCH name)
with QEMU's -smbios type=1 giving manufacturer, product, serial and UUID,
RaidSim.efi loaded on the default scenario. RaidCapture.efi captures
without a file name (SERIAL.scn where the serial is usable), then into a
named file; SimCtl.efi makes the firmware's system record inactive and the
capture is taken again, then takes the SMBIOS table out and the capture is
taken a last time, once named and once without a name (capture.scn).
Read back from the ESP:

- the [machine] section holds what the board gives: OVMF and AAVMF pass
  QEMU's record on (a double quote in a text comes back as ?), U-Boot
  builds its own; the firmware vendor, a revision, the firmware clock's
  time (QEMU's clock runs in UTC: within a day of the host's) and the
  capture's version;
- without a system record, and without a table, each of the four fields is
  none with the reason in the opening comments, and [firmware] says which
  table the machine had;
- capture-host, given each capture as its world, writes the same file byte
  for byte: the host firmware reproduces the machine's identity.

Exit status 0 when everything matches; each mismatch is named on standard
error.
"""

import datetime
import os
import sys
import tempfile

from capture_identity import identity_comments, machine_section
from capture_test import host_capture as capture_with_output
from firmware_check import Checker, parse_options, report
from tolvekboot import boot
from tolvekboot.esp import read_esp_file
from tolvekboot.firmwares import firmware
from tolvekboot.script import Command

IMAGES = ("RaidSim.efi", "SimCtl.efi", "RaidCapture.efi")
CAPTURE = r"FS0:\RaidCapture.efi"
SIMCTL = r"FS0:\SimCtl.efi"
RUN_TIMEOUT = 200
SMBIOS = ("type=1,manufacturer=Tolvek \"Labs\",product=Rack R7,serial=SN 0042/7,"
          "uuid=5E1D1A2B-3C4D-4E5F-8A9B-0C1D2E3F4A5B")
GIVEN = {"manufacturer": "Tolvek ?Labs?", "product": "Rack R7", "serial": "SN 0042/7",
         "uuid": "5e1d1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b"}
# What each board's SMBIOS system record holds under -smbios type=1: EDK II
# passes QEMU's tables on; U-Boot makes its own and ignores QEMU's.
IDENTITIES = {
    ("ovmf", "x64"): (GIVEN, "EDK II", "SN_0042_7.scn"),
    ("ovmf", "aa64"): (GIVEN, "EDK II", "SN_0042_7.scn"),
    ("u-boot", "x64"): ({"manufacturer": "emulation", "product": "qemu-x86", "serial": "none", "uuid": "none"},
                        "Das U-Boot", "capture.scn"),
    ("u-boot", "aa64"): ({"manufacturer": "Unknown", "product": "Unknown Product", "serial": "none",
                          "uuid": "none"}, "Das U-Boot", "capture.scn"),
}
NONE_OF_IT = {"manufacturer": "none", "product": "none", "serial": "none", "uuid": "none"}


def host_capture(capture_host, world):
    """capture-host's file for a world."""
    return capture_with_output(capture_host, world)[0]


def check_rest(check, what, machine, vendor, version):
    check.equal(what + ": firmware_vendor", vendor, machine.get("firmware_vendor"))
    revision = machine.get("firmware_revision", "")
    check.true(what + ": firmware_revision is a number", revision.startswith("0x") and int(revision, 16) >= 0,
               revision)
    check.equal(what + ": capture_version", version, machine.get("capture_version"))
    try:
        taken = datetime.datetime.strptime(machine.get("captured", ""), "%Y-%m-%d %H:%M:%S")
        late = abs((taken - datetime.datetime.utcnow()).total_seconds())
        check.true(what + ": captured is the firmware clock's time", late < 86400, machine.get("captured"))
    except ValueError:
        check.true(what + ": captured is a time", False, machine.get("captured"))


def main(argv):
    options = parse_options(argv, __doc__, ("--image-dir", "--capture-host"))
    if options is None:
        return 2
    image_dir, capture_host = (os.path.abspath(options[name]) for name in ("--image-dir", "--capture-host"))
    for image in IMAGES:
        if not os.path.exists(os.path.join(image_dir, image)):
            sys.stderr.write("capture_identity_test: %s is not built in %s (make uefi)\n" % (image, image_dir))
            return 77
    check = Checker()
    board = firmware()
    identity, vendor, default_name = IDENTITIES[(board.name, board.arch)]
    version = machine_section(host_capture(capture_host, b"[firmware]\n") or b"").get("capture_version")
    files = {image: os.path.join(image_dir, image) for image in IMAGES}
    steps = [("load", r"load FS0:\RaidSim.efi"), ("default", CAPTURE), ("named", CAPTURE + r" \named.scn"),
             ("hide", SIMCTL + " smbios no_system"), ("no system", CAPTURE + r" \nosystem.scn"),
             ("remove", SIMCTL + " smbios none"), ("no table", CAPTURE + r" \notable.scn"),
             ("fallback", CAPTURE + " /O")]
    with tempfile.TemporaryDirectory(prefix="tolvek-identity-esp-") as scratch:
        esp = os.path.join(scratch, "esp.img")
        run = boot.run([Command(line) for _, line in steps], files=files, timeout=RUN_TIMEOUT, esp=esp,
                       platform=board, qemu_args=["-smbios", SMBIOS])
        if run.error is not None:
            check.true("boot", False, run.error)
            return report("capture_identity_test", check)
        result = {name: command for (name, _), command in zip(steps, run.commands)}
        captured = {name: read_esp_file(esp, path) for name, path in (
            ("default", default_name), ("named", "named.scn"), ("no system", "nosystem.scn"),
            ("no table", "notable.scn"), ("fallback", "capture.scn"))}

    for name in ("load", "default", "named", "hide", "no system", "remove", "no table", "fallback"):
        check.equal(name + " status", 0, result[name].lasterror)
    check.equal("default name", b"Captured 1 driver instance into %s\r\n" % default_name.encode(),
                result["default"].output)
    check.equal("fallback name", b"Captured 1 driver instance into capture.scn\r\n", result["fallback"].output)
    for name, text in captured.items():
        check.true(name + ": written", text is not None)
    if any(text is None for text in captured.values()):
        return report("capture_identity_test", check)
    # Where the default name is capture.scn, the last capture has replaced it.
    if default_name != "capture.scn":
        check.equal("the default capture is the named one's but for the time", machine_section(captured["named"]),
                    dict(machine_section(captured["default"]), captured=machine_section(captured["named"])["captured"]))

    expected = {"named": (identity, None), "no system": (NONE_OF_IT, b"smbios_table = no_system\n"),
                "no table": (NONE_OF_IT, b"smbios = none\n")}
    for name, (fields, firmware_key) in expected.items():
        text = captured[name]
        machine = machine_section(text)
        for key, value in fields.items():
            check.equal("%s: %s" % (name, key), value, machine.get(key))
        check_rest(check, name, machine, vendor, version)
        if firmware_key is not None:
            check.true(name + ": [firmware] says so", firmware_key in text.split(b"\n[machine]")[0])
        # A replaced byte is replaced already in the copy: only the note differs.
        without_note = b"".join(line for line in text.splitlines(True) if not line.startswith(b"# Texts are cut"))
        check.equal(name + ": host reproduces the capture", without_note, host_capture(capture_host, text))
    comments = {name: identity_comments(captured[name]) for name in expected}
    check.true("named: the serial in the comments", b"# Serial number: SN 0042/7" in comments["named"] or
               identity["serial"] == "none", comments["named"])
    check.equal("named: the note on a replaced byte", identity is GIVEN,
                b"# Texts are cut at 64 characters; a byte a scenario text cannot hold is written as ?." in
                comments["named"])
    check.equal("no system: why", [b"# Manufacturer: none (the SMBIOS table holds no system record)"],
                comments["no system"][:1])
    check.equal("no table: why", [b"# Manufacturer: none (no SMBIOS table)"], comments["no table"][:1])
    print("capture_identity_test: one boot of %.1f s on %s %s" % (run.elapsed, board.name, board.arch))
    return report("capture_identity_test", check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
