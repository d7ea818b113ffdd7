"""The identity a capture records of its machine (its [machine] section) and
the QEMU options that give a booted stand-in the same SMBIOS system record.

    identity = machine_identity.read(scenario_bytes)  # key -> value bytes, "none" kept
    machine_identity.known(identity, "serial")        # the bytes, or None
    machine_identity.smbios_options(identity)         # ["-smbios", b"type=1,..."] or []

The file is read as the scenario reader (sim/sim_scenario.cpp) reads it,
so the firmware gets the identity the capture holds, byte for byte: lines
end at LF alone, every CR is dropped, a "#" at a line's start or after a
blank starts a comment unless it is inside double quotes, blanks (space and
tab) at both ends go, and double quotes around the whole value keep what
they hold. A field the capture could not read is the word "none" (or
empty); later lines override earlier ones, and keys and the section name
are matched without regard to the letter case of ASCII letters. The
scenario reader checks the values (a UUID in the form QEMU takes, texts of
at most 64 characters) before anything here reads them. A value stays
bytes down to QEMU's command line: a byte above 0x7F reaches the SMBIOS
record as that byte.
"""

import re

from tolvekboot.boot import qemu_value

SECTION = b"machine"
# The capture's word for a field it could not read.
MISSING = b"none"
# The fields of the section that QEMU's SMBIOS system record (type 1) takes.
SMBIOS_FIELDS = ("manufacturer", "product", "serial", "uuid")
BLANKS = b" \t"
WORDS = re.compile(rb"[ \t]+")


def _cut_comment(line):
    quoted = False
    for index in range(len(line)):
        char = line[index:index + 1]
        if char == b'"':
            quoted = not quoted
        elif char == b"#" and not quoted and (index == 0 or line[index - 1:index] in (b" ", b"\t")):
            return line[:index]
    return line


def _unquoted(value):
    if len(value) >= 2 and value.startswith(b'"') and value.endswith(b'"'):
        return value[1:-1]
    return value


def read(data):
    """The [machine] section of a scenario (bytes) as key (str, lower case)
    -> value (bytes); empty when there is none."""
    identity = {}
    inside = False
    for raw in data.split(b"\n"):
        line = _cut_comment(raw.replace(b"\r", b"")).strip(BLANKS)
        if not line:
            continue
        if line.startswith(b"["):
            words = WORDS.split(line[1:-1].strip(BLANKS))
            inside = len(words) == 1 and words[0].lower() == SECTION
            continue
        key, equals, value = line.partition(b"=")
        if inside and equals:
            identity[key.strip(BLANKS).lower().decode("latin-1")] = _unquoted(value.strip(BLANKS))
    return identity


def known(identity, field):
    """The field's value (bytes), or None when the capture has none."""
    value = identity.get(field, MISSING)
    return None if value == b"" or value.lower() == MISSING else value


def smbios_options(identity):
    """QEMU's -smbios option for the SMBIOS system record (type 1) with
    every field the capture knows; no option when it knows none."""
    parts = [field.encode("ascii") + b"=" + qemu_value(known(identity, field))
             for field in SMBIOS_FIELDS if known(identity, field) is not None]
    return ["-smbios", b"type=1," + b",".join(parts)] if parts else []
