#!/usr/bin/env python3
"""uefi-run, the firmware runner, against the host runner.

    uefi_run_test.py --image-dir DIR --tolvek-host TOLVEK_HOST [--no-boot]
                     [--firmware ovmf|u-boot] [--arch x64|aa64]

Checks, each against tolvek-host for the same command line and scenario
where there is one: the tool's output and exit status for a report and for
a refused command line; the batch mode, several cases with their own
scenarios in one boot; a kept ESP, whose second boot sees what the first
committed (the spare marked by /SP; on a firmware other than OVMF x64 also a
volume created with a "y"); the arguments the shell would change, which
reach an image unchanged; paths that hold a comma (a kept ESP and the
run's scratch folder); and the harness errors (125 with the reason on
standard error): an argument the shell cannot pass, a missing image, an
unknown firmware, a timeout; and batch files of the wrong shape. With
--no-boot only the last, which are refused before any boot. --firmware and
--arch run it all on that firmware. Then RaidCapture.efi started by
--image on a kept ESP, as the manual's rehearsal does it: a capture, the
refusal of a second one, an overwrite under another name copied out with
--copy-out, which reports on the host as the world it was taken from.

Exit status 0 when everything matches; each mismatch is named on standard
error, with the first differing byte.
"""

import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
UEFI_RUN = os.path.join(REPO, "tools", "uefi-run")
from firmware_check import Checker, parse_options, report
from tolvekboot import batch, boot
from tolvekboot.firmwares import firmware
from tolvekboot.screen import show
from tolvekboot.script import Command

HARNESS_ERROR = 125
# Arguments the shell reads itself; each must reach the image unchanged.
SHELL_SPECIALS = ["two words", "a#b", "50%", "%path%", "^", 'say "hi"', "a|b", "", "tab\there", "a>b", "/?",
                  "q\x7fr"]
SPARE_ON_DISK_5 = ["/SP", "/DS:0.5", "/Y"]
STRIPE_ON_DISKS_2_3 = ["/C:Vol", "/L:0", "/DS:2", "3"]
# The firmware every uefi-run of the test boots (--firmware, --arch).
FIRMWARE = []


def run(command, timeout=300, env=None):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, env=env)


def host(tolvek_host, args, scenario=None, state=None):
    command = [tolvek_host]
    if scenario:
        command += ["--scenario", scenario]
    if state:
        command += ["--state", state]
    return run(command + ["--"] + args)


def uefi_run(image_dir, args, options=(), env=None):
    return run([UEFI_RUN, "--image-dir", image_dir] + FIRMWARE + list(options) + ["--"] + args, env=env)


def check_refusals(image_dir, check):
    """Harness errors come before any boot."""
    for what, options, args, reason in [
            ("-? is refused", [], ["/C:x", "-?"], b"argument 2"),
            ("a line break is refused", [], ["a\nb"], b"argument 1"),
            ("an unknown architecture is refused", ["--arch", "ia32"], ["/V"], b"for 'ia32'"),
            ("an unknown firmware is refused", ["--firmware", "bios"], ["/V"], b"firmwares: ovmf, u-boot"),
            ("a missing image is named", ["--image-dir", os.path.join(image_dir, "none")], ["/V"],
             b"no TolvekSata.efi"),
            ("only an image of the release runs", ["--image", "RaidSim.efi"], ["/V"],
             b"RaidSim.efi is not an image of the release (images: TolvekSata.efi, RaidCapture.efi)"),
            ("--copy-out needs both names", ["--copy-out", "capture.scn"], [], b"needs ESPFILE=FILE"),
            ("--image is for a single run", ["--image", "RaidCapture.efi", "--batch", "x.json"], [],
             b"for a single run, not --batch")]:
        done = run([UEFI_RUN, "--image-dir", image_dir] + FIRMWARE + options + ["--"] + args, timeout=30)
        check.equal(what + ": exit status", HARNESS_ERROR, done.returncode)
        check.true(what + ": the reason", reason in done.stderr, show(done.stderr))
        check.equal(what + ": no output", b"", done.stdout)


# Batch files uefi-run must refuse before it boots: each with the words
# its reason holds.
BAD_BATCHES = [
    ('{"name": "v", "args": ["/V"]}', b"a list of cases is needed, not a JSON object"),
    ('[{"args": "/V"}]', b'"args" must be a list, not a JSON string'),
    ('[{"args": ["/D:", 5]}]', b'argument 2 of "args" must be a string, not a JSON number'),
    ('[{"args": ["/V"]}, ["/V"]]', b"case 1: an object is needed, not a JSON list"),
    ('[{"argz": ["/V"]}]', b'unknown field "argz"'),
    ('[{"keys": null}]', b'"keys" must be a string, not a JSON null'),
    ('[{"name": true}]', b'"name" must be a string, not a JSON true/false'),
    ('[{"scenario": "a.scn", "scenario_text": ""}]', b'not both'),
    ('[{"scenario_text": "\\u20ac"}]', b"outside latin-1"),
    ('[{"args": ["/V"]', b"not a JSON file"),
]


def check_batch_shape(image_dir, check, scratch):
    batch = os.path.join(scratch, "bad.json")
    for text, reason in BAD_BATCHES:
        with open(batch, "w", encoding="utf-8") as handle:
            handle.write(text)
        done = run([UEFI_RUN, "--image-dir", image_dir, "--batch", batch], timeout=30)
        check.equal("batch %s: exit status" % text, HARNESS_ERROR, done.returncode)
        check.true("batch %s: the reason" % text, reason in done.stderr and b"Traceback" not in done.stderr,
                   show(done.stderr))
        check.equal("batch %s: no output" % text, b"", done.stdout)


def check_against_host(image_dir, tolvek_host, check):
    for args in (["/V"], ["/BOGUS"]):
        expected = host(tolvek_host, args)
        actual = uefi_run(image_dir, args)
        check.equal("%s: output" % args, expected.stdout, actual.stdout)
        check.equal("%s: exit status" % args, expected.returncode, actual.returncode)
    # The hard limit counts only the time the host lets QEMU run, so a
    # timeout is sure only for a command that never ends: a question no key
    # answers (the stall rule would end it after 20 s; the limit comes
    # first, in the firmware's own start or in the command). A quick command is no test of it: U-Boot x64 boots and runs
    # /V in 0.67 s on a free core, and on a loaded two-core host the time
    # QEMU was let run came to under 0.5 s, so a limit of 0.5 s was met.
    timed_out = uefi_run(image_dir, STRIPE_ON_DISKS_2_3, ["--timeout", "3"])
    check.equal("timeout: exit status", HARNESS_ERROR, timed_out.returncode)
    check.true("timeout: the reason", b"uefi-run: timeout after 3 s " in timed_out.stderr, show(timed_out.stderr))


def check_batch(image_dir, tolvek_host, check, scratch):
    scenario = os.path.join(scratch, "two_ssd.scn")
    with open(os.path.join(REPO, "scenarios", "default.scn"), "rb") as handle:
        text = handle.read()
    with open(scenario, "wb") as handle:
        handle.write(text + b"\n[disk 2]\nssd = yes\n")
    entries = [{"name": "version", "args": ["/V"]},
               {"name": "status", "args": ["/ST"], "scenario": os.path.basename(scenario)},
               {"name": "refused", "args": ["/ST", "/Q"]}]
    batch = os.path.join(scratch, "batch.json")
    with open(batch, "w", encoding="utf-8") as handle:
        json.dump(entries, handle)
    done = run([UEFI_RUN, "--image-dir", image_dir, "--batch", batch] + FIRMWARE)
    check.equal("batch: exit status", 0, done.returncode)
    try:
        report = json.loads(done.stdout.decode("utf-8"))
    except ValueError:
        check.true("batch: a JSON report", False, show(done.stdout[:300]) + show(done.stderr))
        return
    for entry, case in zip(entries, report["cases"]):
        expected = host(tolvek_host, entry["args"], scenario if "scenario" in entry else None)
        check.equal("batch %s: output" % entry["name"], expected.stdout, case["output"].encode("latin-1"))
        check.equal("batch %s: status" % entry["name"], expected.returncode, case["status"])


def check_kept_esp(image_dir, tolvek_host, check, scratch, first_args=SPARE_ON_DISK_5, keys="", esp_name=None,
                   env=None):
    """A second boot of a kept ESP sees what the first one committed, as a
    second host run of the same state file does."""
    what = first_args[0]
    esp = os.path.join(scratch, esp_name or "esp%s.img" % what.replace("/", "-"))
    state = os.path.join(scratch, "host-state%s.scn" % what.replace("/", "-"))
    key_options = ["--keys", keys] if keys else []
    expected_first = run([tolvek_host, "--state", state] + key_options + ["--"] + first_args)
    expected_second = host(tolvek_host, ["/ST"], state=state)
    first = uefi_run(image_dir, first_args, ["--esp", esp] + key_options, env=env)
    second = uefi_run(image_dir, ["/ST"], ["--esp", esp], env=env)
    if esp_name:
        what += " on " + esp
    check.equal("boot 1 %s: output" % what, expected_first.stdout, first.stdout)
    check.equal("boot 1 %s: exit status" % what, expected_first.returncode, first.returncode)
    check.equal("boot 2 /ST after %s: output" % what, expected_second.stdout, second.stdout)
    check.equal("boot 2 /ST after %s: exit status" % what, expected_second.returncode, second.returncode)
    unchanged = host(tolvek_host, ["/ST"])
    check.true("the commit changed what /ST shows", unchanged.stdout != expected_second.stdout,
               show(unchanged.stdout))


def check_capture(image_dir, tolvek_host, check, scratch):
    """RaidCapture.efi on a kept ESP: what it prints and leaves, as the
    manual's rehearsal shows it."""
    world = os.path.join(REPO, "scenarios", "raid1-two-volumes.scn")
    esp = os.path.join(scratch, "capture-esp.img")
    copy = os.path.join(scratch, "machine-07.scn")
    capture = ["--image", "RaidCapture.efi", "--esp", esp]
    for what, options, args, output, status in [
            ("a capture", ["--scenario", world], [], b"Captured 1 driver instance into capture.scn\r\n", 0),
            ("a second capture", ["--copy-out", "\\nothing.scn=" + copy], [],
             b"ERROR: capture.scn already exists.  Use /O to overwrite it.\r\n", 2),
            ("an overwrite copied out", ["--copy-out", "\\machine-07.scn=" + copy], ["/O", "\\machine-07.scn"],
             b"Captured 1 driver instance into \\machine-07.scn\r\n", 0)]:
        done = uefi_run(image_dir, args, capture + options)
        check.equal("RaidCapture.efi, %s: output" % what, output, done.stdout)
        check.equal("RaidCapture.efi, %s: exit status" % what, status, done.returncode)
        if what == "a second capture":
            check.true("RaidCapture.efi, %s: the missing file is named" % what,
                       b"no \\nothing.scn on the ESP" in done.stderr and not os.path.exists(copy),
                       show(done.stderr))
    for report_args in (["/ST"], ["/I"]):
        expected = host(tolvek_host, report_args, scenario=world)
        actual = host(tolvek_host, report_args, scenario=copy)
        check.equal("the copied-out capture: %s" % report_args[0], expected.stdout, actual.stdout)


def check_shell_quoting(image_dir, check):
    """Each special argument, quoted as uefi-run quotes it, reaches an image
    unchanged: SimCtl.efi prints what it was given."""
    commands = [Command(r"FS0:\SimCtl.efi args " + batch.quote_argument(arg)) for arg in SHELL_SPECIALS]
    platform = firmware(*FIRMWARE[1::2]) if FIRMWARE else None
    result = boot.run(commands, files={"SimCtl.efi": os.path.join(image_dir, "SimCtl.efi")}, timeout=120,
                      platform=platform)
    check.true("quoting boot", result.error is None, str(result.error))
    for arg, command in zip(SHELL_SPECIALS, result.commands):
        check.equal("argument %r" % arg, b"[" + arg.encode("latin-1") + b"]\r\n", command.output)


def main(argv):
    options = parse_options(argv, __doc__, ("--image-dir", "--tolvek-host"), ("--no-boot",),
                            defaults={"--firmware": "ovmf", "--arch": "x64"})
    if options is None:
        return 2
    image_dir, tolvek_host = options["--image-dir"], options["--tolvek-host"]
    FIRMWARE[:] = ["--firmware", options["--firmware"], "--arch", options["--arch"]]
    check = Checker()
    with tempfile.TemporaryDirectory(prefix="tolvek-uefi-run-") as scratch:
        check_batch_shape(image_dir, check, scratch)
    if options["--no-boot"]:
        return report("uefi_run_test --no-boot", check)
    check_refusals(image_dir, check)
    check_shell_quoting(image_dir, check)
    check_against_host(image_dir, tolvek_host, check)
    with tempfile.TemporaryDirectory(prefix="tolvek-uefi-run-") as scratch:
        check_batch(image_dir, tolvek_host, check, scratch)
        check_kept_esp(image_dir, tolvek_host, check, scratch)
        check_capture(image_dir, tolvek_host, check, scratch)
        # QEMU reads a comma as the end of a path in its options: a folder
        # whose name holds one, for the run's own files (TMPDIR) and for an
        # ESP named like an option, which must not be taken for read only.
        commas = os.path.join(scratch, "rack,1")
        os.mkdir(commas)
        check_kept_esp(image_dir, tolvek_host, check, commas, esp_name="esp.img,readonly=on",
                       env=dict(os.environ, TMPDIR=commas))
        if FIRMWARE != ["--firmware", "ovmf", "--arch", "x64"]:
            check_kept_esp(image_dir, tolvek_host, check, scratch, STRIPE_ON_DISKS_2_3, keys="y")
    return report("uefi_run_test %s %s" % (options["--firmware"], options["--arch"]), check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
