"""Captures that come back through a console log: `RaidCapture.efi -`
writes its scenario text to the console between a begin line and an end
line, and a serial-console log (a BMC's, a `>` redirect) keeps it. This
module finds every such capture in a log and gives back its exact text, or
why it cannot.

    for found in capture_log.read_log(data):       # the log's bytes
        found.line        # the log line its begin (or lone end) line is on
        found.serial, found.product   # as the frame names them: '"SN-7"' or 'none'
        found.text        # the scenario bytes, or None
        found.why         # None when whole, else why it was refused

The frames, each one line, the same but for the word begin or end:

    ### RaidCapture begin: serial "SN-7" product "R7" bytes 4711 crc32 1a2b3c4d

bytes counts the text between them as the file holds it (LF line ends),
crc32 is the CRC-32 (IEEE, as zlib computes it) of those bytes. Each frame
is a comment of the scenario format, and the text between them is the file
line for line. What a log does to it is undone here: CR LF and U-Boot's CR
CR LF become LF, the terminal's escape sequences go, a UCS-2 log (the
shell's `>`) is read as text, and lines that a log broke at its width are
joined again: the byte count says how many breaks a log added, and a log
breaks a line only where it reached the width, so only a break after a
line of the longest length seen can be one; where that leaves a choice,
the checksum decides.

A whole capture is then filed as the capture would have named it:

    capture_log.check(found, capture_host, tolvek_host)
        # found.name, or found.why: it does not load, or no name came
    capture_log.place(found, out, taken)  # found.path written (or there already)

check() reads the text with tolvek-host's scenario reader, as tools/rehearse
reads a capture, and has capture-host capture the machine the text
describes into its default name (SERIAL.scn, or capture.scn for a machine
without a usable serial number), so the name is the capture's own rule.
place() makes the name unique in the folder (SERIAL-2.scn, ...), keeps a
file that already holds the same text, never writes over another and
writes whole or not at all.
"""

import itertools
import os
import re
import subprocess
import tempfile
import zlib

from tolvekboot.rehearsal import inputs

MARK = b"### RaidCapture "
FRAME = re.compile(rb'### RaidCapture (begin|end): serial (none|"[^"]*") product (none|"[^"]*") '
                   rb'bytes ([0-9]+) crc32 ([0-9a-f]{8})[ \t]*')
# The escape sequences a terminal or a console adds: control sequences
# (colours, cursor moves), operating system commands, character set
# choices and the other two-byte escapes.
ESCAPES = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b[()*+].|\x1b[@-_]")
# A frame a log broke at its width still ends within a few lines.
FRAME_LINES = 4
# The most ways of joining broken lines the checksum is asked to choose
# among; more, and the capture is refused as one that cannot be told apart.
JOIN_CHOICES = 4096


class Found:
    def __init__(self, line, serial, product):
        self.line = line
        self.serial = serial
        self.product = product
        self.text = None
        self.why = None
        self.name = None    # check(): the capture's own name for it
        self.path = None    # place(): where it was written
        self.kept = False   # place(): the file was there already

    def machine(self):
        return "serial %s product %s" % (self.serial.decode("latin-1"), self.product.decode("latin-1"))


class _Frame:
    def __init__(self, match, lines_taken):
        self.kind, self.serial, self.product = match.group(1), match.group(2), match.group(3)
        self.length, self.crc = int(match.group(4)), int(match.group(5), 16)
        self.lines_taken = lines_taken

    def same_capture(self, other):
        return (self.serial, self.product, self.length, self.crc) == (
            other.serial, other.product, other.length, other.crc)


def log_lines(data):
    """The log's lines as text: a UCS-2 log decoded (a character beyond
    8 bits as '?'), escapes and NULs gone, the CRs before each LF taken
    off."""
    if data.startswith(b"\xff\xfe"):
        data = data[2:].decode("utf-16-le", errors="replace").encode("latin-1", errors="replace")
    data = ESCAPES.sub(b"", data).replace(b"\x00", b"")
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return [line.rstrip(b"\r") for line in lines]


def _frame_at(lines, index):
    """The frame that starts lines[index], joined over the lines a log broke
    it into; None when the line starts none."""
    if not lines[index].startswith(MARK):
        return None
    joined = b""
    for taken in range(1, FRAME_LINES + 1):
        if index + taken > len(lines):
            break
        joined += lines[index + taken - 1]
        match = FRAME.fullmatch(joined)
        if match:
            return _Frame(match, taken)
    return None


def _text_of(pieces, joins):
    """The text of pieces with the breaks after the pieces in joins taken
    out."""
    out = []
    for index, piece in enumerate(pieces):
        out.append(piece)
        if index not in joins:
            out.append(b"\n")
    return b"".join(out)


def unwrap(pieces, length, crc):
    """The text the pieces between the frames hold: (text, None), or (None,
    why)."""
    plain = _text_of(pieces, ())
    added = len(plain) - length
    if added == 0 and zlib.crc32(plain) == crc:
        return plain, None
    if added < 0:
        return None, "the log holds %d of its %d bytes: characters or lines were lost" % (len(plain), length)
    if added == 0:
        return None, "its checksum does not match: the log changed characters of it"
    width = max((len(piece) for piece in pieces), default=0)
    breaks = [index for index, piece in enumerate(pieces[:-1]) if len(piece) == width]
    if len(breaks) < added:
        return None, ("the log holds %d bytes more than its %d, and not as lines broken at the log's width: "
                      "characters were added" % (added, length))
    choices = 1
    for taken in range(added):
        choices = choices * (len(breaks) - taken) // (taken + 1)
    if choices > JOIN_CHOICES:
        return None, "the log broke its lines at %d characters too often to tell them apart" % width
    for joins in itertools.combinations(breaks, added):
        text = _text_of(pieces, set(joins))
        if zlib.crc32(text) == crc:
            return text, None
    return None, ("its checksum does not match with the lines the log broke at %d characters joined: "
                  "the log changed characters of it" % width)


def read_log(data):
    """Every capture of a log (bytes), in order, each with its text or why
    it was refused."""
    lines = log_lines(data)
    found = []
    begin, current, pieces = None, None, []
    index = 0
    while index < len(lines):
        frame = _frame_at(lines, index)
        if frame is None:
            if current is not None:
                pieces.append(lines[index])
            index += 1
            continue
        if frame.kind == b"begin":
            if current is not None:
                current.why = _cut_short(pieces, begin, "a new capture begins before its end line")
            begin, current, pieces = frame, Found(index + 1, frame.serial, frame.product), []
            found.append(current)
        elif current is None:
            lone = Found(index + 1, frame.serial, frame.product)
            lone.why = "only its end line is in the log: the log begins after its begin line"
            found.append(lone)
        else:
            if not frame.same_capture(begin):
                current.why = "its end line names another capture than its begin line"
            else:
                current.text, current.why = unwrap(pieces, begin.length, begin.crc)
            begin, current, pieces = None, None, []
        index += frame.lines_taken
    if current is not None:
        current.why = _cut_short(pieces, begin, "the log ends before its end line")
    return found


def _cut_short(pieces, begin, where):
    return "cut short: %s (%d bytes of its %d are in the log)" % (where, len(_text_of(pieces, ())), begin.length)


def check(found, capture_host, tolvek_host):
    """Reads a whole capture as tools/rehearse will and names it by the
    capture's own rule: sets found.name, or found.why."""
    with tempfile.TemporaryDirectory(prefix="tolvek-capture-log-") as scratch:
        path = os.path.join(scratch, "extracted.scn")
        with open(path, "wb") as handle:
            handle.write(found.text)
        try:
            inputs.host_status(tolvek_host, path)
        except inputs.InputError as error:
            found.why = "it does not load: %s" % error
            return
        # capture-host writes a capture without a file name beside itself,
        # that is in its current folder: the only file there is then named
        # as RaidCapture.efi names one on this machine.
        named = os.path.join(scratch, "named")
        os.mkdir(named)
        try:
            done = subprocess.run([capture_host, "--scenario", path], cwd=named, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=inputs.HOST_TIMEOUT)
        except (OSError, subprocess.TimeoutExpired) as error:
            found.why = "cannot run %s: %s" % (capture_host, error)
            return
        names = os.listdir(named)
        if len(names) != 1:
            found.why = "%s gave it no name: %s" % (os.path.basename(capture_host),
                                                     done.stdout.decode("latin-1").strip())
            return
        found.name = names[0]


def _holds(path, text):
    with open(path, "rb") as handle:
        return handle.read() == text


def place(found, out, taken):
    """Writes found.text into the folder out under found.name, or the first
    of NAME-2.scn, NAME-3.scn ... that holds no other text, neither in the
    folder nor in taken (name -> text, what this run placed already); sets
    found.path and found.kept (that name held the same text already)."""
    stem = found.name[:-len(".scn")] if found.name.endswith(".scn") else found.name
    for number in itertools.count(1):
        name = found.name if number == 1 else "%s-%d.scn" % (stem, number)
        path = os.path.join(out, name)
        if name in taken:
            if taken[name] != found.text:
                continue
        elif os.path.lexists(path) and not (os.path.isfile(path) and _holds(path, found.text)):
            continue
        taken[name] = found.text
        found.path, found.kept = path, os.path.exists(path)
        if not found.kept:
            _write_whole(out, path, found.text)
        return


def _write_whole(out, path, text):
    os.makedirs(out, exist_ok=True)
    descriptor, temporary = tempfile.mkstemp(dir=out, prefix=".capture-", suffix=".partial")
    try:
        with os.fdopen(descriptor, "wb") as handle:
            handle.write(text)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.remove(temporary)
        raise
