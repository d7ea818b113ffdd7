"""Runs TolvekSata.efi for real: a UEFI Shell on real firmware in QEMU, with
the simulated RAID driver loaded.

    uefi-run [--firmware ovmf|u-boot] [--arch x64|aa64] [--scenario FILE] [--keys KEYS]
             [--image NAME] [--copy-out ESPFILE=FILE] [--image-dir DIR] [--esp PATH]
             [--timeout S] [--attrs] [--] ARG...
    uefi-run --batch FILE.json [--firmware F] [--arch A] [--image-dir DIR] [--esp PATH]
             [--timeout S] [--attrs]

--firmware ovmf (the default) boots EDK II's firmware with its own shell:
OVMF on x64, AAVMF on aa64. --firmware u-boot boots U-Boot's UEFI, which
runs the shell taken out of that EDK II firmware (see tools/tolvekboot/README.md).
--arch aa64 takes the images from build/uefi-aa64.

ARGs are the tool's command line without the program name; each reaches the
tool unchanged (blanks, '#', '^', '%', '"', '|' are quoted for the shell), or
the run is refused when the shell cannot pass it ("-?", a line break, a NUL). KEYS are
typed in order: each character a key, {esc} {enter} {up} {down} the special
keys. Without --scenario the driver uses its built-in default scenario, or,
with --esp PATH of an earlier run, what that run committed.

Standard output carries the tool's own output (CR LF kept, not the shell's);
the exit code is the low byte of %lasterror%, 125 for a harness error
(timeout, boot failure, missing image, an argument the shell cannot pass),
with the reason on standard error.

--batch runs many cases in one boot. FILE.json holds a list of
{"name": ..., "args": [...], "keys": "...", "scenario": "FILE"} (scenario
paths are relative to the JSON file; without one, scenarios/default.scn; or
"scenario_text": "..." inline; every field a string but "args", a list of
strings; a file of another shape is refused before the boot, exit 125 with
the reason); standard output gets
{"elapsed": s, "error": ..., "cases": [{"name", "output", "status", "error"}]}
with each output as a string of its bytes (latin-1). Exit 0 when every case
ran, 125 otherwise.

--image NAME starts another image of the release in place of the tool:
RaidCapture.efi, the capture application (its ARGs as the tool's; the ESP
stands for the machine's volume, so a file name without a folder lands in
its root). --copy-out ESPFILE=FILE copies a file the run left on the ESP
(such as the capture, capture.scn or \\machine-07.scn) to FILE on the host
once QEMU has ended; when there is no such file, the reason goes to
standard error and the exit code is 125 unless the image itself failed.
Neither goes with --batch.

--image-dir DIR takes the images from DIR (default build/uefi-ARCH). --esp
PATH keeps the ESP image at PATH and boots it again when it exists.
--attrs marks attribute changes as {XX}, like tolvek-host --attrs.
"""

import argparse
import json
import os
import sys
import tempfile

from tolvekboot import batch, cli
from tolvekboot.esp import read_esp_file
from tolvekboot.firmwares import firmware

HARNESS_ERROR = batch.HARNESS_ERROR
HarnessError = batch.HarnessError
VALUE_OPTIONS = ("--arch", "--firmware", "--scenario", "--keys", "--image-dir", "--esp", "--timeout", "--batch",
                 "--image", "--copy-out")
SINGLE_RUN_OPTIONS = ("--image", "--copy-out")
DEFAULTS = {"--arch": "x64", "--firmware": "ovmf", "--keys": ""}


def parser():
    """Every option by its name; a value option left out is not in the
    options at all (but those of DEFAULTS)."""
    parse = cli.Parser("uefi-run")
    for name in VALUE_OPTIONS:
        parse.add_argument(name, dest=name, default=DEFAULTS.get(name, argparse.SUPPRESS))
    parse.add_argument("--attrs", dest="--attrs", action="store_true")
    return parse


def fail(message):
    sys.stderr.write("uefi-run: %s\n" % message)
    return HARNESS_ERROR


def parse(argv):
    try:
        parsed, args = cli.leading_options(parser(), argv)
    except cli.UnknownOption as error:
        raise HarnessError("unknown option %s (see uefi-run --help)" % error.option)
    except cli.Refusal as error:
        raise HarnessError(str(error))
    options = vars(parsed)
    try:
        options["platform"] = firmware(options["--firmware"], options["--arch"])
    except ValueError as error:
        raise batch.HarnessError(str(error))
    if "--timeout" in options:
        options["--timeout"] = float(options["--timeout"])
    if "--batch" in options and any(name in options for name in SINGLE_RUN_OPTIONS):
        raise batch.HarnessError("--image and --copy-out are for a single run, not --batch")
    if "--copy-out" in options:
        esp_file, equals, host_file = options["--copy-out"].partition("=")
        if not equals or not esp_file.strip("\\/") or not host_file:
            raise batch.HarnessError("--copy-out needs ESPFILE=FILE, not %r" % options["--copy-out"])
        # A name as the shell writes it (\ between folders), from the ESP's root.
        options["--copy-out"] = (esp_file.replace("\\", "/").strip("/"), host_file)
    return options, args


def read_file(path):
    with open(path, "rb") as handle:
        return handle.read()


# What a case of a batch file may hold, and the JSON type of each.
CASE_FIELDS = {"name": str, "args": list, "keys": str, "scenario": str, "scenario_text": str}


def json_type(value):
    for kind, name in ((bool, "true/false"), (str, "string"), (list, "list"), (dict, "object"),
                       (int, "number"), (float, "number")):
        if isinstance(value, kind):
            return name
    return "null"


def check_batch_shape(entries, path):
    """HarnessError naming the first thing of the batch file that is not a
    list of cases, each an object of the fields above, "args" a list of
    strings, at most one of "scenario" and "scenario_text"."""
    if not isinstance(entries, list):
        raise HarnessError("%s: a list of cases is needed, not a JSON %s" % (path, json_type(entries)))
    for index, entry in enumerate(entries):
        where = "%s: case %d" % (path, index)
        if not isinstance(entry, dict):
            raise HarnessError("%s: an object is needed, not a JSON %s" % (where, json_type(entry)))
        for field, value in entry.items():
            if field not in CASE_FIELDS:
                raise HarnessError("%s: unknown field \"%s\" (known: %s)" % (where, field, ", ".join(CASE_FIELDS)))
            if not isinstance(value, CASE_FIELDS[field]):
                raise HarnessError("%s: \"%s\" must be a %s, not a JSON %s" % (
                    where, field, json_type(CASE_FIELDS[field]()), json_type(value)))
        for position, arg in enumerate(entry.get("args", [])):
            if not isinstance(arg, str):
                raise HarnessError("%s: argument %d of \"args\" must be a string, not a JSON %s" % (
                    where, position + 1, json_type(arg)))
        if "scenario" in entry and "scenario_text" in entry:
            raise HarnessError("%s: give \"scenario\" or \"scenario_text\", not both" % where)
        try:
            entry.get("scenario_text", "").encode("latin-1")
        except UnicodeEncodeError:
            raise HarnessError("%s: \"scenario_text\" holds a character outside latin-1" % where)


def load_batch(path):
    with open(path, "r", encoding="utf-8") as handle:
        try:
            entries = json.load(handle)
        except ValueError as error:
            raise HarnessError("%s: not a JSON file: %s" % (path, error))
    check_batch_shape(entries, path)
    base = os.path.dirname(os.path.abspath(path))
    cases = []
    for index, entry in enumerate(entries):
        scenario = None
        if "scenario_text" in entry:
            scenario = entry["scenario_text"].encode("latin-1")
        elif entry.get("scenario"):
            scenario = read_file(os.path.join(base, entry["scenario"]))
        cases.append(batch.Case(entry.get("name", "case%d" % index), entry.get("args", []),
                                     keys=entry.get("keys", ""), scenario=scenario))
    return cases


def run_batch(options):
    cases = load_batch(options["--batch"])
    result = batch.run_batch(cases, image_dir=options.get("--image-dir"), esp=options.get("--esp"),
                                  reuse_esp=True, timeout=options.get("--timeout"),
                                  attrs=options["--attrs"], platform=options["platform"])
    report = {"elapsed": round(result.elapsed, 2), "error": result.error,
              "cases": [{"name": case.name, "output": case.output.decode("latin-1"),
                         "status": case.status, "error": case.error} for case in result.cases]}
    json.dump(report, sys.stdout, indent=1)
    sys.stdout.write("\n")
    if result.error is not None or any(case.error for case in result.cases):
        return fail(result.error or "some cases did not run (see their \"error\")")
    return 0


def main(argv):
    if argv[:1] in (["--help"], ["-h"]):
        sys.stdout.write(__doc__)
        return 0
    try:
        options, args = parse(argv)
        if "--batch" in options:
            return run_batch(options)
        scenario = read_file(options["--scenario"]) if "--scenario" in options else None
        with tempfile.TemporaryDirectory(prefix="uefi-run-") as scratch:
            # A file is copied out of the ESP after the run: without --esp,
            # the run's ESP is kept in scratch until then.
            esp = options.get("--esp") or (os.path.join(scratch, "esp.img") if "--copy-out" in options else None)
            output, status, error = batch.run_single(
                args, keys=options["--keys"], scenario=scenario, image_dir=options.get("--image-dir"),
                esp=esp, timeout=options.get("--timeout"), attrs=options["--attrs"],
                platform=options["platform"], image=options.get("--image", batch.TOOL_IMAGE))
            sys.stdout.buffer.write(output)
            sys.stdout.flush()
            if error is not None:
                return fail(error)
            if "--copy-out" in options:
                return copy_out(esp, options["--copy-out"], status)
    except (batch.HarnessError, ValueError, OSError) as error:
        return fail(error)
    return status


def copy_out(esp, files, status):
    esp_file, host_file = files
    data = read_esp_file(esp, esp_file)
    if data is None:
        message = "the run left no \\%s on the ESP" % esp_file.replace("/", "\\")
        sys.stderr.write("uefi-run: %s\n" % message)
        return status if status else HARNESS_ERROR
    with open(host_file, "wb") as handle:
        handle.write(data)
    return status
