"""The identity a capture records of its machine (its [machine] section) and
the QEMU options that give a booted stand-in the same SMBIOS system record.

    identity = machine_identity.read(scenario_text)   # key -> value, "none" kept
    machine_identity.smbios_options(identity)         # ["-smbios", "type=1,..."] or []

The section's values follow the scenario format's rules for a text: blanks
at both ends go, a "#" after a blank starts a comment unless it is inside
double quotes, and double quotes around the whole value keep what they hold.
A field the capture could not read is the word "none"; later lines override
earlier ones, and keys and the section name are matched without regard to
letter case. The scenario reader checks the values (a UUID in the form
QEMU takes, texts of at most 64 characters) before anything here reads them.
"""

SECTION = "machine"
# The capture's words for a field it could not read.
MISSING = "none"
# The fields of the section that QEMU's SMBIOS system record (type 1) takes.
SMBIOS_FIELDS = ("manufacturer", "product", "serial", "uuid")


def _value(raw):
    """A scenario text: comment cut, blanks trimmed, quotes taken off."""
    quoted = False
    end = len(raw)
    for index, char in enumerate(raw):
        if char == '"':
            quoted = not quoted
        elif char == "#" and not quoted and (index == 0 or raw[index - 1] in " \t"):
            end = index
            break
    value = raw[:end].strip(" \t")
    if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
        value = value[1:-1]
    return value


def read(text):
    """The [machine] section of a scenario (str) as key -> value; empty
    when there is none."""
    identity = {}
    inside = False
    for line in text.splitlines():
        stripped = line.strip(" \t")
        if not stripped or stripped.startswith("#"):
            continue
        if stripped.startswith("["):
            inside = stripped.lower().replace(" ", "") == "[%s]" % SECTION
            continue
        if inside and "=" in stripped:
            key, _, raw = stripped.partition("=")
            identity[key.strip(" \t").lower()] = _value(raw)
    return identity


def known(identity, field):
    """The field's value, or None when the capture has none."""
    value = identity.get(field, MISSING)
    return None if value == "" or value.lower() == MISSING else value


def _qemu_text(value):
    # QEMU's option parser ends a value at a comma; a doubled comma stands
    # for one.
    return value.replace(",", ",,")


def smbios_options(identity):
    """QEMU's -smbios option for the SMBIOS system record (type 1) with
    every field the capture knows; no option when it knows none."""
    parts = ["%s=%s" % (field, _qemu_text(known(identity, field)))
             for field in SMBIOS_FIELDS if known(identity, field) is not None]
    return ["-smbios", "type=1," + ",".join(parts)] if parts else []
