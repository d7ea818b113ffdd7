#!/usr/bin/env python3
"""The tool at home in OVMF's UEFI Shell: the shell's own help shows the
tool's man page, output the shell sends to a file never waits, and the old
shell interface works in real firmware.

    shell_test.py --image-dir DIR --man-page FILE --tolvek-host TOLVEK_HOST

One boot with the tool, its man page, OldShell.efi and the simulated driver
(its built-in default world) on the ESP:

- `help TolvekSata`, `TolvekSata.efi -?` and `help TolvekSata -section
  OPTIONS` print the page exactly as the shell renders the .man file and
  leave %lasterror% 0.
- The help screen sent to a file with `>` and the /I /P report with its
  pauses, each read back from the ESP after the boot, hold the text of the
  same run on the host without pauses (the help screen on a console without
  a size, /I without /P), as UTF-16LE after a byte-order mark; `>>` appends
  the help screen to a file that holds the /V lines, without a second mark;
  `>a` writes the same text as 8-bit bytes (the shell writes 9 stray bytes
  for every empty string an image outputs; the help screen writes none);
  `>v` into a variable ends too. None of them prints anything on the screen
  or waits for a key (the boot's stall limit ends a run that would), and
  each leaves %lasterror% 0. On the screen the help screen still pauses
  twice, as on the host.
- Through OldShell.efi, which starts the tool with only the old shell
  interface on its handle, /V, a refused level and an invalid command line
  print the same bytes and end with the same %lasterror% as through the
  shell, and as on the host; afterwards no handle carries the interface.

How the shell renders a page (OVMF 2022.11, seen with a test page): it
leaves out the .TH line and every .SH line and prints each other line as
it stands followed by CR LF, but for the empty lines at the very end.
Without -section it shows the sections NAME, SYNOPSIS, DESCRIPTION,
OPTIONS and EXAMPLES (in the file's order) and no other; -section NAME
shows that one section; -verbose shows all of them.

Exit status 0 when everything matches; otherwise each mismatch is named,
with the first differing byte, on standard error.
"""

import os
import subprocess
import sys
import tempfile

from firmware_check import Checker, parse_options, report
from tolvekboot import batch, boot
from tolvekboot.esp import read_esp_file
from tolvekboot.script import Command

RUN_TIMEOUT = 150
# The sections the shell's help prints when no -section is asked for.
SHOWN_BY_DEFAULT = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXAMPLES")
# A run that waits for a key nobody types is over after this much silence.
STALL_SECONDS = 10
TOOL = r"FS0:\TolvekSata.efi"
BYTE_ORDER_MARK = b"\xff\xfe"
OLD_SHELL = r"FS0:\OldShell.efi"
OLD_SHELL_INTERFACE = "47C7B223-C42A-11D2-8E57-00A0C969723B"
# What the shell's "dh -p" prints when no handle carries the protocol.
OLD_SHELL_LEFT_NOTHING = b"Handle dump by protocol 'ShellInterface'\r\n"


def page_sections(page):
    """The page's sections in order: (name, [lines]), line ends removed."""
    sections = []
    for line in page.split(b"\r\n")[:-1] if page.endswith(b"\r\n") else page.split(b"\r\n"):
        if line.startswith(b".TH "):
            continue
        if line.startswith(b".SH "):
            sections.append((line[4:].decode("ascii"), []))
        elif sections:
            sections[-1][1].append(line)
    return sections


def rendered(page, names):
    """What the shell's help prints of the page for the given sections."""
    lines = [line for name, body in page_sections(page) if name in names for line in body]
    while lines and lines[-1] == b"":
        lines.pop()
    return b"".join(line + b"\r\n" for line in lines)


def man_page_commands(page):
    """(command, expected output) for the shell's three ways to the page."""
    whole = rendered(page, SHOWN_BY_DEFAULT)
    return [
        ("help TolvekSata", whole),
        (r"FS0:\TolvekSata.efi -?", whole),
        ("help TolvekSata -section OPTIONS", rendered(page, ("OPTIONS",))),
    ]


def host_output(tolvek_host, args, scenario_lines="", keys="", allow_failure=False):
    """What the tool prints on the host for the default world and lines."""
    with tempfile.TemporaryDirectory(prefix="tolvek-shell-") as scratch:
        scenario = os.path.join(scratch, "world.scn")
        with open(scenario, "wb") as handle:
            handle.write(batch.default_scenario() + b"\n" + scenario_lines.encode("ascii"))
        done = subprocess.run([tolvek_host, "--scenario", scenario, "--keys", keys, "--"] + args,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    if done.returncode >= 125 or (done.returncode != 0 and not allow_failure):
        raise RuntimeError("tolvek-host %s failed (%d): %s" % (args, done.returncode, done.stderr.decode("latin-1")))
    return done.stdout


def as_file(text):
    """A text as the shell's ">" writes it: UTF-16LE after a byte-order mark."""
    return BYTE_ORDER_MARK + text.decode("latin-1").encode("utf-16-le")


def redirect_commands(tolvek_host):
    """(command, keys, expected screen output, ESP file, expected file bytes)."""
    unpaused_help = host_output(tolvek_host, ["/?"], "[firmware]\nconsole = 0x0\n")
    information = host_output(tolvek_host, ["/I"])
    version = host_output(tolvek_host, ["/V"])
    return [
        (TOOL + r" /? > FS0:\help.txt", "", b"", "help.txt", as_file(unpaused_help)),
        (TOOL + r" /I /P > FS0:\info.txt", "", b"", "info.txt", as_file(information)),
        (TOOL + r" /V > FS0:\log.txt", "", b"", None, None),
        (TOOL + r" /? >> FS0:\log.txt", "", b"", "log.txt",
         as_file(version) + as_file(unpaused_help)[len(BYTE_ORDER_MARK):]),
        (TOOL + r" /? >a FS0:\helpa.txt", "", b"", "helpa.txt", unpaused_help),
        (TOOL + " /? >v TolvekHelp", "", b"", None, None),
        (TOOL + " /?", "xx", host_output(tolvek_host, ["/?"], keys="xx"), None, None),
    ]


def old_shell_commands(tolvek_host):
    """(arguments, expected output, expected status) run both ways."""
    cases = [["/V"], ["/C:X", "/L:7"], ["/Z"]]
    expected = []
    for args in cases:
        expected.append((args, host_output(tolvek_host, args, allow_failure=True), 0 if args == ["/V"] else 2))
    return expected


def main(argv):
    options = parse_options(argv, __doc__, ("--image-dir", "--man-page", "--tolvek-host"))
    if options is None:
        return 2
    with open(options["--man-page"], "rb") as handle:
        page = handle.read()
    check = Checker()
    man = man_page_commands(page)
    redirects = redirect_commands(options["--tolvek-host"])
    old_shell = old_shell_commands(options["--tolvek-host"])
    commands = ([Command(r"load FS0:\RaidSim.efi")] + [Command(line) for line, _ in man] +
                [Command(line, keys=keys) for line, keys, _, _, _ in redirects])
    for args, _, _ in old_shell:
        commands.append(Command(batch.tool_command_line(args)))
        quoted = [batch.quote_argument(arg) for arg in args]
        commands.append(Command(" ".join([OLD_SHELL, "TolvekSata.efi"] + quoted)))
    commands.append(Command("dh -p " + OLD_SHELL_INTERFACE))
    try:
        files = batch.image_files(options["--image-dir"])
        files["OldShell.efi"] = os.path.join(options["--image-dir"], "OldShell.efi")
    except batch.HarnessError as error:
        sys.stderr.write("shell_test: %s\n" % error)
        return 1
    with tempfile.TemporaryDirectory(prefix="tolvek-shell-") as scratch:
        esp = os.path.join(scratch, "esp.img")
        run = boot.run(commands, files=files, timeout=RUN_TIMEOUT, esp=esp, stall=STALL_SECONDS)
        check.true("the boot", run.ok, run.error or "")
        check.equal("load RaidSim.efi: %lasterror%", 0, run.commands[0].lasterror)
        results = run.commands[1:]
        for (line, expected), result in zip(man, results):
            check.equal(line, expected, result.output)
            check.equal(line + ": %lasterror%", 0, result.lasterror)
        for (line, _, screen, path, content), result in zip(redirects, results[len(man):]):
            check.equal(line + ": on the screen", screen, result.output)
            check.equal(line + ": %lasterror%", 0, result.lasterror)
            if path is not None:
                check.equal(line + ": " + path, content, read_esp_file(esp, path))
        pairs = results[len(man) + len(redirects):]
        for index, (args, output, status) in enumerate(old_shell):
            shell, old = pairs[2 * index], pairs[2 * index + 1]
            for way, result in (("through the shell", shell), ("through OldShell", old)):
                check.equal("%s %s" % (" ".join(args), way), output, result.output)
                check.equal("%s %s: %%lasterror%%" % (" ".join(args), way), status, result.lasterror)
        check.equal("no handle keeps the old shell interface", OLD_SHELL_LEFT_NOTHING, results[-1].output)
    sys.stderr.write("[%.1f s]\n" % run.elapsed)
    return report("shell_test", check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
