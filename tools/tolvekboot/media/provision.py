"""A site's provision.nsh as it goes onto a medium: the same lines, and a
mark of its end that the start script reads.

The shell gives a caller no sign that a script it ran stopped at a script
error ("Script Error Status: Aborted"): %lasterror% keeps whatever the last
command before the error left. So every way out of the site's script sets
TolvekProvisionEnd to yes first: each "exit /b X" line becomes "goto
TolvekEndN" (on the same line, so the shell's line numbers stay those of the
site's file), and the blocks after the last line set the mark and exit
with X; falling off the last line sets it and keeps %lasterror%. A script
that stops anywhere else leaves the mark as the start script set it (no).

A medium whose provision.nsh is marked says so with a file of its own,
MARKED_NOTE: the start script judges the end mark only then. A
provision.nsh copied onto a stick by hand carries no marks, and is reported
with its last status and a word that a script error in it cannot be seen.

    with_end_mark(text) -> bytes    # text: the site's script (bytes)
    marked_files(text) -> {path: bytes}   # the script and the note, as they go on a medium
"""

import re

END_MARK = "TolvekProvisionEnd"
MARKED_NOTE = "EFI/BOOT/provision-marked.txt"
NOTE_TEXT = (b"The provision.nsh at this medium's root was put there by make-media, which\r\n"
             b"marks every way out of it: a stop at a script error is reported as one.\r\n")
_EXIT = re.compile(r"^(\s*)@?exit\s+/b\b(.*)$", re.IGNORECASE)
# A for loop's variable (%a) is gone once a goto leaves the loop.
_FOR_VARIABLE = re.compile(r"%[A-Za-z](?![A-Za-z0-9_%])")


def with_end_mark(text):
    """The script's bytes with its end marked; ValueError when it cannot be
    (not ASCII, or an exit /b whose status names a for loop's variable)."""
    try:
        source = text.decode("ascii")
    except UnicodeDecodeError:
        raise ValueError("provision.nsh: not ASCII text (the start script runs ASCII scripts)")
    lines = source.replace("\r\n", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    body, tail = [], []
    for number, line in enumerate(lines, 1):
        found = _EXIT.match(line)
        if not found:
            body.append(line)
            continue
        status = found.group(2).strip()
        if _FOR_VARIABLE.search(status):
            raise ValueError("provision.nsh line %d: exit /b with a for loop's variable (%s); "
                             "set a variable to it first" % (number, status))
        label = "TolvekEnd%d" % (len(tail) // 3 + 1)
        body.append("%sgoto %s" % (found.group(1), label))
        tail += [":" + label, "set -v %s yes" % END_MARK, ("exit /b " + status).rstrip()]
    ending = ["# Marked by make-media: every way out of this script sets %s." % END_MARK,
              "set -v %s yes" % END_MARK, "exit /b %lasterror%"]
    return ("\r\n".join(body + ending + tail) + "\r\n").encode("ascii")


def marked_files(text):
    """The site's script with its end marked and the note that says it is,
    as they go onto a medium."""
    return {"provision.nsh": with_end_mark(text), MARKED_NOTE: NOTE_TEXT}
