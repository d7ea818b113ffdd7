#!/usr/bin/env python3
"""The simulated driver in real firmware: RaidSim.efi loaded by OVMF's shell,
SimCtl.efi switching its scenario, Probe.efi calling every operation slot.

    driver_test.py --image-dir DIR --probe-host PROBE_HOST [--second-boot]

The first form runs one boot: the driver refuses a second load, the probe's
output for the default, a two-instance, a wrong-version scenario and one with
volumes and a Quenta volume equals
probe-host's for the same scenario byte for byte, and the driver can be
unloaded, fail on a bad scenario (saying why, publishing nothing) and be
loaded again.

--second-boot checks what only firmware shows: boot 1 commits (the probe
marks a spare and commits), the driver's scenario file on the ESP then holds
exactly the committed state the host reports, and boot 2 of the same ESP
image sees that state.

Exit status 0 when everything matches; otherwise each mismatch is named,
with the first differing byte, on standard error.
"""

import os
import subprocess
import sys
import tempfile

from firmware_check import Checker, parse_options, report
from tolvekboot import boot
from tolvekboot.esp import read_esp_file
from tolvekboot.screen import show

IMAGES = ("RaidSim.efi", "SimCtl.efi", "Probe.efi")
PROBE = r"FS0:\Probe.efi"
LOAD_DRIVER = r"load FS0:\RaidSim.efi"
RUN_TIMEOUT = 150

NOT_FOUND = 0xE
INVALID_PARAMETER = 0x2

DEFAULT_HEADER = (b"RAID_CONFIG_PROTOCOL instances: 1\r\n"
                  b"Instance 0: name \"SATA\", protocol version 25, size 432, product version 15.8\r\n")
NO_INSTANCES = b"RAID_CONFIG_PROTOCOL instances: none (EFI_NOT_FOUND)\r\n"

# Scenarios of this test, as text appended to the shipped default.
SCENARIOS = {
    "two": "[instance 1]\nname = SATA2\nprotocol_version = 24\nversion = 16.8.0.1\n[disk 0]\nssd = yes\n",
    "wrong": "[instance 0]\nversion = 15.9.0.3109\ninterface_size = 424\n",
    # Records of every kind, and a separation whose progress calls cross
    # from the driver image back into the probe's.
    "rich": ("[volume 0]\nname = Mirror\nlevel = raid1\ndisks = 2 3\nsize = 100GB\n"
             "[volume 1]\nname = SixteenCharsName\nlevel = raid0\ndisks = 2 3\n"
             "[quenta]\nfast = 0\nslow = 4\n"),
    "bad": "[disk 1]\nblocks = lots\n",
}


def probe_host(path, scenario=None, committed=None):
    """The probe's output on the host for scenario bytes (None: default)."""
    with tempfile.TemporaryDirectory(prefix="tolvek-probe-") as scratch:
        command = [path]
        if scenario is not None:
            scenario_path = os.path.join(scratch, "scenario.scn")
            with open(scenario_path, "wb") as handle:
                handle.write(scenario)
            command += ["--scenario", scenario_path]
        if committed is not None:
            command += ["--committed", committed]
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    if done.returncode >= 125:
        raise RuntimeError("probe-host failed (%d): %s" % (done.returncode, done.stderr.decode("latin-1")))
    return done.stdout


def default_scenario():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scenarios", "default.scn")
    with open(path, "rb") as handle:
        text = handle.read()
    return text if text.endswith(b"\n") else text + b"\n"


def image_files(image_dir):
    files = {}
    for name in IMAGES:
        files[name] = os.path.join(image_dir, name)
    base = default_scenario()
    files["cases/default.scn"] = base
    for name, lines in SCENARIOS.items():
        files["cases/%s.scn" % name] = base + lines.encode("latin-1")
    return files


# SimCtl command lines it refuses, before it copies or reloads anything.
SIMCTL_REFUSALS = [
    ("SimCtl without a command", r"FS0:\SimCtl.efi",
     b"usage: SimCtl load \\DIR\\FILE.scn | SimCtl unload | SimCtl args ARG...\r\n"),
    ("SimCtl load with a drive", r"FS0:\SimCtl.efi load FS0:\cases\default.scn",
     b"SimCtl: give the scenario as a path on this volume, such as \\cases\\c07.scn\r\n"),
    ("SimCtl load of a folder", r"FS0:\SimCtl.efi load \cases", b"SimCtl: cannot read \\cases: EFI_INVALID_PARAMETER\r\n"),
    ("SimCtl load of a missing file", r"FS0:\SimCtl.efi load \cases\none.scn",
     b"SimCtl: cannot read \\cases\\none.scn: EFI_NOT_FOUND\r\n"),
]


def simctl_load(name):
    return r"FS0:\SimCtl.efi load \cases\%s.scn" % name


def run_one_boot(image_dir, host, check):
    files = image_files(image_dir)
    steps = [
        ("first load", LOAD_DRIVER),
        ("second load", LOAD_DRIVER),
        ("probe, built-in default", PROBE),
        ("load two", simctl_load("two")),
        ("probe, two instances", PROBE),
        ("load wrong", simctl_load("wrong")),
        ("probe, wrong version", PROBE),
        ("load rich", simctl_load("rich")),
        ("probe, volumes and a Quenta volume", PROBE),
        ("unload", r"FS0:\SimCtl.efi unload"),
        ("probe, unloaded", PROBE),
        ("load bad, driver absent", simctl_load("bad")),
        ("probe, after the bad load", PROBE),
        ("load default, driver absent", simctl_load("default")),
        ("probe, loaded again", PROBE),
        ("load bad, driver loaded", simctl_load("bad")),
        ("probe, after the bad reload", PROBE),
    ] + [(name, line) for name, line, _ in SIMCTL_REFUSALS]
    run = boot.run([line for _, line in steps], files=files, timeout=RUN_TIMEOUT)
    if run.error is not None:
        check.true("boot", False, run.error)
        return
    result = {name: command for (name, _), command in zip(steps, run.commands)}

    check.true("first load", result["first load"].lasterror == 0, show(result["first load"].output))
    # The shell's load reports the entry's status in words; its own
    # %lasterror% is a shell status, not the entry's.
    second = result["second load"]
    check.true("second load refused with EFI_ALREADY_STARTED",
               second.lasterror not in (0, None) and second.output.endswith(b"error in StartImage: Already started\r\n"),
               "lasterror %r: %s" % (second.lasterror, show(second.output)))
    default_probe = result["probe, built-in default"].output
    check.true("one SATA instance 25/432/15.8", default_probe.startswith(DEFAULT_HEADER), show(default_probe[:200]))
    check.equal("probe, built-in default", probe_host(host), default_probe)
    for step, name in (("probe, two instances", "two"), ("probe, wrong version", "wrong"),
                       ("probe, volumes and a Quenta volume", "rich"), ("probe, loaded again", "default")):
        check.equal(step, probe_host(host, files["cases/%s.scn" % name]), result[step].output)
        check.true(step + " status", result[step].lasterror == 0)
    check.true("the separation reported progress",
               b"     progress 100\r\n" in result["probe, volumes and a Quenta volume"].output)
    for step in ("load two", "load wrong", "load rich", "unload", "load default, driver absent"):
        check.true(step, result[step].lasterror == 0, show(result[step].output))
    for step in ("probe, unloaded", "probe, after the bad load", "probe, after the bad reload"):
        check.equal(step, NO_INSTANCES, result[step].output)
        check.true(step + " status", result[step].lasterror == NOT_FOUND)
    # The scenario error names the driver's file, the line and the key.
    bad_line = len(default_scenario().splitlines()) + 2
    reason = b"RaidSim.efi: \\raidsim\\scenario.scn:%d: blocks: " % bad_line
    for step, tail in (("load bad, driver absent", b"SimCtl: cannot load \\RaidSim.efi: EFI_LOAD_ERROR\r\n"),
                       ("load bad, driver loaded", b"")):
        output = result[step].output
        check.true(step + " fails", result[step].lasterror == INVALID_PARAMETER, "lasterror %r" % result[step].lasterror)
        check.true(step + " says why", output.startswith(reason) and output.endswith(b"\r\n" + tail), show(output))
    for step, _, message in SIMCTL_REFUSALS:
        check.equal(step, message, result[step].output)
        check.true(step + " fails", result[step].lasterror == INVALID_PARAMETER, "lasterror %r" % result[step].lasterror)


def run_second_boot(image_dir, host, check):
    files = image_files(image_dir)
    # Longer than the committed state it is replaced with, so stale bytes
    # left behind by the rewrite would show.
    files["cases/padded.scn"] = files["cases/default.scn"] + (b"#" * 79 + b"\n") * 100
    with tempfile.TemporaryDirectory(prefix="tolvek-second-boot-") as scratch:
        esp = os.path.join(scratch, "esp.img")
        first = boot.run([simctl_load("padded"), PROBE], files=files, timeout=RUN_TIMEOUT, esp=esp)
        if first.error is not None:
            check.true("first boot", False, first.error)
            return
        committed_path = os.path.join(scratch, "committed.scn")
        check.equal("boot 1 probe", probe_host(host, files["cases/padded.scn"], committed_path),
                    first.commands[1].output)
        with open(committed_path, "rb") as handle:
            committed = handle.read()
        check.true("the host committed a state shorter than the scenario it replaces",
                   committed != b"" and len(committed) < len(files["cases/padded.scn"]))
        check.equal("the driver's file on the ESP after boot 1", committed,
                    read_esp_file(esp, "raidsim/scenario.scn") or b"")

        second = boot.run([LOAD_DRIVER, PROBE], files={}, timeout=RUN_TIMEOUT, esp=esp, reuse_esp=True)
        if second.error is not None:
            check.true("second boot", False, second.error)
            return
        check.true("boot 2 load", second.commands[0].lasterror == 0, show(second.commands[0].output))
        check.equal("boot 2 probe sees the committed state", probe_host(host, committed), second.commands[1].output)


def main(argv):
    options = parse_options(argv, __doc__, ("--image-dir", "--probe-host"), flags=("--second-boot",))
    if options is None:
        return 2
    for name in IMAGES:
        if not os.path.isfile(os.path.join(options["--image-dir"], name)):
            sys.stderr.write("driver_test: no %s in %s (make uefi)\n" % (name, options["--image-dir"]))
            return 1
    check = Checker()
    if options["--second-boot"]:
        run_second_boot(options["--image-dir"], options["--probe-host"], check)
    else:
        run_one_boot(options["--image-dir"], options["--probe-host"], check)
    return report("driver_test", check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
