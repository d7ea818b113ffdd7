"""What a rehearsal reports: one row per machine, the same as JSON, and the
transcripts kept in a folder.

    report.table(rehearsals, seconds) -> text (a header, the rows, a summary)
    report.as_json(rehearsals) -> list of objects
    report.keep(rehearsals, folder)   # NAME.txt, NAME.restart.txt, NAME.scn
    report.kept_files(rehearsals)     # those names, per machine
    report.ok(rehearsal)

A rehearsal is a machine (inputs.Machine) and its boots (boot.Boot, one or
two). Times sit in a column of their own and in
the summary's last field, so everything else of the table is the same from
one run to the next.
"""

import json
import os
import re

from tolvekboot import session
from tolvekboot.rehearsal.boot import QUESTION, RESET, SILENCE

WAITS = "waits for a key after: "
SILENT = "silent for %.0f s after: " % session.STALL_SECONDS
RESET_AFTER = "the script reset the machine before its exit /b, after: "
# The status cell of a boot that stopped before its script ended.
STOPPED_STATUS = {QUESTION: "waits", SILENCE: "silent", RESET: "reset"}
STOPPED_RESULT = {QUESTION: WAITS, SILENCE: SILENT, RESET: RESET_AFTER}
STOPPED_KIND = {QUESTION: "waited", SILENCE: "silent", RESET: "reset"}
VOLUME_LIST = "--VOLUME INFORMATION--"
DISK_LIST = "--DISK INFORMATION--"
NAME_FIELD = "Name:"
# Characters of a machine's name that go into a file name unchanged; the
# name is a serial number read from the machine, so nothing else may steer
# where a file is written. Not "." either, so a name holds none of the
# suffixes below ("X.restart" would be another's restart transcript), and
# not "~", which only the suffix of a name made unique holds.
FILE_NAME_CHARACTERS = re.compile(r"[^A-Za-z0-9_-]")
UNIQUE_SUFFIX = "~%d"
TRANSCRIPT, RESTART_TRANSCRIPT, STATE = ".txt", ".restart.txt", ".scn"


class Rehearsal:
    def __init__(self, machine, boots):
        self.machine = machine
        self.boots = boots


def volumes(st):
    """The volume names of a /ST report (status, bytes), in order; None
    when the tool could not read the controller."""
    status, report = st
    if status != 0:
        return None
    names = []
    listing = False
    for line in report.decode("latin-1").split("\r\n"):
        if line.startswith(VOLUME_LIST):
            listing = True
        elif line.startswith(DISK_LIST):
            listing = False
        elif listing and line.startswith(NAME_FIELD):
            names.append(line[len(NAME_FIELD):].strip())
    return names


def volume_text(st):
    if st is None:
        return "?"
    names = volumes(st)
    if names is None:
        return "-"
    return ", ".join(names) if names else "none"


def status_text(boot):
    if boot.error is not None:
        return "error"
    if boot.stopped is not None:
        return STOPPED_STATUS[boot.stopped]
    return "0x%X" % boot.status


def ok(rehearsal):
    """Every boot's script ended with 0x0, none waited, and a restart
    changed nothing."""
    boots = rehearsal.boots
    return (all(b.error is None and b.stopped is None and b.status == 0 for b in boots)
            and not any(b.changed for b in boots[1:]))


def _boot_result(boot):
    if boot.error is not None:
        return "not rehearsed: " + boot.error.splitlines()[0]
    if boot.stopped is not None:
        return STOPPED_RESULT[boot.stopped] + (boot.last_line or "(nothing shown)")
    return boot.last_line or "(nothing shown)"


def result_text(rehearsal):
    first = rehearsal.boots[0]
    text = _boot_result(first)
    for again in rehearsal.boots[1:]:
        if again.error is not None or again.stopped is not None:
            text += "; on restart: " + _boot_result(again)
        elif again.changed:
            text += "; on restart it changed the controller again: " + again.last_line
        elif again.status != first.status:
            text += "; on restart: %s (0x%X)" % (again.last_line, again.status)
    return text


def _kind(rehearsal):
    boots = rehearsal.boots
    if any(b.error is not None for b in boots):
        return "not rehearsed"
    for boot in boots:
        if boot.stopped is not None:
            return STOPPED_KIND[boot.stopped]
    return "ended 0x0" if ok(rehearsal) else "failed"


SUMMARY_KINDS = ("ended 0x0", "failed", "waited", "silent", "reset", "not rehearsed")


def row(rehearsal):
    boots = rehearsal.boots
    shown = [volume_text(boots[0].before)] + [volume_text(b.after) for b in boots]
    return [rehearsal.machine.name, " ".join(status_text(b) for b in boots), " -> ".join(shown),
            "%5.1f s" % sum(b.seconds for b in boots), result_text(rehearsal)]


HEADER = ["MACHINE", "STATUS", "VOLUMES", "TIME", "RESULT"]
# A cell holds texts from the machine (its serial number, what its screen
# showed): a control character in one must not steer the user's terminal.
CONTROL = re.compile(r"[\x00-\x1f\x7f-\x9f]")


def table(rehearsals, seconds):
    rows = [HEADER] + [[CONTROL.sub("?", cell) for cell in row(r)] for r in rehearsals]
    widths = [max(len(r[column]) for r in rows) for column in range(len(HEADER) - 1)]
    lines = ["  ".join(cell.ljust(width) for cell, width in zip(r, widths)) + "  " + r[-1] for r in rows]
    kinds = [_kind(r) for r in rehearsals]
    counts = ", ".join("%d %s" % (kinds.count(k), k) for k in SUMMARY_KINDS if k in kinds)
    boots = sum(len(r.boots) for r in rehearsals)
    lines.append("%d machine%s, %d boot%s: %s; %.1f s" % (
        len(rehearsals), "" if len(rehearsals) == 1 else "s", boots, "" if boots == 1 else "s", counts, seconds))
    return "\n".join(lines) + "\n"


def _st_json(st):
    return None if st is None else volumes(st)


def _report_json(st):
    return None if st is None else st[1].decode("latin-1")


def _boot_json(boot):
    return {"status": None if boot.status is None else "0x%X" % boot.status,
            "before": _st_json(boot.before), "after": _st_json(boot.after),
            "waited": boot.waited, "stopped": boot.stopped, "last_line": boot.last_line,
            "transcript": boot.transcript.decode("latin-1"),
            "before_report": _report_json(boot.before), "after_report": _report_json(boot.after),
            "seconds": round(boot.seconds, 1), "error": boot.error}


def as_json(rehearsals, folder=None):
    """With folder (--out), each entry's "kept" names the files kept of its
    machine there (kept_files()); else it is null."""
    out = []
    kept = kept_files(rehearsals, folder) if folder is not None else [None] * len(rehearsals)
    for rehearsal, files in zip(rehearsals, kept):
        entry = {"machine": rehearsal.machine.name, "file": rehearsal.machine.path, "kept": files}
        entry.update(_boot_json(rehearsal.boots[0]))
        entry["result"] = result_text(rehearsal)
        entry["ok"] = ok(rehearsal)
        again = rehearsal.boots[1:]
        entry["restart"] = dict(_boot_json(again[0]), changed=again[0].changed) if again else None
        out.append(entry)
    return out


def json_text(rehearsals, folder=None):
    return json.dumps(as_json(rehearsals, folder), indent=1) + "\n"


def file_names(rehearsals):
    """A file name for each machine: its row's name with every character
    that could reach outside the folder, read as an option ("-" first) or
    pass for a suffix replaced, made unique (without regard to case) by
    "~2", "~3"... which no name holds of its own."""
    names = []
    for rehearsal in rehearsals:
        name = rehearsal.machine.name
        if name.lower().endswith(STATE):
            name = name[:-len(STATE)]
        base = FILE_NAME_CHARACTERS.sub("_", name) or "machine"
        if base.startswith("-"):
            base = "_" + base[1:]
        name, count = base, 1
        while name.lower() in (n.lower() for n in names):
            count += 1
            name = base + UNIQUE_SUFFIX % count
        names.append(name)
    return names


def kept_files(rehearsals, folder=""):
    """Per machine, the files keep() writes into folder:
    {"transcript", "restart" (None without a second boot), "state" (None
    when the boot left none)}."""
    kept = []
    for rehearsal, name in zip(rehearsals, file_names(rehearsals)):
        boots = rehearsal.boots
        kept.append({"transcript": os.path.join(folder, name + TRANSCRIPT),
                     "restart": os.path.join(folder, name + RESTART_TRANSCRIPT) if len(boots) > 1 else None,
                     "state": os.path.join(folder, name + STATE) if boots[-1].state is not None else None})
    return kept


def keep(rehearsals, folder):
    """Writes each machine's transcripts (NAME.txt, and NAME.restart.txt
    for the second boot) and the driver's committed state after its last
    boot (NAME.scn) into folder (inputs.make_out() checks it first)."""
    os.makedirs(folder, exist_ok=True)
    for rehearsal, files in zip(rehearsals, kept_files(rehearsals, folder)):
        writes = [(files["transcript"], rehearsal.boots[0].transcript), (files["state"], rehearsal.boots[-1].state)]
        if files["restart"] is not None:
            writes.append((files["restart"], rehearsal.boots[1].transcript))
        for path, data in writes:
            if path is not None:
                with open(path, "wb") as handle:
                    handle.write(data)
