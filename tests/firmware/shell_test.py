#!/usr/bin/env python3
"""The tool at home in OVMF's UEFI Shell: the shell's own help shows the
tool's man page.

    shell_test.py --image-dir DIR --man-page FILE

One boot with the tool, its man page and the simulated driver on the ESP.
`help TolvekSata`, `TolvekSata.efi -?` and `help TolvekSata -section OPTIONS`
print the page exactly as the shell renders the .man file and leave
%lasterror% 0.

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
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "firmware"))
import ovmf  # noqa: E402
import uefi_batch  # noqa: E402
from firmware_check import Checker, parse_options, report  # noqa: E402

RUN_TIMEOUT = 150
# The sections the shell's help prints when no -section is asked for.
SHOWN_BY_DEFAULT = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXAMPLES")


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


def main(argv):
    options = parse_options(argv, __doc__, ("--image-dir", "--man-page"))
    if options is None:
        return 2
    with open(options["--man-page"], "rb") as handle:
        page = handle.read()
    check = Checker()
    man = man_page_commands(page)
    commands = [ovmf.Command(r"load FS0:\RaidSim.efi")] + [ovmf.Command(line) for line, _ in man]
    try:
        files = uefi_batch.image_files(options["--image-dir"])
    except uefi_batch.HarnessError as error:
        sys.stderr.write("shell_test: %s\n" % error)
        return 1
    run = ovmf.run(commands, files=files, timeout=RUN_TIMEOUT)
    check.true("the boot", run.ok, run.error or "")
    check.equal("load RaidSim.efi: %lasterror%", 0, run.commands[0].lasterror)
    for (line, expected), result in zip(man, run.commands[1:]):
        check.equal(line, expected, result.output)
        check.equal(line + ": %lasterror%", 0, result.lasterror)
    sys.stderr.write("[%.1f s]\n" % run.elapsed)
    return report("shell_test", check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
