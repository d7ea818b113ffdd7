"""The machine's identity in a capture: the opening comment lines that name
it, its [machine] section, and the [firmware] keys that say its SMBIOS table
is missing. Everything else of a capture is what the driver answered."""

IDENTITY_COMMENTS = (b"# Manufacturer: ", b"# Product: ", b"# Serial number: ", b"# UUID: ",
                     b"# The SMBIOS table is damaged: ", b"# Firmware vendor: ", b"# Firmware revision: ",
                     b"# Captured: ", b"# Texts are cut at 64 characters")
SMBIOS_KEYS = (b"smbios = ", b"smbios_table = ")


def without_identity(capture):
    """The capture without its identity lines and its [machine] section."""
    kept, inside = [], False
    for line in capture.splitlines(True):
        if line.startswith(b"["):
            inside = line.strip() == b"[machine]"
            if inside and kept and kept[-1] == b"\n":
                kept.pop()  # the blank line before the section
        if inside or line.startswith(IDENTITY_COMMENTS) or line.startswith(SMBIOS_KEYS):
            continue
        kept.append(line)
    return b"".join(kept)


def machine_section(capture):
    """The [machine] section's keys and values (a text without its quotes),
    or None when there is none."""
    values, inside = None, False
    for line in capture.splitlines():
        if line.startswith(b"["):
            inside = line.strip() == b"[machine]"
            if inside:
                values = {}
            continue
        if inside and b" = " in line:
            key, value = line.split(b" = ", 1)
            value = value.decode("latin-1")
            values[key.decode("latin-1")] = value[1:-1] if value.startswith('"') else value
    return values


def identity_comments(capture):
    """The opening comment lines that name the machine, in order."""
    return [line for line in capture.splitlines() if line.startswith(IDENTITY_COMMENTS)]
