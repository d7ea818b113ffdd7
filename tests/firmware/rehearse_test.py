#!/usr/bin/env python3
"""tools/rehearse without booting: the machine identity and its QEMU
option, the checks of its input (each refusal exits 125 and starts no
QEMU), its table and its JSON.

    rehearse_test.py --tolvek-host TOLVEK_HOST

QEMU is replaced on the PATH by a stand-in that records being started, so
a refusal that booted after all is caught.
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
from tolvekboot import cli, machine_identity
from tolvekboot.rehearsal import boot as rehearse_boot
from tolvekboot.rehearsal import inputs as rehearse_input
from tolvekboot.rehearsal import report as rehearse_report

REHEARSE = os.path.join(REPO, "tools", "rehearse")
FLEET = os.path.join(REPO, "scenarios", "fleet")
PROVISION = os.path.join(REPO, "docs", "examples", "provision.nsh")
TOLVEK_HOST = None

IDENTITY = """# a capture
[firmware]
pci_device_id = 0x2918

[MACHINE]
manufacturer = "Corvane Systems"   # a comment
product = "CR-2240, rev B"
serial = "SN # 7"
uuid = 4C2F9A31-7D5E-4B8A-9F21-0C6D3E8A1B07
firmware_vendor = none
Serial = "SN-0042"

[instance 0]
name = SATA
"""


class IdentityTest(unittest.TestCase):
    def test_read(self):
        identity = machine_identity.read(IDENTITY)
        self.assertEqual(identity["manufacturer"], "Corvane Systems")
        self.assertEqual(identity["product"], "CR-2240, rev B")
        self.assertEqual(identity["serial"], "SN-0042")   # the later line holds
        self.assertEqual(machine_identity.known(identity, "firmware_vendor"), None)
        self.assertEqual(machine_identity.known(identity, "captured"), None)
        self.assertNotIn("name", identity)                # another section's key

    def test_value_rules(self):
        cases = [
            ('"SN # 7"', "SN # 7"),
            ("SN-7 # rack 3", "SN-7"),
            ("SN#7", "SN#7"),
            ('"  padded  "', "  padded  "),
            ('"none"', "none"),
            ("", ""),
        ]
        for raw, value in cases:
            with self.subTest(raw=raw):
                self.assertEqual(machine_identity.read("[machine]\nserial = %s\n" % raw)["serial"], value)

    def test_smbios_option(self):
        cases = [
            ({"manufacturer": "A, B", "product": "P,,Q", "serial": "S", "uuid": "none"},
             ["-smbios", "type=1,manufacturer=A,, B,product=P,,,,Q,serial=S"]),
            ({"manufacturer": "none", "serial": '', "uuid": "4c2f9a31-7d5e-4b8a-9f21-0c6d3e8a1b07"},
             ["-smbios", "type=1,uuid=4c2f9a31-7d5e-4b8a-9f21-0c6d3e8a1b07"]),
            ({"manufacturer": "none", "captured": "2026-12-01 09:14:02"}, []),
            ({}, []),
        ]
        for identity, option in cases:
            with self.subTest(identity=identity):
                self.assertEqual(machine_identity.smbios_options(identity), option)


def write(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as handle:
        handle.write(data)
    return path


class ScriptTest(unittest.TestCase):
    def test_accepted(self):
        cases = [
            ("a.nsh", b"@echo -off\r\nexit /b 0\r\n", "a.nsh"),
            ("B.NSH", b"if x then\r\n  EXIT /B %r%\r\nendif\r\n", "B.NSH"),
            ("u.nsh", b"\xff\xfe" + "echo x\r\nexit /b 0x2\r\n".encode("utf-16-le"), "u.nsh"),
            # The rehearsal's own startup.nsh runs first, so the user's goes
            # beside it under the name a site's script has on a medium.
            ("startup.nsh", b"exit /b 0\r\n", "provision.nsh"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for name, data, esp_name in cases:
                with self.subTest(name=name):
                    script = rehearse_input.load_script(write(folder, name, data))
                    self.assertEqual(script.data, data)
                    self.assertEqual(script.esp_name, esp_name)

    def test_refused(self):
        cases = [
            ("none.nsh", None, "no script"),
            ("a.txt", b"exit /b 0\r\n", "only files named *.nsh"),
            ("b.nsh", b"echo done\r\nexit\r\n", "never ends with \"exit /b STATUS\""),
            ("c.nsh", b"# exit /b 0\r\necho x # exit /b 1\r\n", "never ends with"),
            ("d.nsh", b"exit /bogus\r\n", "never ends with"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for name, data, message in cases:
                with self.subTest(name=name):
                    path = write(folder, name, data) if data is not None else os.path.join(folder, name)
                    with self.assertRaises(rehearse_input.InputError) as caught:
                        rehearse_input.load_script(path)
                    self.assertIn(message, str(caught.exception))


def st_report(*names):
    """A /ST report of the shape the tool prints, with volumes of names."""
    lines = ["", "", "--SATA CONTROLLER--", "--VOLUME INFORMATION--"]
    if not names:
        lines += ["    (None found)"]
    for index, name in enumerate(names):
        lines += ["", "Name:          %s" % name, "Index:         %d" % index, "RAID Level:    RAID1(Mirror)"]
    lines += ["", "--DISK INFORMATION--", "", "ID:            0.0 ", "Name:          not a volume", ""]
    return (0, "\r\n".join(lines).encode("latin-1"))


NO_DRIVER = (2, b"ERROR: Tolvek version mismatch\r\n")


def boot(status=0, before=st_report(), after=st_report(), transcript=b"", waited=False, error=None, seconds=6.04):
    made = rehearse_boot.Boot()
    made.status, made.before, made.after, made.waited, made.error = status, before, after, waited, error
    made.transcript, made.last_line, made.seconds = transcript, rehearse_boot.last_line(transcript), seconds
    return made


class FakeMachine:
    def __init__(self, name, path=None):
        self.name = name
        self.path = path or name + ".scn"


CREATED = b"Creating Volume....Successfully created volume\r\n \r\nProvisioning: created.\r\n"
ALREADY = b"Provisioning: nothing changed.\r\n"
QUESTION = b"Creating Volume...\r\nAre you sure you want to create this volume?(y/n)"


def fleet():
    return [
        rehearse_report.Rehearsal(FakeMachine("CVN-1"), [
            boot(0, st_report(), st_report("Data"), CREATED),
            boot(0, st_report("Data"), st_report("Data"), ALREADY, seconds=5.5)]),
        rehearse_report.Rehearsal(FakeMachine("no-driver.scn"), [
            boot(2, NO_DRIVER, NO_DRIVER, b"Provisioning: cannot read (status 0x2).\r\n"),
            boot(2, NO_DRIVER, NO_DRIVER, b"Provisioning: cannot read (status 0x2).\r\n")]),
        rehearse_report.Rehearsal(FakeMachine("CVN-3"), [
            boot(None, st_report(), st_report(), QUESTION, waited=True, seconds=26.7)]),
        rehearse_report.Rehearsal(FakeMachine("CVN-4"), [
            boot(0, st_report(), st_report("A"), b"made A\r\n"),
            boot(0, st_report("A"), st_report("A", "B"), b"made B\r\n")]),
        rehearse_report.Rehearsal(FakeMachine("CVN-5"), [
            boot(None, st_report(), st_report(), error="timeout after 180 s in command 1: FS0:\\a.nsh\nqemu: x")]),
    ]


class ReportTest(unittest.TestCase):
    def test_volumes(self):
        cases = [
            (st_report(), []),
            (st_report("System", "Data"), ["System", "Data"]),
            (NO_DRIVER, None),
        ]
        for st, names in cases:
            with self.subTest(names=names):
                self.assertEqual(rehearse_report.volumes(st), names)

    def test_last_line(self):
        cases = [
            (b"a\r\nb\r\n\r\n  \r\n", "b"),
            (QUESTION, "Are you sure you want to create this volume?(y/n)"),
            (b"", ""),
        ]
        for output, line in cases:
            with self.subTest(output=output):
                self.assertEqual(rehearse_boot.last_line(output), line)

    def test_table(self):
        expected = (
            "MACHINE        STATUS   VOLUMES               TIME     RESULT\n"
            "CVN-1          0x0 0x0  none -> Data -> Data   11.5 s  Provisioning: created.\n"
            "no-driver.scn  0x2 0x2  - -> - -> -            12.1 s  Provisioning: cannot read (status 0x2).\n"
            "CVN-3          waits    none -> none           26.7 s  waits for a key after: "
            "Are you sure you want to create this volume?(y/n)\n"
            "CVN-4          0x0 0x0  none -> A -> A, B      12.1 s  made A; on restart it changed the controller "
            "again: made B\n"
            "CVN-5          error    none -> none            6.0 s  not rehearsed: timeout after 180 s in command 1: "
            "FS0:\\a.nsh\n"
            "5 machines, 8 boots: 1 ended 0x0, 2 failed, 1 waited, 1 not rehearsed; 40.3 s\n")
        self.assertEqual(rehearse_report.table(fleet(), 40.26), expected)

    def test_control_characters_are_not_shown(self):
        rehearsal = rehearse_report.Rehearsal(FakeMachine("SN\x1b[2J"), [boot(0, transcript=b"done\x07\x9b\r\n")])
        rows = rehearse_report.table([rehearsal], 1.0).splitlines()
        self.assertEqual(rows[1], "SN?[2J   0x0     none -> none    6.0 s  done??")

    def test_verdicts(self):
        self.assertEqual([rehearse_report.ok(r) for r in fleet()], [True, False, False, False, False])

    def test_json(self):
        entries = json.loads(rehearse_report.json_text(fleet()))
        self.assertEqual([e["machine"] for e in entries], ["CVN-1", "no-driver.scn", "CVN-3", "CVN-4", "CVN-5"])
        first = entries[0]
        for field in ("machine", "status", "before", "after", "waited", "transcript"):
            self.assertIn(field, first)
        self.assertEqual((first["status"], first["before"], first["after"], first["waited"]),
                         ("0x0", [], ["Data"], False))
        self.assertEqual(first["transcript"], CREATED.decode("latin-1"))
        self.assertEqual(first["restart"]["status"], "0x0")
        self.assertFalse(first["restart"]["changed"])
        self.assertEqual((entries[1]["status"], entries[1]["before"]), ("0x2", None))
        waiting = entries[2]
        self.assertEqual((waiting["status"], waiting["waited"], waiting["restart"]), (None, True, None))
        self.assertEqual(waiting["result"], "waits for a key after: Are you sure you want to create this volume?(y/n)")
        self.assertTrue(entries[3]["restart"]["changed"])
        self.assertEqual([e["ok"] for e in entries], [True, False, False, False, False])
        self.assertTrue(entries[4]["error"].startswith("timeout"))

    def test_file_names(self):
        machines = ["CVN-1", "../../etc/x", "a b:c", "cvn-1", ".hidden", "new.scn"]
        rehearsals = [rehearse_report.Rehearsal(FakeMachine(name), []) for name in machines]
        self.assertEqual(rehearse_report.file_names(rehearsals),
                         ["CVN-1", "_.._etc_x", "a_b_c", "cvn-1-2", "hidden", "new"])

    def test_keep(self):
        rehearsals = fleet()
        rehearsals[0].boots[1].state = b"[instance 0]\n"
        with tempfile.TemporaryDirectory() as folder:
            rehearse_report.keep(rehearsals, os.path.join(folder, "out"))
            kept = sorted(os.listdir(os.path.join(folder, "out")))
            with open(os.path.join(folder, "out", "CVN-1.txt"), "rb") as handle:
                self.assertEqual(handle.read(), CREATED)
        self.assertIn("CVN-1.restart.txt", kept)
        self.assertIn("CVN-1.scn", kept)
        self.assertIn("CVN-3.txt", kept)
        self.assertNotIn("CVN-3.restart.txt", kept)


class CommandLineTest(unittest.TestCase):
    """tools/rehearse itself: every refusal is 125, named, and boots nothing."""

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        folder = self.scratch.name
        self.qemu_log = os.path.join(folder, "qemu-started")
        bin_dir = os.path.join(folder, "bin")
        os.mkdir(bin_dir)
        for qemu in ("qemu-system-x86_64", "qemu-system-aarch64"):
            path = write(bin_dir, qemu, b"#!/bin/sh\necho \"$0\" >> '%s'\nexit 1\n" % self.qemu_log.encode())
            os.chmod(path, 0o755)
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
        # Images of the right names: nothing reads them before a boot.
        self.images = os.path.join(folder, "images")
        os.mkdir(self.images)
        for name in rehearse_input.RELEASE + (rehearse_input.DRIVER,):
            write(self.images, name, b"MZ")
        self.good = os.path.join(FLEET, "new.scn")
        self.bad = write(folder, "broken.scn", b"[machine]\nserial = X\n\n[disk 0]\nblocks = many\n")
        self.bad_uuid = write(folder, "uuid.scn", b"[machine]\nuuid = 1234\n")
        self.no_exit = write(folder, "no-exit.nsh", b"@echo -off\r\nTolvekSata.efi /ST\r\n")

    def tearDown(self):
        self.scratch.cleanup()

    def rehearse(self, *args, images=True):
        extra = ["--tolvek-host", TOLVEK_HOST] + (["--image-dir", self.images] if images else [])
        done = subprocess.run([sys.executable, REHEARSE] + extra + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=self.env, timeout=60)
        return done.returncode, done.stdout.decode("latin-1"), done.stderr.decode("latin-1")

    def test_refusals(self):
        missing = os.path.join(self.scratch.name, "missing.nsh")
        cases = [
            ("a missing script", [missing, self.good], "rehearse: no script %s\n" % missing),
            ("a script without exit /b", [self.no_exit, self.good],
             "rehearse: %s: the script never ends with \"exit /b STATUS\", so its status says nothing\n"
             % self.no_exit),
            ("a capture that does not load, after a good one", [PROVISION, self.good, self.bad],
             "rehearse: the capture does not load: %s:5: blocks: not a number\n" % self.bad),
            ("a missing capture", [PROVISION, self.good, self.bad + ".x"], "rehearse: no capture %s.x\n" % self.bad),
            ("a UUID QEMU would refuse", [PROVISION, self.bad_uuid],
             "rehearse: the capture does not load: %s:2: uuid: expected 8-4-4-4-12 hexadecimal digits, or none\n"
             % self.bad_uuid),
            ("no machine", [PROVISION], "the following arguments are required: MACHINE.scn"),
            ("--jobs 0", ["--jobs", "0", PROVISION, self.good], "argument --jobs: must be 1 or more"),
            ("an unknown firmware", ["--firmware", "bios", PROVISION, self.good], "argument --firmware: invalid choice"),
            ("an unknown option", ["--keys", "y", PROVISION, self.good], "unrecognized arguments: --keys"),
        ]
        for what, args, message in cases:
            with self.subTest(what):
                status, out, err = self.rehearse(*args)
                self.assertEqual(status, 125, err)
                self.assertEqual(out, "")
                if message.endswith("\n"):
                    self.assertEqual(err, message)
                else:
                    self.assertIn(message, err)
                self.assertFalse(os.path.exists(self.qemu_log), "QEMU was started")

    def test_a_failed_boot(self):
        # The stand-in QEMU ends at once: that machine is not rehearsed, the
        # run says why and ends as a harness failure.
        status, out, err = self.rehearse(PROVISION, self.good)
        self.assertEqual(status, 125, err)
        rows = out.splitlines()
        self.assertEqual(len(rows), 3)
        self.assertRegex(rows[1], r"^CVN2240-0117  error   none -> \? +\d+\.\d s  not rehearsed: QEMU ended "
                                  r"\(status 1\) before command 0 finished: load FS0:\\raidsim\\RaidSim\.efi$")
        self.assertRegex(rows[2], r"^1 machine, 1 boot: 1 not rehearsed; \d+\.\d s$")
        self.assertTrue(os.path.exists(self.qemu_log))

    def test_missing_images(self):
        status, out, err = self.rehearse("--image-dir", os.path.join(self.scratch.name, "none"), PROVISION,
                                         self.good, images=False)
        self.assertEqual(status, 125)
        self.assertIn("no TolvekSata.efi in", err)
        self.assertFalse(os.path.exists(self.qemu_log), "QEMU was started")

    def test_the_host_firmware_settings_do_not_reach_the_status(self):
        # No console and no shell protocol on the host: the booted machine
        # has both, and /ST there shows the volume.
        with open(os.path.join(FLEET, "set-up.scn"), "rb") as handle:
            capture = handle.read() + b"\n[FIRMWARE]\nconsole = none\nshell = none\n\n[disk 5]\nblocks = 3907029168\n"
        path = write(self.scratch.name, "odd.scn", capture)
        machine = rehearse_input.load_machine(path, TOLVEK_HOST)
        self.assertEqual((machine.status, rehearse_report.volumes((machine.status, machine.report))), (0, ["Data"]))
        self.assertEqual(rehearse_input.without_firmware(b"[firmware]\nshell = none\n[disk 0]\n"), b"[disk 0]\n")

    def test_every_fleet_capture_loads(self):
        for name in sorted(os.listdir(FLEET)):
            with self.subTest(name):
                machine = rehearse_input.load_machine(os.path.join(FLEET, name), TOLVEK_HOST)
                self.assertNotEqual(machine_identity.smbios_options(machine.identity), [])

    def test_help(self):
        done = subprocess.run([sys.executable, REHEARSE, "--help"], stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(done.returncode, 0)
        self.assertIn(b"usage: rehearse", done.stdout)
        self.assertIn(b"Exit status: 0 when every machine's script ended with 0x0", done.stdout)


def main(argv):
    global TOLVEK_HOST
    parser = cli.Parser("rehearse_test")
    parser.add_argument("--tolvek-host", required=True)
    try:
        options, rest = parser.parse_known_args(argv)
    except cli.Refusal:
        sys.stderr.write(__doc__)
        return 2
    TOLVEK_HOST = options.tolvek_host
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=1)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
