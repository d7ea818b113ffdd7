#!/usr/bin/env python3
"""The manual's transcripts, run again on the host and compared byte for byte.

    manual_transcripts_test.py --manual docs/usage.md --scenarios DIR
                               --tolvek-host TOLVEK_HOST --capture-host CAPTURE_HOST

Every fenced block of the manual that starts with a prompt (`FS0:\\> ` for
the UEFI Shell, `$ ` for a Linux shell), and every block TRANSCRIPTS names
by its first line, is a transcript; TRANSCRIPTS holds them in the order of
the manual, each with the world it was taken on. A block the table does not
know, or a row whose block is gone, is a failure, so a new transcript needs
its row.

A block holds one or more commands, each a prompt line and the lines it
printed up to the next prompt. The commands of a block run one after the
other on one copy of the row's world (what one commits, the next sees):
`TolvekSata.efi ARG...` with tolvek-host --state, `RaidCapture.efi ARG...`
with capture-host in a scratch folder that stands for the ESP (a name
beginning with `\\` is taken from that folder), and `$ ` lines with bash in
that folder, where `build/host-debug/tolvek-host` is the tool.

What a command printed is compared as the screen shows it: a lone CR goes
back to the start of the line, which the text after it overwrites. The
block's lines, joined by CR LF (LF for a bash command other than the
tool), must be that output exactly, trailing blanks included. A line `...`
stands for lines left out: the pieces between such lines must appear in
order, the first at the start and the last at the end unless `...` comes
first or last.

Exit status 0 when every transcript matches; each mismatch is named, with
the first differing byte, on standard error.
"""

import os
import shutil
import subprocess
import sys
import tempfile

from firmware_check import Checker, parse_options, report

SHELL_PROMPT = "FS0:\\> "
HOST_PROMPT = "$ "
ELISION = "..."
RESTART_NOTICE_DONE = "Provisioning: the mirror Data was created; restart the machine.\r\n"
ALREADY_SET_UP = "Provisioning: the controller holds a volume already; nothing changed.\r\n"


class Row:
    """One transcript: the first line of its block, the world it was taken
    on, the keys typed (in order, across the block's commands), commands run
    before the block's own (not shown), and for a block without a prompt,
    the command line it shows and the text a script printed after it."""

    def __init__(self, first, scenario="default.scn", keys="", before=(), args=None, after="", excerpt=False):
        self.first = first
        self.scenario = scenario
        self.keys = keys
        self.before = list(before)
        self.args = args
        self.after = after
        self.excerpt = excerpt   # the block is a part of the output, from anywhere in it


TRANSCRIPTS = [
    Row(SHELL_PROMPT + "TolvekSata.efi /I"),
    Row(SHELL_PROMPT + "TolvekSata.efi /ST"),
    Row(SHELL_PROMPT + "TolvekSata.efi /ST", scenario="raid1-two-volumes.scn"),
    Row(SHELL_PROMPT + "TolvekSata.efi /V"),
    Row(SHELL_PROMPT + "TolvekSata.efi /C:Data /L:1 /DS:2 3", keys="y"),
    Row(SHELL_PROMPT + "TolvekSata.efi /C:Scratch /L:1 /DS:2", scenario="data-mirror.scn", keys="y"),
    Row(SHELL_PROMPT + "TolvekSata.efi /C:Boot /L:1 /S:50% /DS:0 1 /Y"),
    Row(SHELL_PROMPT + "TolvekSata.efi /C:Fast /L:5 /SS:8 /DS:2 3 4"),
    Row(SHELL_PROMPT + "TolvekSata.efi /D:Data", scenario="data-mirror.scn", keys="y"),
    Row(SHELL_PROMPT + "TolvekSata.efi /X", scenario="data-mirror.scn", keys="y"),
    Row(SHELL_PROMPT + "TolvekSata.efi /SP /DS:4 5", keys="y"),
    Row(SHELL_PROMPT + "TolvekSata.efi /SP /DS:3 4", scenario="data-mirror.scn"),
    Row(SHELL_PROMPT + "TolvekSata.efi /ACCEL:Data Cache enh", scenario="accel-pair.scn"),
    Row("--VOLUME INFORMATION--", scenario="accel-pair.scn", before=["/ACCEL:Data Cache max"], args=["/ST"],
        excerpt=True),
    Row(SHELL_PROMPT + "TolvekSata.efi /RA", scenario="accel-hcx.scn", keys="y"),
    Row(SHELL_PROMPT + "TolvekSata.efi /SD", scenario="accel-hcx.scn", keys="y"),
    Row(SHELL_PROMPT + "TolvekSata.efi /CONCAT:0.0 0.4 2048"),
    Row(SHELL_PROMPT + "TolvekSata.efi /DECONCAT:safe", scenario="accel-quenta.scn"),
    Row(SHELL_PROMPT + "TolvekSata.efi /EM", scenario="accel-recovery.scn"),
    Row("Creating Volume...", args=["/C:Data", "/L:1", "/DS:0.2", "0.3", "/Y"], after=RESTART_NOTICE_DONE),
    Row(ALREADY_SET_UP.rstrip("\r\n"), args=[], after=ALREADY_SET_UP),
    Row(SHELL_PROMPT + "TolvekSata.efi /?", keys="xx"),
    Row(SHELL_PROMPT + "TolvekSata.efi /V", scenario="wrong-version.scn"),
    Row(SHELL_PROMPT + "RaidCapture.efi", scenario="raid1-two-volumes.scn"),
    Row(HOST_PROMPT + "cp machine-07.scn rehearsal.scn", scenario="raid1-two-volumes.scn"),
    Row(SHELL_PROMPT + "TolvekSata.efi /C:Scratch /L:0 /DS:0.0 0.1 /Y", scenario="raid1-two-volumes.scn"),
]


def fenced_blocks(text):
    """(line number, lines) of every fenced block, its own indent taken off."""
    lines = text.split("\n")
    blocks = []
    start = None
    for number, line in enumerate(lines):
        if line.strip().startswith("```"):
            if start is None:
                start, indent = number, len(line) - len(line.lstrip())
            else:
                blocks.append((start + 1, [body[indent:] if body[:indent].strip() == "" else body
                                           for body in lines[start + 1:number]]))
                start = None
    return blocks


def is_prompt(line):
    return line.startswith(SHELL_PROMPT) or line.startswith(HOST_PROMPT)


def transcripts(text, rows):
    """The blocks the checker holds, in the manual's order."""
    named = {row.first for row in rows if not is_prompt(row.first)}
    return [(number, lines) for number, lines in fenced_blocks(text)
            if lines and (is_prompt(lines[0]) or lines[0] in named)]


def on_screen(output):
    """The output as the screen shows it: each lone CR goes back to the
    start of its line."""
    lines = []
    for line in output.split("\r\n"):
        screen = ""
        for part_index, part in enumerate(line.split("\r")):
            screen = part + screen[len(part):] if part_index else part
        lines.append(screen)
    return "\r\n".join(lines)


def matches(expected_lines, actual, line_end, excerpt):
    """Whether the block's lines are the output, `...` lines standing for
    lines left out."""
    pieces = [[]]
    for line in expected_lines:
        if line == ELISION:
            pieces.append([])
        else:
            pieces[-1].append(line)
    if not expected_lines:
        return actual == ""
    if len(pieces) == 1 and not excerpt:
        return line_end.join(expected_lines) + line_end == actual
    actual_lines = actual.split(line_end)
    if actual.endswith(line_end):
        actual_lines.pop()
    at = 0
    for index, piece in enumerate(pieces):
        if not piece:
            continue
        anchored_start = index == 0 and not excerpt
        anchored_end = index == len(pieces) - 1 and not excerpt
        found = None
        for start in range(at, len(actual_lines) - len(piece) + 1):
            if actual_lines[start:start + len(piece)] == piece:
                found = start
                if not anchored_end:
                    break
            if anchored_start:
                break
        if found is None or (anchored_end and found + len(piece) != len(actual_lines)):
            return False
        at = found + len(piece)
    return True


class Session:
    """One copy of a row's world and the scratch folder of its commands."""

    def __init__(self, options, scratch, row):
        self.options = options
        self.scratch = scratch
        self.state = os.path.join(scratch, "state.scn")
        shutil.copyfile(os.path.join(options["--scenarios"], row.scenario), self.state)
        tool_folder = os.path.join(scratch, "build", "host-debug")
        os.makedirs(tool_folder)
        os.symlink(os.path.abspath(options["--tolvek-host"]), os.path.join(tool_folder, "tolvek-host"))

    def tool(self, args, keys=""):
        done = subprocess.run([self.options["--tolvek-host"], "--state", self.state, "--keys", keys, "--"] + args,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if done.returncode >= 125:
            raise RuntimeError("tolvek-host %s: %s" % (" ".join(args), done.stderr.decode("latin-1")))
        return done.stdout.decode("latin-1")

    def capture(self, args):
        # The scratch folder stands for the ESP: a name from its root is a
        # name in that folder, and the message names it as typed.
        host_args = [os.path.join(self.scratch, arg[1:]) if arg.startswith("\\") else arg for arg in args]
        done = subprocess.run([self.options["--capture-host"], "--scenario", self.state, "--"] + host_args,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60, cwd=self.scratch)
        if done.returncode >= 125:
            raise RuntimeError("capture-host %s: %s" % (" ".join(args), done.stderr.decode("latin-1")))
        output = done.stdout.decode("latin-1")
        for arg, host_arg in zip(args, host_args):
            output = output.replace(host_arg, arg)
        return output

    def bash(self, commands):
        """Runs the block's bash lines in one shell; their outputs apart."""
        marker = "\x00next\x00"
        script = "".join("%s\n__status=$?; printf '%s'; (exit $__status)\n" % (command, marker.replace("\x00", "\\0"))
                         for command in commands)
        done = subprocess.run(["bash", "-c", script], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=120, cwd=self.scratch)
        return done.stdout.decode("latin-1").split(marker)[:len(commands)]


def shell_words(line):
    """A UEFI Shell command line split as the shell splits it: at blanks,
    double quotes holding blanks, `^` taking the next character as it is."""
    words, word, quoted, escaped, started = [], "", False, False, False
    for char in line:
        if escaped:
            word, escaped = word + char, False
        elif char == "^":
            escaped = started = True
        elif char == '"':
            quoted, started = not quoted, True
        elif char == " " and not quoted:
            if started:
                words.append(word)
            word, started = "", False
        else:
            word, started = word + char, True
    if started:
        words.append(word)
    return words


def commands_of(lines):
    """(prompt line, output lines) of each command of a block."""
    commands = []
    for line in lines:
        if is_prompt(line):
            commands.append((line, []))
        else:
            commands[-1][1].append(line)
    return commands


def check_row(check, options, row, number, lines):
    where = "%s line %d (%s)" % (os.path.basename(options["--manual"]), number, lines[0])
    with tempfile.TemporaryDirectory(prefix="tolvek-manual-") as scratch:
        session = Session(options, scratch, row)
        for args in row.before:
            session.tool(shell_words(args))
        if not is_prompt(lines[0]):
            output = (session.tool(row.args, row.keys) if row.args else "") + row.after
            check.true(where, matches(lines, on_screen(output), "\r\n", row.excerpt),
                       "\n--- the manual\n%s\n--- printed\n%s--- end" % ("\n".join(lines), output))
            return
        commands = commands_of(lines)
        if lines[0].startswith(HOST_PROMPT):
            # The rehearsal's host side starts from the machine's capture.
            session.capture(["\\machine-07.scn"])
            outputs = session.bash([prompt[len(HOST_PROMPT):] for prompt, _ in commands])
            for (prompt, expected), output in zip(commands, outputs):
                check.true("%s: %s" % (where, prompt), matches(expected, output.replace("\r\n", "\n"), "\n", False),
                           "\n--- the manual\n%s\n--- printed\n%s--- end" % ("\n".join(expected), output))
            return
        for index, (prompt, expected) in enumerate(commands):
            words = shell_words(prompt[len(SHELL_PROMPT):])
            keys = row.keys if index == len(commands) - 1 else ""
            if words[0] == "TolvekSata.efi":
                output = session.tool(words[1:], keys)
            elif words[0] == "RaidCapture.efi":
                output = session.capture(words[1:])
            else:
                check.true(where, False, "(%s: no way to run it on the host)" % prompt)
                continue
            check.true("%s: %s" % (where, prompt), matches(expected, on_screen(output), "\r\n", False),
                       "\n--- the manual\n%s\n--- printed\n%s--- end" % ("\n".join(expected), output))


def main(argv):
    options = parse_options(argv, __doc__, ("--manual", "--scenarios", "--tolvek-host", "--capture-host"))
    if options is None:
        return 2
    for name in ("--scenarios", "--tolvek-host", "--capture-host"):
        options[name] = os.path.abspath(options[name])
    check = Checker()
    with open(options["--manual"], "r", encoding="utf-8") as handle:
        blocks = transcripts(handle.read(), TRANSCRIPTS)
    check.equal("transcripts in the manual, by their first lines", [row.first for row in TRANSCRIPTS],
                [lines[0] for _, lines in blocks])
    held = 0
    for row, (number, lines) in zip(TRANSCRIPTS, blocks):
        if row.first != lines[0]:
            continue
        failures = check.failures
        try:
            check_row(check, options, row, number, lines)
        except (RuntimeError, OSError, subprocess.TimeoutExpired) as error:
            check.true("%s line %d" % (os.path.basename(options["--manual"]), number), False, "(%s)" % error)
        held += check.failures == failures
    sys.stderr.write("[%d of %d transcripts match]\n" % (held, len(blocks)))
    return report("manual_transcripts_test", check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
