"""What a rehearsal reports: one row per machine, the same as JSON, and the
transcripts kept in a folder.

    report.table(rehearsals, seconds) -> text (a header, the rows, a summary)
    report.as_json(rehearsals) -> list of objects
    report.keep(rehearsals, folder)   # NAME.txt, NAME.restart.txt, NAME.scn
    report.ok(rehearsal)

A rehearsal is a machine (inputs.Machine) and its boots (boot.Boot, one or
two). Times sit in a column of their own and in
the summary's last field, so everything else of the table is the same from
one run to the next.
"""

import json
import os
import re

WAITS = "waits for a key after: "
VOLUME_LIST = "--VOLUME INFORMATION--"
DISK_LIST = "--DISK INFORMATION--"
NAME_FIELD = "Name:"
# Characters of a machine's name that go into a file name unchanged; the
# name is a serial number read from the machine, so nothing else may steer
# where a file is written.
FILE_NAME_CHARACTERS = re.compile(r"[^A-Za-z0-9._-]")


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
    if boot.waited:
        return "waits"
    return "0x%X" % boot.status


def ok(rehearsal):
    """Every boot's script ended with 0x0, none waited, and a restart
    changed nothing."""
    boots = rehearsal.boots
    return (all(b.error is None and not b.waited and b.status == 0 for b in boots)
            and not any(b.changed for b in boots[1:]))


def _boot_result(boot):
    if boot.error is not None:
        return "not rehearsed: " + boot.error.splitlines()[0]
    if boot.waited:
        return WAITS + (boot.last_line or "(nothing shown)")
    return boot.last_line or "(nothing shown)"


def result_text(rehearsal):
    first = rehearsal.boots[0]
    text = _boot_result(first)
    for again in rehearsal.boots[1:]:
        if again.error is not None or again.waited:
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
    if any(b.waited for b in boots):
        return "waited"
    return "ended 0x0" if ok(rehearsal) else "failed"


SUMMARY_KINDS = ("ended 0x0", "failed", "waited", "not rehearsed")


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
            "waited": boot.waited, "last_line": boot.last_line,
            "transcript": boot.transcript.decode("latin-1"),
            "before_report": _report_json(boot.before), "after_report": _report_json(boot.after),
            "seconds": round(boot.seconds, 1), "error": boot.error}


def as_json(rehearsals):
    out = []
    for rehearsal in rehearsals:
        entry = {"machine": rehearsal.machine.name, "file": rehearsal.machine.path}
        entry.update(_boot_json(rehearsal.boots[0]))
        entry["result"] = result_text(rehearsal)
        entry["ok"] = ok(rehearsal)
        again = rehearsal.boots[1:]
        entry["restart"] = dict(_boot_json(again[0]), changed=again[0].changed) if again else None
        out.append(entry)
    return out


def json_text(rehearsals):
    return json.dumps(as_json(rehearsals), indent=1) + "\n"


def file_names(rehearsals):
    """A file name for each machine: its name with every character that
    could reach outside the folder replaced, made unique."""
    names = []
    for rehearsal in rehearsals:
        name = rehearsal.machine.name
        if name.lower().endswith(".scn"):
            name = name[:-len(".scn")]
        base = FILE_NAME_CHARACTERS.sub("_", name).lstrip(".") or "machine"
        name, count = base, 1
        while name.lower() in (n.lower() for n in names):
            count += 1
            name = "%s-%d" % (base, count)
        names.append(name)
    return names


def keep(rehearsals, folder):
    """Writes each machine's transcripts (NAME.txt, and NAME.restart.txt
    for the second boot) and the driver's committed state after its last
    boot (NAME.scn) into folder."""
    os.makedirs(folder, exist_ok=True)
    for rehearsal, name in zip(rehearsals, file_names(rehearsals)):
        for boot, suffix in zip(rehearsal.boots, (".txt", ".restart.txt")):
            with open(os.path.join(folder, name + suffix), "wb") as handle:
                handle.write(boot.transcript)
        state = rehearsal.boots[-1].state
        if state is not None:
            with open(os.path.join(folder, name + ".scn"), "wb") as handle:
                handle.write(state)
