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

    with_end_mark(text) -> bytes    # text: the site's script (bytes)
"""

import re

END_MARK = "TolvekProvisionEnd"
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
