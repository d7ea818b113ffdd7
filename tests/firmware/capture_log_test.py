#!/usr/bin/env python3
"""tools/captures-from-log against a table of console logs made from real
capture output: capture-host's `-` for machines of scenarios/fleet, then
what consoles and their logs do to it (line ends, escapes, lines broken at
a width, a UCS-2 redirect, two machines, a capture cut short, a changed
character) and input it must refuse.

    capture_log_test.py --capture-host CAPTURE_HOST --tolvek-host TOLVEK_HOST

Each case runs the front end on its logs into a fresh folder and checks the
exit status, the files written (each the very file capture-host writes for
that machine) and the reasons given for what was refused; a refused capture
writes nothing, and input it cannot read writes nothing at all.
"""

import os
import subprocess
import sys
import tempfile
import zlib

from firmware_check import Checker, parse_options, report

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.join(HERE, "..", "..")
FLEET = os.path.join(REPO, "scenarios", "fleet")
FRONT_END = os.path.join(REPO, "tools", "captures-from-log")
PROMPT = b"FS0:\\> "


def host_captures(capture_host, world):
    """(file text, console output of `-`) of capture-host for a world."""
    with tempfile.TemporaryDirectory(prefix="tolvek-capture-log-") as scratch:
        path = os.path.join(scratch, "world.scn")
        with open(path, "wb") as handle:
            handle.write(world)
        out = os.path.join(scratch, "file.scn")
        subprocess.run([capture_host, "--scenario", path, "--", out], stdout=subprocess.PIPE, timeout=60)
        with open(out, "rb") as handle:
            text = handle.read()
        console = subprocess.run([capture_host, "--scenario", path, "--", "-"], stdout=subprocess.PIPE,
                                 timeout=60).stdout
    return text, console


def session(*outputs):
    """A shell session's log: each capture run after its prompt and command."""
    return b"".join(PROMPT + b"RaidCapture.efi -\r\n" + output for output in outputs) + PROMPT


def wrapped(log, width):
    """The log as one that breaks every line at width characters."""
    lines = log.split(b"\r\n")
    return b"\r\n".join(b"\r\n".join(line[at:at + width] for at in range(0, max(len(line), 1), width))
                        for line in lines)


def escaped(log):
    """The log with the escapes of a console that sets the attribute around
    every run of text and moves the cursor."""
    colour = b"\x1b[0;37;40m"
    return b"\x1b[2J\x1b[1;1H" + log.replace(b"\r\n", colour + b"\r\n" + colour).replace(b"# UUID", b"\x1b[1m#\x1b[0m UUID")


def framed(text, serial=b"none", product=b"none"):
    """Frames as the capture writes them around a text of our own."""
    frame = b"### RaidCapture %s: serial " + serial + b" product " + product + b" bytes %d crc32 %08x\r\n"
    return (frame % (b"begin", len(text), zlib.crc32(text)) + text.replace(b"\n", b"\r\n") +
            frame % (b"end", len(text), zlib.crc32(text)))


def cases(machines):
    """(name, logs, exit status, {file: text}, reasons refused)."""
    new, set_up, no_serial, later = (machines[name] for name in ("new", "set-up", "no-serial", "new-later"))
    a, b = new["console"], set_up["console"]
    payload_at = a.index(b"\r\n") + 2
    cut = a[:payload_at + (len(a) - payload_at) // 2]
    changed = a.replace(b"Corvane Systems\r\n", b"Corvane Systens\r\n", 1)
    lost = a.replace(b"\r\n[firmware]\r\n", b"\r\n", 1)
    end_only = a[a.index(b"[instance 0]"):]
    files_a = {"CVN2240-0117.scn": new["file"]}
    return [
        ("CR LF, as the console writes it", [session(a)], 0, files_a, []),
        ("LF alone", [session(a).replace(b"\r\n", b"\n")], 0, files_a, []),
        ("U-Boot's CR CR LF", [session(a).replace(b"\r\n", b"\r\r\n")], 0, files_a, []),
        ("the console's escapes", [escaped(session(a))], 0, files_a, []),
        ("lines broken at 80", [wrapped(session(a), 80)], 0, files_a, []),
        ("lines broken at 80, CR CR LF", [wrapped(session(a), 80).replace(b"\r\n", b"\r\r\n")], 0, files_a, []),
        ("frames broken too, at 64", [escaped(wrapped(session(a), 64))], 0, files_a, []),
        # Three of the capture's own lines are 50 characters long: which of
        # the breaks after such lines the log added, the checksum decides.
        ("lines broken at 50, where some are 50 long", [wrapped(session(a), 50)], 0, files_a, []),
        ("a UCS-2 log, as the shell's > writes it", [b"\xff\xfe" + session(a).decode("latin-1").encode("utf-16-le")],
         0, files_a, []),
        ("two machines in one log", [session(a, b)], 0,
         {"CVN2240-0117.scn": new["file"], "CVN2240-0118.scn": set_up["file"]}, []),
        ("no serial number", [session(no_serial["console"])], 0, {"capture.scn": no_serial["file"]}, []),
        ("the same capture twice", [session(a), session(a)], 0, files_a, []),
        ("the same machine captured again later", [session(a, later["console"])], 0,
         {"CVN2240-0117.scn": new["file"], "CVN2240-0117-2.scn": later["file"]}, []),
        ("a capture cut short", [session(cut)], 1, {}, ["cut short: the log ends before its end line"]),
        ("cut short by a reset, then whole", [session(cut, a)], 1, files_a,
         ["cut short: a new capture begins before its end line"]),
        ("a changed character", [session(changed)], 1, {}, ["its checksum does not match"]),
        ("a changed character in broken lines", [wrapped(session(changed), 64)], 1, {},
         ["its checksum does not match with the lines the log broke at 64 characters joined"]),
        ("broken at a width too many of its lines have", [wrapped(session(a), 40)], 1, {},
         ["the log broke its lines at 40 characters too often to tell them apart"]),
        ("a lost line", [session(lost)], 1, {}, ["characters or lines were lost"]),
        ("only the end of a capture", [end_only + PROMPT], 1, {}, ["only its end line is in the log"]),
        ("no capture", [PROMPT + b"RaidCapture.efi /?\r\n" + PROMPT], 1, {}, ["no capture in this log"]),
        ("a whole capture that does not load", [session(framed(b"[disk 0]\nbogus = 1\n"))], 1, {},
         ["it does not load: "]),
        ("one good log and one without a capture", [session(b), PROMPT], 1, {"CVN2240-0118.scn": set_up["file"]},
         ["no capture in this log"]),
    ]


def run_front_end(args, capture_host, tolvek_host):
    command = [sys.executable, FRONT_END, "--capture-host", capture_host, "--tolvek-host", tolvek_host] + args
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return done.returncode, done.stdout.decode("latin-1"), done.stderr.decode("latin-1")


def folder_files(folder):
    if not os.path.isdir(folder):
        return {}
    files = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as handle:
            files[name] = handle.read()
    return files


def check_case(check, case, capture_host, tolvek_host):
    name, logs, status, files, reasons = case
    with tempfile.TemporaryDirectory(prefix="tolvek-capture-log-") as scratch:
        paths = []
        for index, log in enumerate(logs):
            paths.append(os.path.join(scratch, "console-%d.log" % index))
            with open(paths[-1], "wb") as handle:
                handle.write(log)
        out = os.path.join(scratch, "captures")
        code, stdout, stderr = run_front_end(paths + ["--out", out], capture_host, tolvek_host)
        check.equal(name + ": status", status, code)
        written = folder_files(out)
        check.equal(name + ": the files", sorted(files), sorted(written))
        for file_name in sorted(set(files) & set(written)):
            check.true(name + ": %s is the capture's file" % file_name, files[file_name] == written[file_name])
        if not files:
            check.true(name + ": no folder made", not os.path.exists(out))
        for reason in reasons:
            check.true(name + ": says " + reason, reason in stderr, stderr)
        check.equal(name + ": a line per refusal", len(reasons), stderr.count("\n"))


def check_bad_input(check, capture_host, tolvek_host, good_log):
    """Input that cannot be read: 125, and nothing written, not even the
    good log's capture."""
    with tempfile.TemporaryDirectory(prefix="tolvek-capture-log-") as scratch:
        log = os.path.join(scratch, "good.log")
        with open(log, "wb") as handle:
            handle.write(good_log)
        a_file = os.path.join(scratch, "a-file")
        with open(a_file, "wb") as handle:
            handle.write(b"not a folder\n")
        out = os.path.join(scratch, "captures")
        bad = [
            ("no such log", [log, os.path.join(scratch, "missing.log"), "--out", out], "no log "),
            ("--out is a file", [log, "--out", a_file], "is not a folder"),
            ("no --out", [log], "--out"),
            ("no log at all", ["--out", out], "LOG"),
        ]
        for name, args, reason in bad:
            code, _, stderr = run_front_end(args, capture_host, tolvek_host)
            check.equal(name + ": status", 125, code)
            check.true(name + ": says why", reason in stderr, stderr)
            check.true(name + ": nothing written", not os.path.exists(out))
        code, _, stderr = run_front_end([log, "--out", out, "--tolvek-host", os.path.join(scratch, "none")],
                                        capture_host, tolvek_host)
        check.equal("no host runner: status", 125, code)
        check.true("no host runner: says why", "no host runner" in stderr, stderr)
        with open(a_file, "rb") as handle:
            check.equal("--out is a file: the file is kept", b"not a folder\n", handle.read())


def main(argv):
    options = parse_options(argv, __doc__, ("--capture-host", "--tolvek-host"))
    if options is None:
        return 2
    capture_host, tolvek_host = (os.path.abspath(options[name]) for name in ("--capture-host", "--tolvek-host"))
    worlds = {}
    for name in ("new", "set-up", "no-serial"):
        with open(os.path.join(FLEET, name + ".scn"), "rb") as handle:
            worlds[name] = handle.read()
    # The same machine captured at another time: the same name, another text.
    worlds["new-later"] = worlds["new"].replace(b"captured = 2026-12-01 09:14:02", b"captured = 2026-12-02 10:00:00")
    machines = {}
    for name, world in worlds.items():
        text, console = host_captures(capture_host, world)
        machines[name] = {"file": text, "console": console}
    check = Checker()
    check.true("the later capture differs", machines["new"]["file"] != machines["new-later"]["file"])
    for case in cases(machines):
        check_case(check, case, capture_host, tolvek_host)
    check_bad_input(check, capture_host, tolvek_host, session(machines["new"]["console"]))
    return report("capture_log_test", check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
