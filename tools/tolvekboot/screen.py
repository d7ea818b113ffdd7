"""What the serial terminal shows: its escapes removed, or its attribute
changes marked as the host runner marks them, and outputs compared.

    screen.clean_output(raw, attrs=True)     # b"a{0C}red{07}\\r\\n"
    screen.terminal_attribute(raw) -> the attribute in force after raw
    screen.show(bytes), screen.first_difference(expected, actual)

attrs=True turns every attribute change of the serial terminal into the
marker attr_marker() gives, placed as the host runner's --attrs places its
markers (before text written in a changed attribute, and at the end when the
console was left in another one), so both outputs compare byte for byte.
"""

import re

# The terminal writes colours in ANSI order; the console's attribute uses the
# UEFI order (blue is bit 0, red bit 2).
ANSI_TO_EFI_COLOR = [0, 4, 2, 6, 1, 5, 3, 7]
ESCAPE = re.compile(rb"\x1b\[[0-9;=?]*[A-Za-z]")


def attr_marker(attribute):
    """The marker of an attribute change, as the host runner writes it."""
    return b"{%02X}" % attribute


def _sgr_attribute(sequence, current):
    """The attribute an SGR escape leaves behind."""
    bright, foreground, background = current & 0x08, current & 0x07, (current >> 4) & 0x07
    params = sequence[2:-1]
    for value in [int(p) if p else 0 for p in params.split(b";")]:
        if value == 0:
            bright = 0
        elif value == 1:
            bright = 0x08
        elif 30 <= value <= 37:
            foreground = ANSI_TO_EFI_COLOR[value - 30]
        elif 40 <= value <= 47:
            background = ANSI_TO_EFI_COLOR[value - 40]
    return bright | foreground | (background << 4)


def terminal_attribute(raw, start_attribute=0x07):
    """The attribute in force after the terminal wrote raw."""
    current = start_attribute
    for match in ESCAPE.finditer(raw):
        if match.group(0).endswith(b"m"):
            current = _sgr_attribute(match.group(0), current)
    return current


def clean_output(raw, attrs=False, start_attribute=0x07):
    """Removes the terminal's escapes. With attrs, marks attribute changes
    the way the host runner does: a marker stands before text written in
    another attribute than the text before it (the first text is compared
    with 0x07), and a last marker shows an attribute left in force that
    differs from the last text's."""
    out = []
    current = start_attribute
    marked = 0x07
    position = 0
    pieces = []
    for match in ESCAPE.finditer(raw):
        pieces.append((raw[position:match.start()], None))
        pieces.append((b"", match.group(0)))
        position = match.end()
    pieces.append((raw[position:], None))
    for text, sequence in pieces:
        if sequence is not None:
            if sequence.endswith(b"m"):
                current = _sgr_attribute(sequence, current)
            continue
        if text and attrs and current != marked:
            out.append(attr_marker(current))
            marked = current
        out.append(text)
    if attrs and current != marked:
        out.append(attr_marker(current))
    return b"".join(out)


def show(data):
    """Bytes as one readable line: CR, LF, escapes and 8-bit bytes spelled out."""
    return data.decode("latin-1").encode("unicode_escape").decode("ascii")


def first_difference(expected, actual):
    """The offset of the first byte where two outputs differ (the shorter
    one's length when one is the start of the other)."""
    for index, (a, b) in enumerate(zip(expected, actual)):
        if a != b:
            return index
    return min(len(expected), len(actual))
