#!/usr/bin/env python3
"""Holds every include to the components' rule: a header of another folder is
named from its component's root ("driver/raid_ops.h"), never by climbing
with "../". The build's include roots refuse an include that reaches a
component not linked; a climbing include would find the file anyway, so
this test refuses it.

    include_roots_test.py SOURCE_DIR
"""

import os
import re
import sys

FOLDERS = ("platform", "protocol", "format", "src", "sim", "firmware", "host", "tests", "fuzz")
INCLUDE = re.compile(rb'^\s*#\s*include\s+"([^"]*)"', re.M)


def climbing_includes(root):
    """(file, line number, include) for every quoted include that climbs."""
    found = []
    for folder in FOLDERS:
        for place, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(place, name)
                with open(path, "rb") as handle:
                    text = handle.read()
                for match in INCLUDE.finditer(text):
                    if b".." in match.group(1).split(b"/"):
                        line = text.count(b"\n", 0, match.start()) + 1
                        found.append((os.path.relpath(path, root), line, match.group(1).decode()))
    return found


def main(argv):
    if len(argv) != 1 or not os.path.isdir(argv[0]):
        sys.stderr.write("usage: include_roots_test.py SOURCE_DIR\n")
        return 2
    found = climbing_includes(argv[0])
    for path, line, include in found:
        print('%s:%d: #include "%s" climbs: name it from its component\'s root' % (path, line, include))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
