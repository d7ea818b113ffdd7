#!/usr/bin/env python3
"""tools/rehearse in firmware, held to the manual's transcripts.

    rehearse_fleet_test.py --manual docs/usage.md --image-dir DIR --tolvek-host TOLVEK_HOST
                           [--firmware F] [--arch A] [--wait]

Without --wait: the manual's provisioning script with --reboot over three
machines of scenarios/fleet (a new one, one without a supported driver, one
where the mirror is refused: six boots). Each row must be the manual's row
of that machine, times aside, and the exit status the manual's; each kept
transcript is the tool's output as tolvek-host prints it for the same
command line, followed by the script's own line, and the state the new
machine committed is what tolvek-host commits for that command line.

With --wait: the manual's second transcript, the script that forgets /Y,
run exactly as the manual shows it (one boot, ended once it waits): the
table, times aside, and the exit status, and the transcript up to the
question as tolvek-host prints it.

Exit status 0 when everything matches; each mismatch is named on standard
error.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

from firmware_check import Checker, parse_options, report

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REHEARSE = os.path.join(REPO, "tools", "rehearse")
FLEET = os.path.join("scenarios", "fleet")
MARKER = "<!-- tools/rehearse transcript: %s -->"
CREATE_ARGS = ["/C:Data", "/L:1", "/DS:0.2", "0.3", "/Y"]
# The machines booted here, by capture, with their serial numbers.
BOOTED = [("new.scn", "CVN2240-0117"), ("no-driver.scn", "CVN2240-0121"), ("refused.scn", "CVN2240-0124")]
CREATED = b"Provisioning: the mirror Data was created; restart the machine.\r\n"
ALREADY = b"Provisioning: the controller holds a volume already; nothing changed.\r\n"
CANNOT_READ = b"Provisioning: cannot read the RAID controller (status 0x2).\r\n"
CREATE_FAILED = b"Provisioning: creating the mirror failed (status 0x2).\r\n"
RUN_TIMEOUT = 600
# A time as the table writes it, in its column and at the summary's end.
TIME = re.compile(r" *\d+\.\d s")


def transcript(manual_path, script):
    """The manual's transcript of script: (command words, table lines, exit
    status). After the marker, the command in backquotes, the status as
    "exits with `N`", then the fenced table."""
    with open(manual_path, "r", encoding="utf-8") as handle:
        lines = handle.read().split("\n")
    marker = MARKER % script
    if marker not in lines:
        raise ValueError("the manual has no %r" % marker)
    at = lines.index(marker) + 1
    fence = lines.index("```", at)
    prose = " ".join(lines[at:fence])
    command = re.match(r"`([^`]+)`", prose)
    status = re.search(r"exits with `(\d+)`", prose)
    if command is None or status is None:
        raise ValueError("the manual's transcript of %s names no command or exit status" % script)
    end = lines.index("```", fence + 1)
    return command.group(1).split(), lines[fence + 1:end], int(status.group(1))


def untimed(line):
    # Two blanks keep the time a cell of its own.
    return TIME.sub("  T s", line)


def cells(line):
    """A row's cells: columns are set apart by two blanks or more."""
    return re.split(r"  +", untimed(line).strip())


def host_output(tolvek_host, scenario, args, state=None):
    """What the tool prints on the host, and what it commits when state is
    a path to keep it in."""
    option = ["--state", state] if state else ["--scenario", scenario]
    if state:
        shutil.copyfile(scenario, state)
    done = subprocess.run([tolvek_host] + option + ["--"] + args, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)
    return done.stdout


def rehearse(options, args):
    command = [sys.executable, REHEARSE, "--image-dir", options["--image-dir"],
               "--tolvek-host", options["--tolvek-host"],
               "--firmware", options["--firmware"], "--arch", options["--arch"]] + args
    done = subprocess.run(command, cwd=REPO, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=RUN_TIMEOUT)
    sys.stderr.write(done.stderr.decode("latin-1"))
    return done.returncode, done.stdout.decode("latin-1").split("\n")[:-1]


def read(path):
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as handle:
        return handle.read()


def check_fleet(check, options):
    command, table, status = transcript(options["--manual"], "provision.nsh")
    check.equal("the manual's command", ["tools/rehearse", "--reboot", "docs/examples/provision.nsh",
                                         "scenarios/fleet/*.scn"], command)
    rows = {row.split()[0]: row for row in table[1:-1]}
    tolvek_host = options["--tolvek-host"]
    with tempfile.TemporaryDirectory(prefix="tolvek-rehearse-test-") as scratch:
        out = os.path.join(scratch, "out")
        machines = [os.path.join(FLEET, name) for name, _ in BOOTED]
        code, printed = rehearse(options, ["--reboot", "--out", out, "docs/examples/provision.nsh"] + machines)
        check.equal("exit status", status, code)
        check.equal("the header", cells(table[0]), cells(printed[0]) if printed else None)
        check.equal("rows", len(BOOTED) + 2, len(printed))
        for line in printed[1:-1]:
            name = line.split()[0]
            check.true("row of %s in the manual" % name, name in rows)
            if name in rows:
                check.equal("row of %s" % name, cells(rows[name]), cells(line))

        new, no_driver, refused = [os.path.join(REPO, path) for path in machines]
        state = os.path.join(scratch, "committed.scn")
        created = host_output(tolvek_host, new, CREATE_ARGS, state)
        check.equal("new: boot 1", created + CREATED, read(os.path.join(out, "CVN2240-0117.txt")))
        check.equal("new: boot 2", ALREADY, read(os.path.join(out, "CVN2240-0117.restart.txt")))
        check.equal("new: the committed state", read(state), read(os.path.join(out, "CVN2240-0117.scn")))
        check.equal("no driver: boot 1", CANNOT_READ, read(os.path.join(out, "CVN2240-0121.txt")))
        refusal = host_output(tolvek_host, refused, CREATE_ARGS)
        check.equal("refused: boot 1", refusal + CREATE_FAILED, read(os.path.join(out, "CVN2240-0124.txt")))
        check.equal("refused: boot 2", refusal + CREATE_FAILED, read(os.path.join(out, "CVN2240-0124.restart.txt")))
        check.equal("refused: nothing committed", read(refused), read(os.path.join(out, "CVN2240-0124.scn")))


def check_wait(check, options):
    command, table, status = transcript(options["--manual"], "provision-no-y.nsh")
    with tempfile.TemporaryDirectory(prefix="tolvek-rehearse-test-") as scratch:
        out = os.path.join(scratch, "out")
        code, printed = rehearse(options, ["--out", out] + command[1:])
        check.equal("exit status", status, code)
        check.equal("the table", [untimed(line) for line in table], [untimed(line) for line in printed])
        machine = os.path.join(REPO, command[-1])
        # Without keys tolvek-host stops at the question too (as a harness
        # error), having printed the same.
        asked = host_output(options["--tolvek-host"], machine, CREATE_ARGS[:-1])
        check.equal("the transcript", asked, read(os.path.join(out, "no-serial.txt")))
        check.true("no second boot of a machine that waits", read(os.path.join(out, "no-serial.restart.txt")) is None)


def main(argv):
    options = parse_options(argv, __doc__, ("--manual", "--image-dir", "--tolvek-host"), flags=("--wait",),
                            defaults={"--firmware": os.environ.get("TOLVEK_FIRMWARE", "ovmf"),
                                      "--arch": os.environ.get("TOLVEK_ARCH", "x64")})
    if options is None:
        return 2
    check = Checker()
    try:
        (check_wait if options["--wait"] else check_fleet)(check, options)
    except (ValueError, OSError, subprocess.TimeoutExpired) as error:
        sys.stderr.write("rehearse_fleet_test: %s\n" % error)
        return 1
    return report("rehearse_fleet_test", check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
