#!/usr/bin/env python3
"""The frame's firmware test: FrameTest.efi run by OVMF's real shell.

    frame_test.py --image-dir DIR [--host FRAME_HOST] [--expected FILE]
    frame_test.py --host FRAME_HOST --record FILE
    frame_test.py --image-dir DIR --second-boot

The first form runs every case of CASES in one boot and compares each one's
output (attribute changes marked) and %lasterror% with the same program run
on the host firmware (frame-host --attrs), or, when FRAME_HOST is not built,
with the recorded expectation FILE. --record writes that file from
frame-host instead of testing.

The second form checks what only firmware shows: a file the first boot wrote
to the ESP (the program's output redirected by the shell) is on the disk
image afterwards and is there, whole, for a second boot of the same image.

Exit status 0 when everything matches; otherwise each mismatch is named,
with the first differing byte, on standard error.
"""

import json
import os
import subprocess
import sys
import tempfile

from firmware_check import parse_options
from tolvekboot import boot
from tolvekboot.esp import read_esp_file
from tolvekboot.screen import first_difference, show
from tolvekboot.script import command_line

IMAGE = "FrameTest.efi"
IMAGE_PATH = r"FS0:\FrameTest.efi"

# name, the arguments as the shell is given them, the same arguments as the
# host runner is given them (8-bit, after the frame's narrowing).
CASES = [
    ("plain-words", ["alpha", "beta"], [b"alpha", b"beta"]),
    ("option-with-value", ["/C:Vol1", "/L:1"], [b"/C:Vol1", b"/L:1"]),
    ("quoted-blanks", ["two words", "x"], [b"two words", b"x"]),
    ("shell-specials", ["a#b", "50%", "^"], [b"a#b", b"50%", b"^"]),
    ("first-fails", ["fail", "x"], [b"fail", b"x"]),
    ("no-arguments", [], []),
    # U+00F0 U+00E2 narrow to the markup bytes 0xF0 0xE2 (green);
    # U+0141 narrows to its low byte, 'A'.
    ("narrowed-markup", ["\u00f0\u00e2green", "\u0141"], [b"\xf0\xe2green", b"A"]),
]

RUN_TIMEOUT = 90

# The host runner names every image it runs TolvekSata.efi; the shell passes
# the image's own path, which the program shows without its folder.
FIRMWARE_NAME_LINE = b" 0: [FrameTest.efi]\r\n"
HOST_NAME_LINE = b" 0: [TolvekSata.efi]\r\n"


def host_expectations(frame_host):
    expected = {}
    for name, _, host_args in CASES:
        done = subprocess.run([frame_host, "--attrs", "--"] + host_args,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        if done.returncode >= 125:
            raise RuntimeError("frame-host failed on %s (%d): %s" % (
                name, done.returncode, done.stderr.decode("latin-1")))
        expected[name] = {"output": done.stdout.decode("latin-1"), "status": done.returncode}
    return expected


def load_expectations(path):
    with open(path, encoding="utf-8") as handle:
        return json.load(handle)


def run_cases(image_dir, expected):
    commands = [command_line(IMAGE_PATH, args) for _, args, _ in CASES]
    result = boot.run(commands, files={IMAGE: os.path.join(image_dir, IMAGE)},
                      timeout=RUN_TIMEOUT, attrs=True)
    print("one boot, %d commands: %.1f s" % (len(commands), result.elapsed))
    failures = []
    if result.error is not None:
        failures.append("firmware run failed: %s" % result.error)
    for (name, _, _), command in zip(CASES, result.commands):
        want = expected[name]["output"].encode("latin-1")
        status = expected[name]["status"]
        got = command.output.replace(FIRMWARE_NAME_LINE, HOST_NAME_LINE, 1)
        if got != want:
            at = first_difference(want, got)
            failures.append("%s: output differs at byte %d\n  expected: %s\n  firmware: %s" % (
                name, at, show(want[at:at + 60]), show(got[at:at + 60])))
        if command.lasterror is None or command.lasterror & 0xFF != status:
            failures.append("%s: %%lasterror%% %s, expected status %d" % (
                name, "missing" if command.lasterror is None else "0x%X" % command.lasterror,
                status))
    return failures


def run_second_boot(image_dir, scratch):
    esp = os.path.join(scratch, "frame-esp.img")
    files = {IMAGE: os.path.join(image_dir, IMAGE)}
    # '>' writes UCS-2 with a byte-order mark. ('>a' would do ASCII, but it
    # writes stray bytes for every empty string an image outputs.)
    first = boot.run([IMAGE_PATH + r" first-boot > FS0:\frame.txt"], files=files,
                     timeout=RUN_TIMEOUT, esp=esp)
    print("first boot: %.1f s" % first.elapsed)
    if first.error is not None:
        return ["first boot failed: %s" % first.error]
    written = read_esp_file(esp, "frame.txt")
    if not written or not written.startswith(b"\xff\xfe"):
        return ["the first boot left no UCS-2 frame.txt on the ESP: %r" % written]
    text = written[2:].decode("utf-16-le").encode("latin-1")
    if b" 1: [first-boot]\r\n" not in text or not text.endswith(b"Result: 0\r\n"):
        return ["frame.txt does not hold the program's whole output: %s" % show(text)]
    second = boot.run([r"type FS0:\frame.txt"], esp=esp, reuse_esp=True, timeout=RUN_TIMEOUT)
    print("second boot: %.1f s" % second.elapsed)
    if second.error is not None:
        return ["second boot failed: %s" % second.error]
    typed = second.commands[0].output
    # 'type' ends the file with a line break of its own.
    if typed != text + b"\r\n":
        at = first_difference(text, typed)
        return ["the second boot sees another frame.txt, from byte %d: %s" % (
            at, show(typed[at:at + 60]))]
    return []


def main(argv):
    options = parse_options(argv, __doc__, (), ("--second-boot",),
                            defaults={"--image-dir": None, "--host": None, "--expected": None, "--record": None})
    if options is None:
        return 2
    second_boot = options["--second-boot"]
    image_dir = options["--image-dir"]
    if options["--record"]:
        if not options["--host"]:
            sys.stderr.write("frame_test: --record needs --host\n")
            return 2
        with open(options["--record"], "w", encoding="utf-8") as handle:
            json.dump(host_expectations(options["--host"]), handle, indent=1, sort_keys=True)
            handle.write("\n")
        return 0
    if not image_dir or not os.path.isfile(os.path.join(image_dir, IMAGE)):
        sys.stderr.write("frame_test: no %s in %s: build the UEFI images first "
                         "(make uefi, or set TOLVEK_UEFI_BUILD_DIR)\n" % (IMAGE, image_dir))
        return 1
    if second_boot:
        with tempfile.TemporaryDirectory(prefix="tolvek-frame-") as scratch:
            failures = run_second_boot(image_dir, scratch)
    else:
        if options["--host"] and os.path.isfile(options["--host"]):
            print("expected: %s --attrs" % options["--host"])
            expected = host_expectations(options["--host"])
        elif options["--expected"]:
            print("expected: %s (no frame-host built)" % options["--expected"])
            expected = load_expectations(options["--expected"])
        else:
            sys.stderr.write("frame_test: give --host or --expected\n")
            return 2
        failures = run_cases(image_dir, expected)
    for failure in failures:
        sys.stderr.write("frame_test: %s\n" % failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
