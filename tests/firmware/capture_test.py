#!/usr/bin/env python3
"""RaidCapture.efi in real firmware, and the copies it makes read back.

    capture_test.py --image-dir DIR --capture-host CAPTURE_HOST --tolvek-host TOLVEK_HOST

One boot of the UEFI Shell (OVMF's, or on the firmware $TOLVEK_FIRMWARE
and $TOLVEK_ARCH name): RaidSim.efi is loaded, and for every scenario
shipped in scenarios/ SimCtl.efi switches the driver to it and
RaidCapture.efi writes \\captures\\NAME.scn. Then each capture is made the
driver's scenario in turn: RaidCapture.efi captures it again (the copy of a
copy is the same text) and TolvekSata.efi reports on it. Also the help
screen, the default file name, the refusal to overwrite, the capture to the
console (`RaidCapture.efi -`) and no driver at all. After the boot, read
from the ESP:

- each capture equals capture-host's capture of the same scenario, byte for
  byte but for the lines that name the machine (the firmware's identity and
  clock are not the host's), and each application run printed what
  capture-host prints; every capture of the boot names the same machine
  (capture_identity_test.py checks the identity itself);
- on the host, tolvek-host gives the same output on the capture as on the
  scenario for /I, /ST, /V, a create, a delete and a reset (and the
  reports of what they committed);
- in firmware, TolvekSata.efi's /ST and /V on the capture equal tolvek-host's
  on the scenario.
- the capture to the console, taken out of the boot's serial log by
  tools/captures-from-log, is the default name's file but for the clock,
  and capture-host's capture to the console of the machine it describes
  prints the same bytes as the firmware did.

A second boot starts the applications from a write-protected first disk
(as from a CD) with a second, writable disk beside it: the capture by an
FS1: name, by a name relative to the shell's folder (`FS1:`, then
`cd \\captures`) and into a volume or a folder named alone (`FS1:`,
`FS1:\\captures\\`, under the default name) lands on the second disk and
equals capture-host's; on the first disk, with a name or without, it is
refused as write-protected, with what to do; a doubled separator, an
unknown FSn:, a name above the volume's root, a folder and /O on a file
that is no capture are refused, as on the host; a file of the user's that
has the name captures once used for their temporary file stays.

Exit status 0 when everything matches; each mismatch is named on standard
error.
"""

import os
import subprocess
import sys
import tempfile

from capture_identity import machine_section, without_identity
from firmware_check import Checker, parse_options, report
from tolvekboot import boot
from tolvekboot.esp import make_esp, read_esp_file
from tolvekboot.firmwares import firmware
from tolvekboot.script import Command

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIOS_DIR = os.path.join(HERE, "..", "..", "scenarios")
IMAGES = ("RaidSim.efi", "SimCtl.efi", "RaidCapture.efi", "TolvekSata.efi")
CAPTURE = r"FS0:\RaidCapture.efi"
TOOL = r"FS0:\TolvekSata.efi"
# What the capture adds after a write refused as read-only.
READ_ONLY_ADVICE = (b"       Its volume is read-only: name a folder on a writable volume instead,\r\n"
                    b"       such as FS1:\\ or FS1:\\captures\\ (map -r lists the volumes).\r\n")
# The temporary names a capture takes beside FILE: FILE.~capture-1, -2, ...
TEMPORARY_SUFFIXES = (".~capture-1", ".~capture-2")
# Files of the user's on the second disk, which the captures leave as they are.
USERS_FILES = {"captures/m7.scn.partial": b"the user's own\n", "captures/notes.txt": b"not a capture\n"}
RUN_TIMEOUT = 200
CAPTURES_FROM_LOG = os.path.join(HERE, "..", "..", "tools", "captures-from-log")
PLENTY_OF_KEYS = "x" * 40
# The tool's runs compared on the host, each on the scenario and on its copy.
CHANGES = ["/C:Rehearsal /L:1 /Y", "/C:Rehearsal /L:0 /S:50 /Y", "/X /Y"]


def shipped_scenarios():
    names = sorted(name[:-4] for name in os.listdir(SCENARIOS_DIR) if name.endswith(".scn"))
    texts = {}
    for name in names:
        with open(os.path.join(SCENARIOS_DIR, name + ".scn"), "rb") as handle:
            texts[name] = handle.read()
    return texts


def host_run(program, scenario, args, keys=""):
    """(output, exit status, committed state or None, keys left unread)."""
    with tempfile.TemporaryDirectory(prefix="tolvek-capture-") as scratch:
        path = os.path.join(scratch, "world.scn")
        with open(path, "wb") as handle:
            handle.write(scenario)
        state = os.path.join(scratch, "state.scn")
        with open(state, "wb") as handle:
            handle.write(scenario)
        command = [program, "--state", state, "--keys", keys, "--"] + args
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=scratch, timeout=60)
        with open(state, "rb") as handle:
            committed = handle.read()
        left = 0
        for line in done.stderr.decode("latin-1").splitlines():
            if "scripted key" in line and "left unread" in line:
                left = int(line.split("warning: ")[1].split()[0])
    return done.stdout, done.returncode, (committed if committed != scenario else None), left


def host_capture(capture_host, scenario):
    """capture-host's file and console output for a scenario."""
    with tempfile.TemporaryDirectory(prefix="tolvek-capture-") as scratch:
        world = os.path.join(scratch, "world.scn")
        with open(world, "wb") as handle:
            handle.write(scenario)
        out = os.path.join(scratch, "capture.scn")
        done = subprocess.run([capture_host, "--scenario", world, "--", out], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        data = None
        if os.path.exists(out):
            with open(out, "rb") as handle:
                data = handle.read()
        return data, done.stdout.replace(out.encode(), b"@PATH@"), done.returncode


def keys_for(tolvek_host, scenario, args):
    """The keys a report's pauses read: as many as the host run used."""
    _, _, _, left = host_run(tolvek_host, scenario, args, PLENTY_OF_KEYS)
    return "x" * (len(PLENTY_OF_KEYS) - left)


# The platform each board of the boot layer really has at PCI 0:31.0 (the
# host runner answers 0x7A3C unless a scenario says otherwise): q35's ICH9
# LPC bridge under OVMF; nothing under AAVMF on the virt board, so the read
# gives all ones; and under U-Boot no PCI root bridge protocol at all, so
# the identifier stays 0.
PLATFORMS = {("ovmf", "x64"): 0x2918, ("ovmf", "aa64"): 0xFFFF, ("u-boot", "x64"): 0, ("u-boot", "aa64"): 0}


def platform_line(board):
    return b"pci_device_id = 0x%X\n" % PLATFORMS[(board.name, board.arch)]


def firmware_section(scenario):
    """The [firmware] section of a scenario, with its header, or b""."""
    kept, inside = [], False
    for line in scenario.splitlines(True):
        stripped = line.strip().lower()
        if stripped.startswith(b"["):
            inside = stripped.startswith(b"[firmware")
        if inside:
            kept.append(line)
    return b"".join(kept)


def without_platform(capture):
    return b"".join(line for line in capture.splitlines(True) if not line.startswith(b"pci_device_id = "))


def first_volume(capture):
    marker = capture.find(b"[volume 0]")
    name = capture.find(b'name = "', marker) if marker >= 0 else -1
    if name < 0:
        return "NoSuchVolume"
    start = name + len(b'name = "')
    return capture[start:capture.find(b'"', start)].decode("latin-1")


def compare_on_host(check, tolvek_host, name, world, copy):
    runs = [["/I"], ["/ST"], ["/V"]] + [line.split() for line in CHANGES]
    runs.append(["/D:%s" % first_volume(copy), "/Y"])
    for args in runs:
        what = "%s: %s" % (name, " ".join(args))
        original = host_run(tolvek_host, world, args, PLENTY_OF_KEYS)
        replayed = host_run(tolvek_host, copy, args, PLENTY_OF_KEYS)
        check.equal(what + " output", original[0], replayed[0])
        check.equal(what + " status", original[1], replayed[1])
        check.equal(what + " committed", original[2] is None, replayed[2] is None)
        if original[2] is not None and replayed[2] is not None:
            for report_args in (["/I"], ["/ST"]):
                check.equal(what + " then " + report_args[0],
                            host_run(tolvek_host, original[2], report_args, PLENTY_OF_KEYS)[0],
                            host_run(tolvek_host, replayed[2], report_args, PLENTY_OF_KEYS)[0])


def check_console_capture(check, capture_host, tolvek_host, serial_log, command, file_capture):
    """`RaidCapture.efi -` in the boot: tools/captures-from-log takes it out
    of the boot's whole serial log, and it is the file the capture of the
    same world wrote beside it (but for the clock's second); capture-host's
    capture of the machine it describes prints what the firmware printed,
    frames and all, byte for byte."""
    with tempfile.TemporaryDirectory(prefix="tolvek-capture-log-") as scratch:
        log = os.path.join(scratch, "serial.log")
        with open(log, "wb") as handle:
            handle.write(serial_log)
        out = os.path.join(scratch, "captures")
        done = subprocess.run([sys.executable, CAPTURES_FROM_LOG, log, "--out", out, "--capture-host", capture_host,
                               "--tolvek-host", tolvek_host], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=120)
        check.true("to the console: captures-from-log finds it whole", done.returncode == 0, done.stderr)
        names = sorted(os.listdir(out)) if os.path.isdir(out) else []
        check.equal("to the console: the capture taken out of the serial log", ["capture.scn"], names)
        if names != ["capture.scn"]:
            return
        with open(os.path.join(out, names[0]), "rb") as handle:
            extracted = handle.read()
        world = os.path.join(scratch, "world.scn")
        with open(world, "wb") as handle:
            handle.write(extracted)
        host = subprocess.run([capture_host, "--scenario", world, "--", "-"], stdout=subprocess.PIPE, timeout=60)
    check.equal("to the console: the file's text", without_identity(file_capture), without_identity(extracted))
    check.equal("to the console: the same machine", dict(machine_section(file_capture) or {}, captured=None),
                dict(machine_section(extracted) or {}, captured=None))
    check.equal("to the console: as capture-host prints it", host.stdout, command.output)
    check.equal("to the console: status as capture-host's", host.returncode, command.lasterror)


# Run from the write-protected first disk: each step, and what it prints.
READ_ONLY_STEPS = [
    ("load", r"load FS0:\RaidSim.efi", None),
    ("on the first disk", CAPTURE + " cd.scn",
     b"ERROR: Could not write cd.scn (EFI_WRITE_PROTECTED).  Nothing was written.\r\n" + READ_ONLY_ADVICE),
    ("default name on the first disk", CAPTURE,
     b"ERROR: Could not write capture.scn (EFI_WRITE_PROTECTED).  Nothing was written.\r\n" + READ_ONLY_ADVICE),
    ("by map", CAPTURE + r" FS1:\captures\m7.scn", b"Captured 1 driver instance into FS1:\\captures\\m7.scn\r\n"),
    ("into a folder", CAPTURE + r" FS1:\captures" + "\\",
     b"Captured 1 driver instance into FS1:\\captures\\capture.scn\r\n"),
    ("into a volume", CAPTURE + " FS1:", b"Captured 1 driver instance into FS1:\\capture.scn\r\n"),
    ("above the root", CAPTURE + r" FS1:\..\up.scn",
     b"ERROR: Could not write FS1:\\..\\up.scn: its folder does not exist.  Nothing was written.\r\n"),
    ("no capture", CAPTURE + r" /O FS1:\captures\notes.txt",
     b"ERROR: FS1:\\captures\\notes.txt is not a capture: /O replaces only a capture.  Nothing was written.\r\n"),
    ("doubled separator", CAPTURE + r" FS1:\captures\\m7.scn",
     b"ERROR: FS1:\\captures\\\\m7.scn is not a file name.  Nothing was written.\r\n"),
    ("unknown map", CAPTURE + r" FS9:\m7.scn",
     b"ERROR: Could not write FS9:\\m7.scn: no file system is mapped as FS9:.  Nothing was written.\r\n"),
    # The shell's cd reaches another file system's folder only once that one
    # is current ("cd FS1:\captures" from FS0: says "cd: No mapping found").
    # A map name alone sets no %lasterror%.
    ("to FS1:", "FS1:", False),
    ("cd", r"cd \captures", None),
    ("relative", CAPTURE + " rel.scn", b"Captured 1 driver instance into rel.scn\r\n"),
    ("a folder", CAPTURE + r" \captures", b"ERROR: Could not write \\captures: it is a folder.  Nothing was written.\r\n"),
]


def capture_from_read_only_disk(check, board, files, capture_host, tolvek_host, default_world):
    """The second boot: names of the shell from a write-protected disk."""
    steps = [Command(line) for _, line, _ in READ_ONLY_STEPS]
    with tempfile.TemporaryDirectory(prefix="tolvek-capture-ro-") as scratch:
        data = os.path.join(scratch, "data.img")
        make_esp(data, dict(USERS_FILES, **{"captures/folder.txt": b"captures\n"}), partitioned=board.partitioned)
        run = boot.run(steps, files=files, timeout=RUN_TIMEOUT, platform=board, esp_read_only=True,
                       drives=[(data, False)])
        if run.error is not None:
            check.true("read-only boot", False, run.error)
            return
        names = ("captures/m7.scn", "captures/rel.scn", "captures/capture.scn", "capture.scn")
        written = {name: read_esp_file(data, name) for name in names}
        partials = [name + suffix for name in names for suffix in TEMPORARY_SUFFIXES
                    if read_esp_file(data, name + suffix) is not None]
        users = {name: read_esp_file(data, name) for name in USERS_FILES}
    for (name, _, expected), command in zip(READ_ONLY_STEPS, run.commands):
        if expected is False:
            continue
        if board.name == "u-boot" and expected is not None and b"EFI_WRITE_PROTECTED" in expected:
            # U-Boot's UEFI does not say why a read-only disk takes no file
            # (it prints its own "Error: writing directory entry" and
            # answers EFI_NOT_FOUND): the capture fails all the same.
            check.true("read-only disk, %s: refused" % name, command.output.endswith(b"Nothing was written.\r\n"),
                       command.output)
            check.equal("read-only disk, %s: status" % name, 2, command.lasterror)
            continue
        if expected is None:
            check.equal("read-only disk, %s: status" % name, 0, command.lasterror)
        else:
            check.equal("read-only disk, %s: output" % name, expected, command.output)
            check.equal("read-only disk, %s: status" % name, 0 if expected.startswith(b"Captured") else 2,
                        command.lasterror)
    expected, _, _ = host_capture(capture_host, default_world)
    for name, data in written.items():
        check.true("read-only disk: %s written on the second disk" % name, data is not None)
        if data is None:
            continue
        check.true("read-only disk: %s holds the platform" % name, platform_line(board) in data)
        check.equal("read-only disk: %s as on the host" % name, without_platform(without_identity(expected)),
                    without_platform(without_identity(data)))
        copy = data + b"\n[firmware]\npci_device_id = 0x7A3C\n"
        check.equal("read-only disk: %s loads and reports as its world" % name,
                    host_run(tolvek_host, default_world, ["/ST"], PLENTY_OF_KEYS)[:2],
                    host_run(tolvek_host, copy, ["/ST"], PLENTY_OF_KEYS)[:2])
    check.equal("read-only disk: no temporary file left", [], partials)
    check.equal("read-only disk: the user's files as they were", USERS_FILES, users)
    print("capture_test: captures from a write-protected disk in one boot of %.1f s" % run.elapsed)


def main(argv):
    options = parse_options(argv, __doc__, ("--image-dir", "--capture-host", "--tolvek-host"))
    if options is None:
        return 2
    image_dir, capture_host, tolvek_host = (os.path.abspath(options[name]) for name in (
        "--image-dir", "--capture-host", "--tolvek-host"))
    for image in IMAGES:
        if not os.path.exists(os.path.join(image_dir, image)):
            sys.stderr.write("capture_test: %s is not built in %s (make uefi)\n" % (image, image_dir))
            return 77
    check = Checker()
    board = firmware()
    scenarios = shipped_scenarios()
    files = {image: os.path.join(image_dir, image) for image in IMAGES}
    for name, text in scenarios.items():
        files["cases/%s.scn" % name] = text
    # The folders the captures go into; the application makes none.
    files["captures/folder.txt"] = b"captures\n"
    files["again/folder.txt"] = b"again\n"

    # Each tool report on a copy reads as many keys as on the host.
    report_keys = {name: {args: keys_for(tolvek_host, text, [args]) for args in ("/ST", "/V")}
                   for name, text in scenarios.items()}
    steps = [("load", r"load FS0:\RaidSim.efi", ""), ("help", CAPTURE + " /?", "")]
    for name in scenarios:
        steps.append(("switch to " + name, r"FS0:\SimCtl.efi load \cases\%s.scn" % name, ""))
        steps.append(("capture " + name, CAPTURE + r" /O \captures\%s.scn" % name, ""))
    steps.append(("default name", CAPTURE, ""))
    steps.append(("no overwrite", CAPTURE, ""))
    steps.append(("to the console", CAPTURE + " -", ""))
    for name in scenarios:
        steps.append(("replay " + name, r"FS0:\SimCtl.efi load \captures\%s.scn" % name, ""))
        steps.append(("recapture " + name, CAPTURE + r" /O \again\%s.scn" % name, ""))
        for args in ("/ST", "/V"):
            steps.append(("%s %s" % (args, name), "%s %s" % (TOOL, args), report_keys[name][args]))
    steps.append(("missing folder", CAPTURE + r" \nowhere\x.scn", ""))
    steps.append(("unload", r"FS0:\SimCtl.efi unload", ""))
    steps.append(("no driver", CAPTURE + r" \none.scn", ""))

    with tempfile.TemporaryDirectory(prefix="tolvek-capture-esp-") as scratch:
        esp = os.path.join(scratch, "esp.img")
        run = boot.run([Command(line, keys=keys) for _, line, keys in steps], files=files,
                       timeout=RUN_TIMEOUT, esp=esp, platform=board)
        if run.error is not None:
            check.true("boot", False, run.error)
            return report("capture_test", check)
        result = {name: command for (name, _, _), command in zip(steps, run.commands)}
        captures = {name: read_esp_file(esp, "captures/%s.scn" % name) for name in scenarios}
        again = {name: read_esp_file(esp, "again/%s.scn" % name) for name in scenarios}
        default_file = read_esp_file(esp, "capture.scn")
        none_file = read_esp_file(esp, "none.scn")
        # No temporary file is left, whether the firmware renamed it into
        # place or (U-Boot) the capture was written again under its name.
        written = ["capture.scn"] + ["%s/%s.scn" % (folder, name) for folder in ("captures", "again")
                                     for name in scenarios]
        partials = [path + suffix for path in written for suffix in TEMPORARY_SUFFIXES
                    if read_esp_file(esp, path + suffix) is not None]

    check.equal("load", 0, result["load"].lasterror)
    _, help_text, _ = host_capture(capture_host, scenarios["default"])
    help_data = subprocess.run([capture_host, "/?"], stdout=subprocess.PIPE, timeout=60).stdout
    check.equal("help screen", help_data, result["help"].output)
    for name, world in scenarios.items():
        expected, console, status = host_capture(capture_host, world)
        command = result["capture " + name]
        check.equal(name + ": capture status", status, command.lasterror)
        check.equal(name + ": capture output", console.replace(b"@PATH@", b"\\captures\\%s.scn" % name.encode()),
                    command.output)
        check.true(name + ": capture written", captures[name] is not None)
        if captures[name] is None:
            continue
        check.true(name + ": the platform read in firmware", platform_line(board) in captures[name])
        check.equal(name + ": capture as on the host", without_platform(without_identity(expected)),
                    without_platform(without_identity(captures[name])))
        check.equal(name + ": capture of the capture", without_identity(captures[name]),
                    without_identity(again[name] or b""))
        first = captures[sorted(scenarios)[0]]
        for copy in (captures[name], again[name] or b""):
            check.equal(name + ": the same machine", dict(machine_section(first or b"") or {}, captured=None),
                        dict(machine_section(copy) or {}, captured=None))
        # The [firmware] section is the host's own: the world's, or the
        # host's default platform.
        host_firmware = firmware_section(world) or b"[firmware]\npci_device_id = 0x7A3C\n"
        compare_on_host(check, tolvek_host, name, world, captures[name] + b"\n" + host_firmware)
        for args in ("/ST", "/V"):
            host_output = host_run(tolvek_host, world, [args], PLENTY_OF_KEYS)[0]
            check.equal("%s: %s in firmware on the copy" % (name, args), host_output, result["%s %s" % (args, name)].output)
    last = sorted(scenarios)[-1]
    check.equal("default name writes capture.scn", without_identity(captures[last]),
                without_identity(default_file or b""))
    check_console_capture(check, capture_host, tolvek_host, run.raw, result["to the console"], default_file or b"")
    check.equal("no overwrite status", 2, result["no overwrite"].lasterror)
    check.equal("no overwrite output", b"ERROR: capture.scn already exists.  Use /O to overwrite it.\r\n",
                result["no overwrite"].output)
    check.equal("no driver output",
                b"ERROR: No RAID driver found: there is nothing to capture.  Nothing was written.\r\n",
                result["no driver"].output)
    check.equal("no driver status", 2, result["no driver"].lasterror)
    check.true("no driver writes nothing", none_file is None)
    check.equal("missing folder output",
                b"ERROR: Could not write \\nowhere\\x.scn: its folder does not exist.  Nothing was written.\r\n",
                result["missing folder"].output)
    check.equal("no temporary file left", [], partials)
    print("capture_test: %d scenarios captured in one boot of %.1f s on %s %s" % (
        len(scenarios), run.elapsed, board.name, board.arch))
    capture_from_read_only_disk(check, board, {image: files[image] for image in IMAGES}, capture_host, tolvek_host,
                                scenarios["default"])
    return report("capture_test", check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
