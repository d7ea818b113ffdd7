"""Runs TolvekSata.efi in firmware against the simulated controller: one
command line, or a batch of cases in one boot, each from its own scenario.

Python API
----------
    from tolvekboot import batch
    cases = [batch.Case("info", ["/I"], scenario=b"..."),
             batch.Case("create", ["/C:Vol1", "/L:1"], keys="y")]
    result = batch.run_batch(cases, image_dir="build/uefi-x64",
                             platform=firmwares.firmware("u-boot", "x64"))  # default: OVMF x64
    result.error                # None, or why the boot failed
    result.cases[i].output      # bytes the tool printed, CR LF kept
    result.cases[i].status      # low byte of %lasterror%, None when it never ended
    result.cases[i].error       # None, or why this case could not run
    result.elapsed

One ESP holds the images and every case's scenario (\\cases\\cNNN.scn). For
each case the boot runs "SimCtl.efi load \\cases\\cNNN.scn", which makes that
scenario the driver's (loading RaidSim.efi when it is not loaded yet), then
the tool. A case whose scenario could not be loaded is reported as such and
its tool run is not counted. With esp= the ESP image is kept at that path; a
later run with reuse_esp=True boots it again and sees what was committed.
"""

import os

from tolvekboot import boot, paths
from tolvekboot.firmwares import firmware
from tolvekboot.script import Command, serial_keys, shell_quote

DEFAULT_SCENARIO = paths.DEFAULT_SCENARIO
# The tool's man page goes beside it, so the shell's help finds it as on a
# user's machine.
IMAGES = ("TolvekSata.efi", "TolvekSata.man", "RaidSim.efi", "SimCtl.efi")
# The images of the release a single run may start: the tool, or the
# capture application beside it.
TOOL_IMAGE = "TolvekSata.efi"
RELEASE_IMAGES = (TOOL_IMAGE, "RaidCapture.efi")
SCENARIO_PATH = "raidsim/scenario.scn"   # where the driver keeps its scenario
HARNESS_ERROR = boot.HARNESS_ERROR

# A boot takes about 6 s; a case a fraction of a second, more with keys: the
# hard timeout of a boot leaves twenty times that.
BOOT_SECONDS = 60.0
CASE_SECONDS = 5.0
KEY_SECONDS = 2.0


class HarnessError(Exception):
    """A run that cannot be made as asked: the reason is the message."""


class Case:
    def __init__(self, name, args, keys="", scenario=None):
        self.name = name
        self.args = list(args)
        self.keys = keys
        self.scenario = scenario   # bytes; None: scenarios/default.scn


class CaseResult:
    def __init__(self, name):
        self.name = name
        self.output = b""
        self.status = None
        self.error = None


class BatchResult:
    def __init__(self):
        self.cases = []
        self.error = None
        self.elapsed = 0.0
        self.boot_failures = []   # boots that hung before the script and were made again


def quote_argument(arg, position=1):
    """One argument as the shell must see it to hand it over unchanged;
    HarnessError for what the shell cannot pass at all."""
    for char in arg:
        code = ord(char)
        # The script is one line per command: a line break or a NUL would
        # end it; every other UCS-2 character reaches the image, control
        # characters too.
        if char in "\0\r\n" or code > 0xFFFF or 0xD800 <= code <= 0xDFFF:
            raise HarnessError("argument %d: %r holds a character the shell cannot pass "
                               "(a line break, a NUL, or one outside UCS-2)" % (position, arg))
    if arg == "-?":
        raise HarnessError("argument %d: the UEFI Shell takes \"-?\" itself (it runs its "
                           "help), so it cannot reach the tool" % position)
    quoted = shell_quote(arg)
    if "|" in arg and not quoted.startswith('"'):
        # A bare '|' pipes into a second command; inside quotes it is text.
        quoted = '"' + quoted + '"'
    return quoted


def tool_command_line(args, image=TOOL_IMAGE):
    quoted = [quote_argument(arg, index + 1) for index, arg in enumerate(args)]
    return " ".join(["FS0:\\" + image] + quoted)


def image_files(image_dir=None, arch="x64", image=TOOL_IMAGE):
    """The ESP files every run needs, and the image that runs when it is
    another one: ESP path -> host path."""
    if image not in RELEASE_IMAGES:
        raise HarnessError("%s is not an image of the release (images: %s)" % (image, ", ".join(RELEASE_IMAGES)))
    image_dir = image_dir or paths.image_dir(arch)
    files = {}
    for name in IMAGES + ((image,) if image not in IMAGES else ()):
        path = os.path.join(image_dir, name)
        if not os.path.isfile(path):
            raise HarnessError("no %s in %s (build the UEFI images first: make uefi)" % (name, image_dir))
        files[name] = path
    return files


def default_scenario():
    if not os.path.isfile(DEFAULT_SCENARIO):
        raise HarnessError("no default scenario at %s" % DEFAULT_SCENARIO)
    with open(DEFAULT_SCENARIO, "rb") as handle:
        return handle.read()


def boot_timeout(cases):
    keys = sum(len(serial_keys(case.keys)) for case in cases)
    return BOOT_SECONDS + CASE_SECONDS * len(cases) + KEY_SECONDS * keys


def _setup_failure(command, what="the scenario was not loaded", boot_error=None):
    text = command.output.decode("latin-1").strip()
    if command.lasterror is None:
        return "%s: the boot ended first%s" % (what, " (%s)" % boot_error if boot_error else "")
    return "%s (lasterror 0x%X): %s" % (what, command.lasterror, text)


def run_batch(cases, image_dir=None, esp=None, reuse_esp=False, timeout=None, attrs=False, platform=None):
    """Runs every case in one boot; see the module's docstring."""
    commands = []
    files = {}
    for index, case in enumerate(cases):
        scenario = case.scenario if case.scenario is not None else default_scenario()
        files["cases/c%03d.scn" % index] = scenario
        commands.append(Command(r"FS0:\SimCtl.efi load \cases\c%03d.scn" % index))
        commands.append(Command(tool_command_line(case.args), keys=serial_keys(case.keys)))
    platform = platform or firmware()
    files.update(image_files(image_dir, platform.arch))
    run = boot.run(commands, files=files, timeout=timeout or boot_timeout(cases),
                   attrs=attrs, esp=esp, reuse_esp=reuse_esp, platform=platform)
    result = BatchResult()
    result.error = run.error
    result.elapsed = run.elapsed
    result.boot_failures = run.boot_failures
    for index, case in enumerate(cases):
        setup, tool = run.commands[2 * index], run.commands[2 * index + 1]
        outcome = CaseResult(case.name)
        if setup.lasterror != 0:
            outcome.error = _setup_failure(setup, boot_error=run.error)
        else:
            outcome.output = tool.output
            outcome.status = None if tool.lasterror is None else tool.lasterror & 0xFF
            if tool.lasterror is None:
                outcome.error = run.error or "the tool never finished"
        result.cases.append(outcome)
    return result


def run_single(args, keys="", scenario=None, image_dir=None, esp=None, timeout=None, attrs=False,
               platform=None, image=TOOL_IMAGE):
    """One run of the tool (or of another image of the release): the driver
    is loaded with the shell's own "load" and reads scenario (bytes), or
    what a kept ESP holds, or its built-in default. Returns (output bytes,
    status or None, error or None)."""
    commands = [Command(r"load FS0:\RaidSim.efi"),
                Command(tool_command_line(args, image), keys=serial_keys(keys))]
    platform = platform or firmware()
    files = image_files(image_dir, platform.arch, image)
    reuse = esp is not None and os.path.exists(esp)
    if scenario is not None:
        files[SCENARIO_PATH] = scenario
    run = boot.run(commands, files=files, timeout=timeout or boot_timeout([Case("", args, keys)]),
                   attrs=attrs, esp=esp, reuse_esp=reuse, platform=platform)
    load, tool = run.commands
    if load.lasterror != 0:
        return b"", None, run.error or _setup_failure(load, "RaidSim.efi did not load")
    status = None if tool.lasterror is None else tool.lasterror & 0xFF
    error = run.error if run.error is not None else (None if status is not None else "the tool never finished")
    return tool.output, status, error
