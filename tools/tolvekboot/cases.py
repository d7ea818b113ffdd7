"""Runs the behaviour cases (tests/cases/*.case) in firmware, many cases per
boot, and compares each case's whole output, byte for byte, and its exit
status with the same expectation the host runner checks.

    python3 -m tolvekboot.cases --case-dump PATH [--image-dir DIR] [--shard I/N]
                                [--batch-size N] [--cases-dir DIR] [--scenarios-dir DIR]
                                [--firmware ovmf|u-boot] [--arch x64|aa64]
                                [--pick all|representative] [FILE.case...]

--firmware and --arch choose the firmware (default OVMF on x64; the images
then come from build/uefi-ARCH unless --image-dir says otherwise).

PATH is the case-dump program of the host build: it reads the case files
with the host runner's own reader. Cases marked "firmware: no" are left out;
the driver call counts of a case are only checked on the host. --shard I/N
runs every N-th case starting at the I-th (0-based), so N runners can boot
in parallel. --pick representative runs only the representative batch
(representative() says which; make check runs it on every firmware but
OVMF x64, which runs them all). Exit 0 when every case passed, 1 when one failed, 77 when the
UEFI images are not built.
"""

import glob
import json
import os
import subprocess
import sys
import time

from tolvekboot import batch, cli, paths, screen
from tolvekboot.firmwares import firmware

SKIPPED = 77
# Cases per boot. A boot costs about 6 s and a case 0.1 to 0.3 s more (20
# cases: 8.4 s); 200 cases a boot ran reliably, so 100 leaves room.
BATCH_SIZE = 100


def visible(data):
    """The bytes with line ends and control bytes shown, one line per LF."""
    out = []
    for byte in data:
        if byte == 0x0D:
            out.append("\\r")
        elif byte == 0x0A:
            out.append("\\n\n")
        elif byte < 0x20 or byte >= 0x7F or byte == 0x5C:
            out.append("\\x%02X" % byte)
        else:
            out.append(chr(byte))
    return "".join(out)


def first_difference(expected, actual):
    """Where two outputs part, as the host runner names it."""
    at = screen.first_difference(expected, actual)
    line = expected.count(b"\n", 0, at) + 1
    column = at - (expected.rfind(b"\n", 0, at) + 1) + 1

    def byte_at(data):
        return "the end" if at >= len(data) else "0x%02X" % data[at]

    return "first difference at byte %d (line %d, column %d): expected %s, got %s" % (
        at, line, column, byte_at(expected), byte_at(actual))


def check(case, outcome):
    """The failure text of one case, or None when it passed."""
    if outcome.error is not None:
        return outcome.error
    problems = []
    expected = case["output"].encode("latin-1")
    if outcome.output != expected:
        problems.append("the output differs; %s\n--- expected\n%s\n--- actual\n%s\n--- end" % (
            first_difference(expected, outcome.output), visible(expected), visible(outcome.output)))
    if outcome.status != case["status"]:
        problems.append("exit status %s, expected %d" % (outcome.status, case["status"]))
    return "\n".join(problems) or None


# Of the cases that neither type keys nor mark attributes, a firmware other
# than OVMF x64 runs the first of each case file and every REST_STRIDE-th
# after it.
REST_STRIDE = 4


def representative(cases):
    """The representative batch of cases (in their order): every case that
    types keys or marks attributes, since the terminal's keys and escapes
    are what differs between firmwares, and of the others the first of each
    case file and every REST_STRIDE-th after it, so every file (a command or
    a rule) is there. Such a case runs the same firmware services as its
    neighbours in the file: the whole set on OVMF x64 covers them."""
    picked = []
    seen = {}
    for case in cases:
        position = seen.get(case["file"], 0)
        seen[case["file"]] = position + 1
        if case["keys"] or case["attrs"] or position % REST_STRIDE == 0:
            picked.append(case)
    return picked


def load_cases(case_dump, scenarios_dir, files):
    done = subprocess.run([case_dump, scenarios_dir] + files, stdout=subprocess.PIPE)
    return json.loads(done.stdout.decode("ascii"))


def where(case):
    return "%s:%s: case %s" % (case["file"], case.get("line", 1), case.get("name", "(file)"))


def run_cases(cases, image_dir, batch_size, platform=None):
    """Runs the cases in boots of batch_size, the cases that mark attribute
    changes in boots of their own; returns the failures as (case, text), the
    elapsed time of each boot and why a boot that hung was made again."""
    failures = []
    boots = []
    hung = []
    runnable = []
    for case in cases:
        try:
            batch.tool_command_line(case["args"])
            runnable.append(case)
        except batch.HarnessError as error:
            failures.append((case, "%s; mark the case \"firmware: no\"" % error))
    for attrs in (False, True):
        group = [case for case in runnable if case["attrs"] == attrs]
        for start in range(0, len(group), batch_size):
            chunk = group[start:start + batch_size]
            runs = [batch.Case(c["name"], c["args"], keys=c["keys"], scenario=c["scenario"].encode("latin-1"))
                    for c in chunk]
            result = batch.run_batch(runs, image_dir=image_dir, attrs=attrs, platform=platform)
            boots.append(result.elapsed)
            hung += result.boot_failures
            for case, outcome in zip(chunk, result.cases):
                problem = check(case, outcome)
                if problem is not None:
                    failures.append((case, problem))
    return failures, boots, hung


def parse_shard(text):
    index, _, count = text.partition("/")
    index, count = int(index), int(count)
    if not 0 <= index < count:
        raise ValueError("--shard I/N needs 0 <= I < N")
    return index, count


def parser():
    parse = cli.Parser("uefi_cases")
    parse.add_argument("--case-dump")
    parse.add_argument("--image-dir")
    parse.add_argument("--shard", default="0/1")
    parse.add_argument("--batch-size", default=str(BATCH_SIZE))
    parse.add_argument("--firmware", default="ovmf")
    parse.add_argument("--arch", default="x64")
    parse.add_argument("--pick", default="all")
    parse.add_argument("--cases-dir", default=os.path.join(paths.REPO, "tests", "cases"))
    parse.add_argument("--scenarios-dir", default=os.path.join(paths.REPO, "scenarios"))
    parse.add_argument("files", nargs="*")
    return parse


def main(argv):
    try:
        options = parser().parse_intermixed_args(argv)
    except cli.Refusal:
        sys.stderr.write(__doc__)
        return 2
    if options.case_dump is None:
        sys.stderr.write("uefi_cases: --case-dump PATH is required\n")
        return 2
    shard, shards = parse_shard(options.shard)
    if options.pick not in ("all", "representative"):
        sys.stderr.write("uefi_cases: --pick all or --pick representative\n")
        return 2
    platform = firmware(options.firmware, options.arch)
    image_dir = options.image_dir or paths.image_dir(platform.arch)
    try:
        batch.image_files(image_dir)
    except batch.HarnessError as error:
        print("uefi_cases: skipped: %s" % error)
        return SKIPPED
    files = options.files or sorted(glob.glob(os.path.join(options.cases_dir, "*.case")))
    entries = load_cases(options.case_dump, options.scenarios_dir, files) if files else []
    broken = [(entry, entry["error"]) for entry in entries if "error" in entry]
    cases = [entry for entry in entries if "error" not in entry and entry["firmware"]]
    if options.pick == "representative":
        cases = representative(cases)
    # A broken case file is reported by the first shard alone.
    broken = broken if shard == 0 else []
    cases = [entry for index, entry in enumerate(cases) if index % shards == shard]

    started = time.monotonic()
    failures, boots, hung = run_cases(cases, image_dir, int(options.batch_size), platform)
    failures = broken + failures
    for case, problem in failures:
        print("FAILED %s\n%s\n" % (where(case), problem))
    for reason in hung:
        print("uefi_cases: a boot hung and was made again: %s" % reason)
    per_boot = ", ".join("%.1f s" % b for b in boots)
    print("uefi_cases: %s %s, shard %d/%d: %d cases, %d failed, %d boots (%s), %.1f s in all" % (
        platform.name, platform.arch, shard, shards, len(cases) + len(broken), len(failures), len(boots), per_boot or "none",
        time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
