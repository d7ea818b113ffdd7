"""The script a run boots with: its commands and the keys typed into them,
the shell's quoting, and the startup.nsh that wraps each command between
two markers of a token unique to the run.

    script.Command(r"FS0:\\TolvekSata.efi /C:Vol1", keys="y{enter}")
    script.serial_keys("y{esc}") -> [b"y", b"\\x1b"]
    script.make_script(commands, token, console=(80, 25), power_off="reset -s")
    script.markers(token, index) -> (begin, end)

Commands run in order from FS0:\\ (the ESP). Each is wrapped in two echo
lines carrying the token; what lies between them is the command's output,
and the second carries %lasterror%. The shell's own echo and prompt never
appear (the script runs with echo off).
"""

import secrets

SPECIAL_KEYS = {
    "esc": b"\x1b",
    "enter": b"\r",
    "up": b"\x1b[A",
    "down": b"\x1b[B",
}


class Command:
    """One shell command line of the script and the keys to type into it:
    a list of byte strings, one per key, or a text in serial_keys() notation."""

    def __init__(self, line, keys=()):
        if "\r" in line or "\n" in line:
            raise ValueError("a command is one line: %r" % line)
        self.line = line
        if isinstance(keys, str):
            keys = serial_keys(keys)
        self.keys = [bytes(k) for k in keys]


def serial_keys(text):
    """Turns "y{enter}{esc}" notation into the byte strings the serial
    terminal reads as those keys: one entry per key."""
    keys = []
    index = 0
    while index < len(text):
        if text[index] == "{":
            end = text.find("}", index)
            name = text[index + 1:end] if end > index else ""
            if name not in SPECIAL_KEYS:
                raise ValueError("unknown key {%s} in %r" % (name, text))
            keys.append(SPECIAL_KEYS[name])
            index = end + 1
            continue
        code = ord(text[index])
        if code > 0xFF:
            raise ValueError("key %r is not an 8-bit character" % text[index])
        keys.append(bytes([code]))
        index += 1
    return keys


# The shell reads these characters itself: '^' escapes the next character,
# '"' groups, '#' starts a comment, '%' expands a variable, and blanks split.
SHELL_SPECIAL = set('^"#% \t')


def shell_quote(arg):
    """Quotes one argument so the shell hands it to the image unchanged."""
    if arg != "" and not any(c in SHELL_SPECIAL for c in arg):
        return arg
    inner = "".join("^" + c if c in '^"#%' else c for c in arg)
    return '"' + inner + '"'


def command_line(image, args):
    return " ".join([image] + [shell_quote(a) for a in args])


def new_token():
    """The marker token of one run: random, so no output can fake a marker."""
    return "TVK" + secrets.token_hex(4).upper()


def markers(token, index):
    """The begin and end marker of command index."""
    begin = ("%s-B%d" % (token, index)).encode()
    end = ("%s-E%d" % (token, index)).encode()
    return begin, end


def make_script(commands, token, console=None, power_off="reset -s", volume="FS0:"):
    """startup.nsh: echo off, the volume to run on, then each command
    between its markers, then power_off (the command that ends QEMU; None
    for a script that returns to its caller). Lines end in CR LF, as the
    shell's own files do; the file is ASCII, or UCS-2 when a command holds
    any other character."""
    lines = ["@echo -off", volume]
    if console is not None:
        lines.append("mode %d %d" % console)
    for index, command in enumerate(commands):
        begin, end = markers(token, index)
        lines.append("echo %s" % begin.decode())
        lines.append(command.line)
        lines.append("echo %s %%lasterror%%" % end.decode())
    if power_off is not None:
        lines.append(power_off)
    text = "\r\n".join(lines) + "\r\n"
    if all(ord(c) < 0x80 for c in text):
        return text.encode("ascii")
    # The shell reads a script with a byte-order mark as UCS-2, so any
    # character reaches the image as written.
    return b"\xff\xfe" + text.encode("utf-16-le")
