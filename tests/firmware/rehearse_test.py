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
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
from tolvekboot import cli, machine_identity
from tolvekboot.firmwares import firmware as rehearse_boot_firmware
from tolvekboot.media import fat_image, gpt
from tolvekboot.rehearsal import driver_option
from tolvekboot.rehearsal import boot as rehearse_boot
from tolvekboot.rehearsal import inputs as rehearse_input
from tolvekboot.rehearsal import report as rehearse_report

REHEARSE = os.path.join(REPO, "tools", "rehearse")
FLEET = os.path.join(REPO, "scenarios", "fleet")
PROVISION = os.path.join(REPO, "docs", "examples", "provision.nsh")
TOLVEK_HOST = None

IDENTITY = b"""# a capture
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
        self.assertEqual(identity["manufacturer"], b"Corvane Systems")
        self.assertEqual(identity["product"], b"CR-2240, rev B")
        self.assertEqual(identity["serial"], b"SN-0042")   # the later line holds
        self.assertEqual(machine_identity.known(identity, "firmware_vendor"), None)
        self.assertEqual(machine_identity.known(identity, "captured"), None)
        self.assertNotIn("name", identity)                # another section's key

    def test_value_rules(self):
        cases = [
            (b'"SN # 7"', b"SN # 7"),
            (b"SN-7 # rack 3", b"SN-7"),
            (b"SN#7", b"SN#7"),
            (b'"  padded  "', b"  padded  "),
            (b'"none"', b"none"),
            (b"", b""),
        ]
        for raw, value in cases:
            with self.subTest(raw=raw):
                self.assertEqual(machine_identity.read(b"[machine]\nserial = %s\n" % raw)["serial"], value)

    def test_read_as_the_scenario_reader_reads(self):
        # Lines end at LF alone: VT, FF, 0x1C-0x1E and 0x85 are bytes of the
        # value, a CR anywhere is dropped, a byte above 0x7F stays one byte.
        # (value line, serial)
        cases = [
            (b"serial = AB\x85CD", b"AB\x85CD"),
            (b"serial = A\x0bB\x0cC\x1cD\x1dE\x1eF", b"A\x0bB\x0cC\x1cD\x1dE\x1eF"),
            (b"serial = S\xe9rial\r", b"S\xe9rial"),
            (b"serial = S\rN-1", b"SN-1"),
            (b'serial = "SN\t7"\t# tab', b"SN\t7"),
        ]
        for line, value in cases:
            with self.subTest(line=line):
                identity = machine_identity.read(b"[firmware]\npci_device_id = 0x2918\n[machine]\n" + line + b"\n")
                self.assertEqual(identity["serial"], value)
                self.assertEqual(machine_identity.smbios_options(identity),
                                 ["-smbios", b"type=1,serial=" + value.replace(b",", b",,")])
        # Section headers as the reader takes them: blanks inside, a comment
        # after; another section's keys are not the machine's.
        for header in (b"[ machine ]", b"[\tMACHINE]", b"[machine]   # the identity"):
            with self.subTest(header=header):
                self.assertEqual(machine_identity.read(header + b"\nserial = X\n[disk 0]\nserial = D\n")["serial"], b"X")

    def test_smbios_option(self):
        cases = [
            ({"manufacturer": b"A, B", "product": b"P,,Q", "serial": b"S", "uuid": b"none"},
             ["-smbios", b"type=1,manufacturer=A,, B,product=P,,,,Q,serial=S"]),
            ({"manufacturer": b"none", "serial": b"", "uuid": b"4c2f9a31-7d5e-4b8a-9f21-0c6d3e8a1b07"},
             ["-smbios", b"type=1,uuid=4c2f9a31-7d5e-4b8a-9f21-0c6d3e8a1b07"]),
            # The capture's word for a field it could not read, in any case.
            ({"serial": b"NONE", "product": b"P"}, ["-smbios", b"type=1,product=P"]),
            ({"manufacturer": b"none", "captured": b"2026-12-01 09:14:02"}, []),
            ({}, []),
        ]
        for identity, option in cases:
            with self.subTest(identity=identity):
                self.assertEqual(machine_identity.smbios_options(identity), option)


class RowNameTest(unittest.TestCase):
    """A row is named by the machine's serial number where that names one
    machine, else by its capture's file, else by the capture's path."""

    def names(self, captures):
        machines = [rehearse_input.Machine(path, b"", {} if serial is None else {"serial": serial}, 0, b"")
                    for path, serial in captures]
        return [m.name for m in rehearse_input.name_rows(machines)]

    def test_names(self):
        cases = [
            ("serials", [("a.scn", b"SN-1"), ("b.scn", b"SN-2")], ["SN-1", "SN-2"]),
            ("none, missing or empty", [("a.scn", b"none"), ("b.scn", None), ("c.scn", b"")],
             ["a.scn", "b.scn", "c.scn"]),
            ("a serial two machines have", [("a.scn", b"AW9-DUP"), ("b.scn", b"AW9-DUP"), ("c.scn", b"AW9-DUP-2")],
             ["a.scn", "b.scn", "AW9-DUP-2"]),
            ("placeholders", [("a.scn", b"To Be Filled By O.E.M."), ("b.scn", b"Default string"),
                              ("c.scn", b"0000000000"), ("d.scn", b"System Serial Number")],
             ["a.scn", "b.scn", "c.scn", "d.scn"]),
            ("the same file name in two folders", [("rack1/capture.scn", None), ("rack2/capture.scn", None),
                                                   ("rack3/capture.scn", b"SN-3")],
             ["rack1/capture.scn", "rack2/capture.scn", "SN-3"]),
            ("a serial that reads like another's file", [("x/new.scn", None), ("y/old.scn", b"new.scn")],
             ["x/new.scn", "y/old.scn"]),
            ("a byte above 0x7F", [("a.scn", b"S\xe9rial")], ["S\xe9rial"]),
        ]
        for what, captures, names in cases:
            with self.subTest(what):
                self.assertEqual(self.names(captures), names)
                self.assertEqual(len(set(names)), len(names))

    def test_a_file_given_twice(self):
        kept, repeated = rehearse_input.distinct([os.path.join(FLEET, "new.scn"), os.path.join(FLEET, "new.scn"),
                                                  os.path.join(FLEET, "..", "fleet", "new.scn"),
                                                  os.path.join(FLEET, "set-up.scn")])
        self.assertEqual(kept, [os.path.join(FLEET, "new.scn"), os.path.join(FLEET, "set-up.scn")])
        self.assertEqual(len(repeated), 2)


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
            ("STARTUP.NSH", b"exit /b 0\r\n", "provision.nsh"),
            # The shell cuts a comment before it runs the line.
            ("e.nsh", b"exit /b#0\r\n", "e.nsh"),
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


def boot(status=0, before=st_report(), after=st_report(), transcript=b"", stopped=None, error=None, seconds=6.04):
    made = rehearse_boot.Boot()
    made.status, made.before, made.after, made.stopped, made.error = status, before, after, stopped, error
    made.transcript, made.last_line, made.seconds = transcript, rehearse_boot.last_line(transcript), seconds
    return made


class FakeMachine:
    def __init__(self, name, path=None):
        self.name = name
        self.path = path or name + ".scn"


CREATED = b"Creating Volume....Successfully created volume\r\n \r\nProvisioning: created.\r\n"
ALREADY = b"Provisioning: nothing changed.\r\n"
QUESTION = b"Creating Volume...\r\nAre you sure you want to create this volume?(y/n)"
PAUSE = b"line 1\r\n--Press a key to continue--\r"
STALLING = b"Waiting for the disks to spin up.\r\n"


def fleet():
    return [
        rehearse_report.Rehearsal(FakeMachine("CVN-1", "rack1/cvn-1.scn"), [
            boot(0, st_report(), st_report("Data"), CREATED),
            boot(0, st_report("Data"), st_report("Data"), ALREADY, seconds=5.5)]),
        rehearse_report.Rehearsal(FakeMachine("no-driver.scn"), [
            boot(2, NO_DRIVER, NO_DRIVER, b"Provisioning: cannot read (status 0x2).\r\n"),
            boot(2, NO_DRIVER, NO_DRIVER, b"Provisioning: cannot read (status 0x2).\r\n")]),
        rehearse_report.Rehearsal(FakeMachine("CVN-3"), [
            boot(None, st_report(), st_report(), QUESTION, stopped=rehearse_boot.QUESTION, seconds=26.7)]),
        rehearse_report.Rehearsal(FakeMachine("CVN-4"), [
            boot(0, st_report(), st_report("A"), b"made A\r\n"),
            boot(0, st_report("A"), st_report("A", "B"), b"made B\r\n")]),
        rehearse_report.Rehearsal(FakeMachine("CVN-5"), [
            boot(None, st_report(), st_report(), error="timeout after 180 s in command 1: FS0:\\a.nsh\nqemu: x")]),
        rehearse_report.Rehearsal(FakeMachine("rack1/capture.scn", "rack1/capture.scn"), [
            boot(None, st_report(), st_report(), STALLING, stopped=rehearse_boot.SILENCE, seconds=26.0)]),
        rehearse_report.Rehearsal(FakeMachine("CVN-7"), [
            boot(None, st_report(), st_report("Data"), b"restarting\r\n", stopped=rehearse_boot.RESET, seconds=6.0)]),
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
            "MACHINE            STATUS   VOLUMES               TIME     RESULT\n"
            "CVN-1              0x0 0x0  none -> Data -> Data   11.5 s  Provisioning: created.\n"
            "no-driver.scn      0x2 0x2  - -> - -> -            12.1 s  Provisioning: cannot read (status 0x2).\n"
            "CVN-3              waits    none -> none           26.7 s  waits for a key after: "
            "Are you sure you want to create this volume?(y/n)\n"
            "CVN-4              0x0 0x0  none -> A -> A, B      12.1 s  made A; on restart it changed the controller "
            "again: made B\n"
            "CVN-5              error    none -> none            6.0 s  not rehearsed: timeout after 180 s in command 1: "
            "FS0:\\a.nsh\n"
            "rack1/capture.scn  silent   none -> none           26.0 s  silent for 20 s after: "
            "Waiting for the disks to spin up.\n"
            "CVN-7              reset    none -> Data            6.0 s  the script reset the machine before its exit /b, "
            "after: restarting\n"
            "7 machines, 10 boots: 1 ended 0x0, 2 failed, 1 waited, 1 silent, 1 reset, 1 not rehearsed; 40.3 s\n")
        self.assertEqual(rehearse_report.table(fleet(), 40.26), expected)

    def test_control_characters_are_not_shown(self):
        rehearsal = rehearse_report.Rehearsal(FakeMachine("SN\x1b[2J"), [boot(0, transcript=b"done\x07\x9b\r\n")])
        rows = rehearse_report.table([rehearsal], 1.0).splitlines()
        self.assertEqual(rows[1], "SN?[2J   0x0     none -> none    6.0 s  done??")

    def test_verdicts(self):
        self.assertEqual([rehearse_report.ok(r) for r in fleet()], [True, False, False, False, False, False, False])

    def test_json(self):
        entries = json.loads(rehearse_report.json_text(fleet()))
        self.assertEqual([e["machine"] for e in entries],
                         ["CVN-1", "no-driver.scn", "CVN-3", "CVN-4", "CVN-5", "rack1/capture.scn", "CVN-7"])
        first = entries[0]
        for field in ("machine", "status", "before", "after", "waited", "stopped", "transcript"):
            self.assertIn(field, first)
        self.assertEqual(first["file"], "rack1/cvn-1.scn", "the capture's path, not the row's name")
        self.assertEqual(first["kept"], None, "no --out")
        self.assertEqual((first["status"], first["before"], first["after"], first["waited"]),
                         ("0x0", [], ["Data"], False))
        self.assertEqual(first["transcript"], CREATED.decode("latin-1"))
        self.assertEqual(first["restart"]["status"], "0x0")
        self.assertFalse(first["restart"]["changed"])
        self.assertEqual((entries[1]["status"], entries[1]["before"]), ("0x2", None))
        waiting = entries[2]
        self.assertEqual((waiting["status"], waiting["waited"], waiting["stopped"], waiting["restart"]),
                         (None, True, "question", None))
        self.assertEqual(waiting["result"], "waits for a key after: Are you sure you want to create this volume?(y/n)")
        self.assertTrue(entries[3]["restart"]["changed"])
        self.assertEqual([e["ok"] for e in entries], [True, False, False, False, False, False, False])
        self.assertTrue(entries[4]["error"].startswith("timeout"))
        self.assertEqual([(e["waited"], e["stopped"]) for e in entries[5:]], [(False, "silence"), (False, "reset")])

    def test_json_names_the_kept_files(self):
        rehearsals = fleet()
        rehearsals[0].boots[1].state = b"[instance 0]\n"
        entries = json.loads(rehearse_report.json_text(rehearsals, "out"))
        self.assertEqual(entries[0]["kept"], {"transcript": os.path.join("out", "CVN-1.txt"),
                                              "restart": os.path.join("out", "CVN-1.restart.txt"),
                                              "state": os.path.join("out", "CVN-1.scn")})
        self.assertEqual(entries[2]["kept"], {"transcript": os.path.join("out", "CVN-3.txt"), "restart": None,
                                              "state": None})
        self.assertEqual(entries[5]["kept"]["transcript"], os.path.join("out", "rack1_capture.txt"))
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "out")
            rehearse_report.keep(rehearsals, out)
            named = [path for entry in json.loads(rehearse_report.json_text(rehearsals, out))
                     for path in entry["kept"].values() if path is not None]
            self.assertEqual(sorted(named), sorted(os.path.join(out, name) for name in os.listdir(out)))

    def test_what_a_stopped_boot_showed(self):
        # A line left open is a question or a pause; anything else silence.
        cases = [(QUESTION, True), (PAUSE, True), (STALLING, False), (b"", False), (b"a\r\n  \r\n", False)]
        for output, question in cases:
            with self.subTest(output=output):
                self.assertEqual(rehearse_boot.open_line(output), question)

    def test_file_names(self):
        # A name holds no "." (no suffix of another's file), starts with no
        # "-" (no option), and is made unique by a suffix no name holds.
        machines = ["CVN-1", "../../etc/x", "a b:c", "cvn-1", ".hidden", "new.scn", "-rf", "X.restart", "X",
                    "AW9-DUP", "AW9-DUP-2", "aw9 dup", "rack1/capture.scn", "rack2/capture.scn"]
        rehearsals = [rehearse_report.Rehearsal(FakeMachine(name), []) for name in machines]
        self.assertEqual(rehearse_report.file_names(rehearsals),
                         ["CVN-1", "______etc_x", "a_b_c", "cvn-1~2", "_hidden", "new", "_rf", "X_restart", "X",
                          "AW9-DUP", "AW9-DUP-2", "aw9_dup", "rack1_capture", "rack2_capture"])
        rehearsals.append(rehearse_report.Rehearsal(FakeMachine("AW9_DUP"), []))
        self.assertEqual(rehearse_report.file_names(rehearsals)[-1], "AW9_DUP~2")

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
        for name in rehearse_input.RELEASE + (rehearse_input.DRIVER, rehearse_input.SIMCTL):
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

    def plain_medium(self):
        """A GPT disk whose EFI system partition holds no provision.nsh."""
        path = os.path.join(self.scratch.name, "plain-medium.img")
        if not os.path.exists(path):
            fat = os.path.join(self.scratch.name, "plain.fat")
            fat_image.make_fat(fat, 16384, {"EFI/BOOT/README.TXT": b"no script\r\n"}, "PLAIN", "1234ABCD", 0)
            with open(fat, "rb") as handle:
                disk = gpt.disk_image(handle.read(), uuid.UUID(int=1), uuid.UUID(int=2))
            with open(path, "wb") as handle:
                handle.write(disk)
        return path

    def test_refusals(self):
        missing = os.path.join(self.scratch.name, "missing.nsh")
        a_file = write(self.scratch.name, "a-file", b"x")
        used = os.path.join(self.scratch.name, "used")
        os.mkdir(used)
        write(used, "CVN2240-0117.txt", b"an earlier run")
        cases = [
            ("--out an existing file", ["--out", a_file, PROVISION, self.good],
             "rehearse: --out %s: not a folder\n" % a_file),
            ("--out a folder that cannot be made", ["--out", os.path.join(a_file, "out"), PROVISION, self.good],
             "rehearse: --out %s: Not a directory\n" % os.path.join(a_file, "out")),
            ("--out a folder of an earlier run", ["--out", used, PROVISION, self.good],
             "rehearse: --out %s: the folder holds files already (CVN2240-0117.txt); give a new or empty one\n"
             % used),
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
            ("--medium a missing file", ["--medium", missing + ".img", self.good],
             "rehearse: --medium %s.img: no such file\n" % missing),
            ("--medium not a medium", ["--medium", a_file, self.good],
             "rehearse: --medium %s: no EFI system partition (give a medium tools/make-media wrote)\n" % a_file),
            ("--medium without provision.nsh", ["--medium", self.plain_medium(), self.good],
             "rehearse: --medium %s: no provision.nsh on the medium (tools/make-media --provision FILE)\n"
             % self.plain_medium()),
            ("--medium on a firmware without a variable store", ["--firmware", "u-boot", "--medium", a_file, self.good],
             "rehearse: --medium: u-boot x64 keeps no variable store to load the driver from\n"),
            ("--via something else", ["--medium", a_file, "--via", "pxe", self.good], "argument --via: invalid choice"),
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

    def test_no_qemu(self):
        # One message before any boot, not one failure per machine.
        bin_dir = os.path.join(self.scratch.name, "no-qemu")
        os.mkdir(bin_dir)
        for tool in rehearse_input.ESP_TOOLS:
            os.symlink(shutil.which(tool), os.path.join(bin_dir, tool))
        self.env["PATH"] = bin_dir
        status, out, err = self.rehearse(PROVISION, self.good, os.path.join(FLEET, "no-driver.scn"))
        self.assertEqual((status, out, err),
                         (125, "", "rehearse: no qemu-system-x86_64 on the PATH (tools/install-deps installs it)\n"))

    def test_a_capture_given_twice_is_rehearsed_once(self):
        again = os.path.join(FLEET, ".", "new.scn")
        status, out, err = self.rehearse(PROVISION, self.good, again)
        self.assertEqual(status, 125, err)
        self.assertEqual(err, "rehearse: %s is a capture given before; it is rehearsed once\n" % again)
        self.assertRegex(out.splitlines()[-1], r"^1 machine, 1 boot: 1 not rehearsed; ")

    def test_interrupted(self):
        # Ctrl-C reaches the whole process group: the rehearsal and QEMU.
        hang = os.path.join(self.scratch.name, "bin", "qemu-system-x86_64")
        write(os.path.dirname(hang), "qemu-system-x86_64", b"#!/bin/sh\necho \"$0\" >> '%s'\nexec sleep 60\n"
              % self.qemu_log.encode())
        process = subprocess.Popen([sys.executable, REHEARSE, "--tolvek-host", TOLVEK_HOST, "--image-dir", self.images,
                                    PROVISION, self.good], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=self.env, start_new_session=True)
        deadline = time.monotonic() + 30
        while not os.path.exists(self.qemu_log) and time.monotonic() < deadline:
            time.sleep(0.05)
        os.killpg(process.pid, signal.SIGINT)
        out, err = process.communicate(timeout=30)
        self.assertEqual((process.returncode, out, err), (130, b"", b"rehearse: interrupted\n"))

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


class DriverOptionTest(unittest.TestCase):
    """The driver's load option as the firmware's variable store holds it."""

    def variables(self, store):
        start = struct.unpack_from("<H", store, driver_option.FV_HEADER_LENGTH_AT)[0] + driver_option.STORE_HEADER_SIZE
        found, at = {}, start
        while struct.unpack_from("<H", store, at)[0] == driver_option.START_ID:
            fields = struct.unpack_from(driver_option.VARIABLE_HEADER, store, at)
            name_size, data_size = fields[7], fields[8]
            self.assertEqual((fields[1], fields[3], fields[9]), (driver_option.VAR_ADDED, 0x7,
                                                                 driver_option.GLOBAL_VARIABLE.bytes_le))
            body = at + driver_option.VARIABLE_HEADER_SIZE
            name = store[body:body + name_size].decode("utf-16-le").rstrip("\0")
            found[name] = store[body + name_size:body + name_size + data_size]
            at = body + name_size + data_size
            at += -at % 4
        return found

    def test_the_option_loads_the_driver_of_the_driver_disk(self):
        with open(rehearse_boot_firmware().flash[1], "rb") as handle:
            pristine = handle.read()
        store = driver_option.vars_with_driver(pristine)
        self.assertEqual(len(store), len(pristine))
        found = self.variables(store)
        self.assertEqual(sorted(found), ["Driver0000", "DriverOrder"])
        self.assertEqual(found["DriverOrder"], b"\0\0")
        option = found["Driver0000"]
        attributes, path_length = struct.unpack_from("<IH", option)
        description = (driver_option.DESCRIPTION + "\0").encode("utf-16-le")
        self.assertEqual((attributes, option[6:6 + len(description)]), (1, description))
        path = option[6 + len(description):6 + len(description) + path_length]
        self.assertEqual(path[:4], b"\x04\x01\x2a\x00")   # HD(), 42 bytes
        self.assertEqual(struct.unpack_from("<I", path, 24)[0], driver_option.DISK_SIGNATURE)
        self.assertEqual(path[40:42], b"\x01\x01")          # MBR, 32-bit signature
        self.assertIn("\\raidsim\\RaidSim.efi\0".encode("utf-16-le"), path)
        self.assertEqual(path[-4:], b"\x7f\xff\x04\x00")
        self.assertEqual(option[6 + len(description) + path_length:], "platform".encode("utf-16-le"))
        # The driver disk carries the signature the option names.
        with tempfile.TemporaryDirectory() as scratch:
            disk = os.path.join(scratch, "disk.img")
            driver_option.make_driver_disk(disk, {"raidsim/scenario.scn": b"x"})
            with open(disk, "rb") as handle:
                handle.seek(driver_option.MBR_SIGNATURE_AT)
                self.assertEqual(struct.unpack("<I", handle.read(4))[0], driver_option.DISK_SIGNATURE)

    def test_a_store_of_another_kind_is_refused(self):
        with self.assertRaises(ValueError):
            driver_option.vars_with_driver(bytes(0x48) + bytes(64))


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
