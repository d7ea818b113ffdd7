#!/usr/bin/env python3
"""The boot media of make dist, booted as a machine boots them.

    media_test.py --boot NAME --dist-dir DIST --image-dir DIR --tolvek-host TOLVEK_HOST

NAME is an entry of tools/tolvekboot/media/boot.py's BOOTS (the USB image as
a stick on OVMF and AAVMF, by U-Boot's own boot on x64 and AArch64; the ISO
as a CD on OVMF and AAVMF, and written to a stick on OVMF). DIR holds the
UEFI images of that machine's architecture (RaidSim.efi). Two boots:

1. The medium as built, no key typed: the medium's launcher starts its
   shell with no countdown, whatever the board's load options (U-Boot
   x86's bootargs); on OVMF and AAVMF BootCurrent names the medium's boot
   option, not the firmware's own shell. Its startup.nsh finds the medium,
   puts the machine's architecture's folder first on the path and runs
   TolvekSata.efi /ST, which says there is no supported driver, and leaves
   the shell at its prompt. The start script typed there runs the same
   start again and leaves the path as it was.
2. A copy of the medium with the simulated driver, a scenario and a site's
   provision.nsh added, and a second, writable disk: the start script runs
   provision.nsh instead and shows its status; provision.nsh finds the
   second disk's FSn:, loads the driver, runs TolvekSata.efi /ST and help
   TolvekSata through the path (the same report as tolvek-host's), and
   captures onto the second disk by an FSn: path and by a name relative to
   the shell's folder there. Both captures are read back: the same text,
   and tolvek-host reports on it as on the scenario.
3. On the boots of DECOY_BOOTS: the medium beside a disk that holds
   harmless images under the tool's names (the root, \EFI\BOOT,
   \efi\tools), mapped before and after the medium: only the medium's tool
   runs, in provision.nsh, after map -r and at the prompt. And a
   provision.nsh that stops at a script error is reported as stopped, with
   status 0x15.

Exit status 0 when everything matches, 77 when make dist has not written
the media; each mismatch is named on standard error.
"""

import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
from capture_identity import without_identity
from firmware_check import Checker, parse_options, report
from tolvekboot import boot
from tolvekboot.esp import make_esp, read_esp_file
from tolvekboot.media import boot as media_boot
from tolvekboot.media.provision import marked_files
from tolvekboot.screen import clean_output, show
from tolvekboot.script import Command, make_script, new_token

SCENARIO = os.path.join(HERE, "..", "..", "scenarios", "raid1-two-volumes.scn")
NO_DRIVER = b"ERROR: No supported drivers found.  Exiting...\r\n"
TARGET_MARK = "tolvek-target.txt"
# Finds the second disk by the file only it holds: its FSn: depends on the
# order in which the firmware found the disks.
FIND_TARGET = ("@echo -off\r\n"
               "for %n run (0 15)\r\n"
               "  if exist FS%n:\\" + TARGET_MARK + " then\r\n"
               "    set -v TolvekTarget FS%n:\r\n"
               "    exit /b 0\r\n"
               "  endif\r\n"
               "endfor\r\n"
               "exit /b 0xE\r\n").encode("ascii")
CAPTURE = "captures/m7.scn"
RELATIVE_CAPTURE = "captures/here.scn"
HARNESS_STATUS_SKIP = 77
# What the start script adds after a provision.nsh that make-media did not
# mark.
UNMARKED = b"TolvekSata: it has no end marks, so a script error in it would not show.\r\n"
# The boots that also run the medium beside a disk of decoys and with a
# provision.nsh that stops at a script error.
DECOY_BOOTS = ("ovmf-x64-usb", "ovmf-aa64-usb")


def start_lines(arch):
    """What the start script and the tool print on a machine without a
    driver, after the line that names the medium's FSn:."""
    return re.compile(rb"TolvekSata: (FS[0-9]+:)\\" + arch.encode() + rb" is on the path: TolvekSata\.efi, "
                      rb"RaidCapture\.efi, help TolvekSata\.\r\n" + re.escape(NO_DRIVER) +
                      rb"TolvekSata: TolvekSata\.efi /\? lists the commands\.\r\n")


def booted_option(text):
    """(the boot option BootCurrent names, its description and device path)
    from the output of dmpstore BootCurrent and bcfg boot dump."""
    current = re.search(rb"BootCurrent' DataSize = 0x02\r\n\s+00000000: ([0-9A-F]{2}) ([0-9A-F]{2})", text)
    if not current:
        return None
    name = b"Boot%02X%s" % (int(current.group(2), 16), current.group(1))
    option = re.search(rb"Variable: " + name + rb"\s*\r\n\s+Desc\s+- ([^\r\n]*)\r\n\s+DevPath - ([^\r\n]*)", text)
    return (name, option.group(1), option.group(2)) if option else (name, None, None)


def check_booted_medium(check, what, entry, text):
    """On a firmware with a boot manager, the option that ran was the medium,
    not the firmware's own shell."""
    if not entry.boot_manager:
        return
    option = booted_option(text)
    check.true("%s: BootCurrent and its option shown" % what, option is not None and option[1] is not None,
               repr(option))
    if option and option[1] is not None:
        kind = b"USB" if entry.attach == "stick" else (b"DVD" if entry.arch == "x64" else b"CD")
        check.true("%s: the booted option is the medium" % what,
                   kind in option[1] and b"FvFile" not in option[2], repr(option))


def host_report(tolvek_host, scenario, args):
    done = subprocess.run([tolvek_host, "--scenario", scenario, "--"] + args, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)
    return done.stdout, done.returncode


def paths_shown(text):
    """The %path% values the release boot showed, between brackets."""
    return re.findall(rb"\r\n\[([^\]\r\n]*)\]\r\n", text)


def check_release(check, entry, dist_dir):
    result = media_boot.run_release(entry, dist_dir)
    check.true("release boot", result.ok, result.error or "")
    text = clean_output(result.raw)
    check.true("release boot: the medium's shell started", b"UEFI Interactive Shell" in text)
    check.true("release boot: started unattended, with no countdown", b"seconds to skip" not in text)
    runs = start_lines(entry.arch).findall(text)
    check.true("release boot: the start script and the tool's first output", len(runs) >= 1,
               "\n" + show(text[-1500:]))
    check_booted_medium(check, "release boot", entry, text)
    # The start script typed at the prompt, a second time: the same start,
    # and the path the same as after the first (the medium's folder first).
    check.equal("start script run twice: the same start both times", 2, len(runs))
    shown = paths_shown(text)
    check.true("start script run twice: the path does not grow", len(shown) == 2 and shown[0] == shown[1],
               repr(shown))
    if shown and runs:
        folder = runs[0] + b"\\" + entry.arch.encode() + b"\\;"
        check.true("release boot: the medium's folder comes first on the path", shown[0].startswith(folder),
                   repr(shown[0]))
    return result.elapsed


# Harmless images under the tool's names on another disk: where the shell's
# own path looks first (its root, \EFI\BOOT, \efi\tools).
DECOY_PATHS = ("TolvekSata.efi", "EFI/BOOT/TolvekSata.efi", "EFI/BOOT/RaidCapture.efi", "efi/tools/TolvekSata.efi")
DECOY_TEXT = b"FrameTest:"
DECOY_PROVISION = b"@echo -off\r\nTolvekSata.efi /ST\r\nmap -r\r\nTolvekSata.efi /ST\r\nexit /b 0\r\n"
ABORTED_PROVISION = b"@echo -off\r\nif 1 == 1 then\r\n  echo never ended\r\n"


def check_decoys(check, entry, dist_dir, image_dir):
    """With another disk that holds harmless images under the tool's names,
    before the medium and after it: the medium's tools run, at the start,
    in provision.nsh before and after map -r, and at the prompt after
    map -r; nothing of the other disk runs."""
    elapsed = 0.0
    decoy = os.path.join(image_dir, "FrameTest.efi")
    for other_first in (False, True):
        what = "decoys on a disk %s the medium" % ("before" if other_first else "after")
        with tempfile.TemporaryDirectory(prefix="tolvek-media-") as scratch:
            other = os.path.join(scratch, "other.img")
            make_esp(other, {path: decoy for path in DECOY_PATHS}, partitioned=entry.platform().partitioned)
            # Copied by hand, as onto a stick of one's own: no end marks.
            files = {"provision.nsh": DECOY_PROVISION}
            steps = [(media_boot.PROVISION_DONE, b""), (media_boot.PROMPT, b"map -r\r"),
                     (media_boot.PROMPT, b"TolvekSata.efi /ST\r"), (media_boot.PROMPT, b"RaidCapture.efi /?\r"),
                     (media_boot.PROMPT, b"echo [%lasterror%]\r")]
            result = media_boot.run_medium(entry, dist_dir, files, steps, other_disk=other, other_first=other_first)
        elapsed += result.elapsed
        text = clean_output(result.raw)
        check.true("%s: boot" % what, result.ok, result.error or "")
        check.true("%s: nothing of the other disk ran" % what, DECOY_TEXT not in text, "\n" + show(text[-2500:]))
        check.true("%s: the medium's tool ran in provision.nsh and after map -r" % what, text.count(NO_DRIVER) >= 3,
               "%d reports" % text.count(NO_DRIVER))
        check.true("%s: provision.nsh ended" % what, media_boot.PROVISION_DONE + b" 0x0.\r\n" in text)
        check.true("%s: a script copied by hand is said to carry no end marks" % what, UNMARKED in text)
    return elapsed


def check_aborted_provision(check, entry, dist_dir):
    """A provision.nsh that stops at a script error is a failure, with a
    status that says so, not 0x0."""
    files = marked_files(ABORTED_PROVISION)
    steps = [(media_boot.PROVISION_STOPPED, b""), (media_boot.PROMPT, b"echo [%lasterror%]\r")]
    result = media_boot.run_medium(entry, dist_dir, files, steps)
    text = clean_output(result.raw)
    check.true("aborted provision.nsh: boot", result.ok, result.error or "")
    check.true("aborted provision.nsh: the shell's script error", b"Script Error Status: Aborted" in text)
    check.true("aborted provision.nsh: not reported as ended", media_boot.PROVISION_DONE not in text,
               "\n" + show(text[-1500:]))
    check.true("aborted provision.nsh: reported as stopped, status 0x15",
               media_boot.PROVISION_STOPPED in text and b"[0x15]" in text, "\n" + show(text[-1500:]))
    return result.elapsed


def provision_commands(entry):
    commands = [r"%TolvekMedium%\test\find-target.nsh",
                "echo %TolvekTarget% %TolvekArch%",
                r"load %TolvekMedium%\test\RaidSim.efi",
                "TolvekSata.efi /ST",
                "help TolvekSata -section NAME",
                r"mkdir %TolvekTarget%\captures",
                r"RaidCapture.efi %TolvekTarget%\captures\m7.scn",
                r"%TolvekTarget%",
                r"cd \captures",
                "RaidCapture.efi here.scn"]
    if entry.boot_manager:
        commands += ["dmpstore BootCurrent", "bcfg boot dump"]
    return commands


def check_provision(check, entry, dist_dir, image_dir, tolvek_host):
    token = new_token()
    commands = provision_commands(entry)
    script = make_script([Command(line) for line in commands], token, console=boot.CONSOLE,
                              power_off=None, volume="%TolvekMedium%")
    files = {"provision.nsh": script,
             "test/find-target.nsh": FIND_TARGET,
             "test/RaidSim.efi": os.path.join(image_dir, "RaidSim.efi"),
             "raidsim/scenario.scn": SCENARIO}
    expected_report, status = host_report(tolvek_host, SCENARIO, ["/ST"])
    check.equal("tolvek-host /ST on the scenario", 0, status)
    with tempfile.TemporaryDirectory(prefix="tolvek-media-") as scratch:
        target = os.path.join(scratch, "target.img")
        make_esp(target, {TARGET_MARK: b"the second disk of the media test\r\n"},
                      partitioned=entry.platform().partitioned)
        result = media_boot.run_provision(entry, dist_dir, files, commands, target, token)
        check.true("provision boot", result.ok, result.error or "")
        results = {command: outcome for command, outcome in zip(commands, result.commands)}
        for command in commands:
            if not command.startswith(("echo", "%TolvekTarget%", "bcfg", "dmpstore")):
                check.equal("provision boot, %s: %%lasterror%%" % command, 0, results[command].lasterror)
        names = results["echo %TolvekTarget% %TolvekArch%"].output.split()
        check.true("provision boot: the second disk found, the architecture's folder chosen",
                   len(names) == 2 and re.match(rb"FS[0-9]+:$", names[0]) and names[1] == entry.arch.encode(),
                   repr(names))
        fs = names[0].decode("ascii") if names else "FS?:"
        check.equal("provision boot, /ST", expected_report, results["TolvekSata.efi /ST"].output)
        check.true("provision boot, help TolvekSata", b"TolvekSata" in results["help TolvekSata -section NAME"].output)
        check.equal("provision boot, the capture by an FSn: path",
                    ("Captured 1 driver instance into %s\\captures\\m7.scn\r\n" % fs).encode("ascii"),
                    results[r"RaidCapture.efi %TolvekTarget%\captures\m7.scn"].output)
        check.equal("provision boot, the capture by a relative name",
                    b"Captured 1 driver instance into here.scn\r\n", results["RaidCapture.efi here.scn"].output)
        text = clean_output(result.raw)
        check.true("provision boot: the start script showed provision.nsh's status",
                   media_boot.PROVISION_DONE + b" 0x0.\r\n" in text)
        check_booted_medium(check, "provision boot", entry,
                            b"".join(results[c].output for c in commands if c.startswith(("dmpstore", "bcfg"))))
        captured = read_esp_file(target, CAPTURE)
        check.true("provision boot: the capture is on the second disk", captured is not None)
        # The two captures are taken seconds apart: all but the lines that
        # name the machine and the time must be the same.
        check.equal("provision boot: both captures hold the same text", without_identity(captured or b""),
                    without_identity(read_esp_file(target, RELATIVE_CAPTURE) or b""))
        if captured is not None:
            copy = os.path.join(scratch, "captured.scn")
            with open(copy, "wb") as handle:
                handle.write(captured)
            check.equal("tolvek-host /ST on the capture", (expected_report, 0), host_report(tolvek_host, copy, ["/ST"]))
    return result.elapsed


def main(argv):
    options = parse_options(argv, __doc__, ("--boot", "--dist-dir", "--image-dir", "--tolvek-host"))
    if options is None:
        return 2
    entry = media_boot.boot(options["--boot"])
    if not os.path.isfile(os.path.join(options["--dist-dir"], entry.medium)):
        print("%s holds no %s: make dist writes it" % (options["--dist-dir"], entry.medium))
        return HARNESS_STATUS_SKIP
    check = Checker()
    first = check_release(check, entry, options["--dist-dir"])
    second = check_provision(check, entry, options["--dist-dir"], options["--image-dir"], options["--tolvek-host"])
    if entry.name in DECOY_BOOTS:
        second += check_decoys(check, entry, options["--dist-dir"], options["--image-dir"])
        second += check_aborted_provision(check, entry, options["--dist-dir"])
    sys.stderr.write("[%s: release boot %.1f s, provision boot %.1f s]\n" % (entry.name, first, second))
    return report("media_test %s" % entry.name, check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
