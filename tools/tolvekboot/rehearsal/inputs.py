"""What a rehearsal is given, checked before anything boots: the script, the
captured machines (each read by the host's own scenario reader, which is the
driver's), the release images and the host runner.

    script = inputs.load_script(path)        # Script, or InputError
    paths, repeated = inputs.distinct(paths)  # each capture once
    machines = inputs.load_machines(paths, tolvek_host)   # each row named
    inputs.check_tools(platform)             # QEMU and the ESP's tools
    inputs.make_out(folder)                  # --out: a new or empty folder
    files = inputs.release_files(image_dir)  # ESP path -> host path
    inputs.host_status(tolvek_host, path) -> (status, /ST report)
    inputs.state_status(tolvek_host, scenario_bytes) -> the same, as
                                              real firmware takes it

Every refusal is an InputError whose message names the file and what is
wrong with it; the caller ends with 125 and boots nothing.
"""

import os
import re
import shutil
import subprocess
import tempfile

from tolvekboot import machine_identity

# The release as it goes on a stick: the tool, its man page beside it for
# the shell's help, and the capture application.
RELEASE = ("TolvekSata.efi", "TolvekSata.man", "RaidCapture.efi")
DRIVER = "RaidSim.efi"
# The driver's control: "SimCtl platform" has the driver give the tool the
# capture's platform.
SIMCTL = "SimCtl.efi"
# The stand-in for the machine's RAID driver keeps to a folder of its own,
# so the medium's root holds only what the user puts there; the driver
# reads and rewrites its scenario beside itself.
DRIVER_DIR = "raidsim"
DRIVER_PATH = DRIVER_DIR + "/" + DRIVER
SIMCTL_PATH = DRIVER_DIR + "/" + SIMCTL
STATE_PATH = DRIVER_DIR + "/scenario.scn"
# The rehearsal's own startup.nsh loads the driver first, so a script of
# that name goes on the medium under the name a site's script has there.
STARTUP = "startup.nsh"
RENAMED_STARTUP = "provision.nsh"
HOST_TIMEOUT = 60
# tolvek-host's status when it could not make the run (a scenario it
# cannot read among them).
HOST_HARNESS_ERROR = 125
EXIT_B = re.compile(r"^\s*@?exit\s+/b(\s|$)", re.IGNORECASE)
# What every boot runs besides QEMU: the ESP is made and read with these.
ESP_TOOLS = ("truncate", "mkfs.vfat", "mmd", "mcopy")
# Serial numbers a firmware gives every board alike when its maker set
# none (compared without regard to case and blanks at the ends): such a
# serial names no one machine. So does one of a single character repeated
# ("0000000000", "XXXXXXXX").
PLACEHOLDER_SERIALS = (
    "to be filled by o.e.m.", "default string", "system serial number", "chassis serial number",
    "serial number", "not specified", "not applicable", "not available", "n/a", "na", "unknown",
    "none", "empty", "invalid", "oem", "o.e.m.", "123456789", "0123456789", "1234567890",
)


class InputError(Exception):
    """Input a rehearsal cannot use: the message says which and why."""


class Script:
    def __init__(self, path, data, esp_name):
        self.path = path
        self.data = data            # the bytes, copied to the ESP unchanged
        self.esp_name = esp_name    # its name on the ESP's root


class Machine:
    def __init__(self, path, scenario, identity, status, report):
        self.path = path
        self.scenario = scenario    # the capture's bytes: the driver's scenario
        self.identity = identity    # its [machine] section
        self.status = status        # the tool's /ST on the capture: status
        self.report = report        # and what it printed
        self.name = os.path.basename(path)   # its row's name: name_rows()


def serial(machine):
    """The machine's serial number as a text, or None when the capture has
    none or a placeholder."""
    value = machine_identity.known(machine.identity, "serial")
    if value is None:
        return None
    text = value.decode("latin-1")
    plain = text.strip(" \t").lower()
    if plain in PLACEHOLDER_SERIALS or len(set(plain)) <= 1:
        return None
    return text


def name_rows(machines):
    """Names each machine's row so that no two are the same: its serial
    number where no other machine has it, else its capture's file name
    where that is unique, else the capture's path as given (two captures
    named capture.scn, from rack1/ and rack2/)."""
    serials = [serial(m) for m in machines]
    for machine, number in zip(machines, serials):
        machine.name = number if number is not None and serials.count(number) == 1 else None
    files = [os.path.basename(m.path) for m in machines if m.name is None]
    for machine in machines:
        if machine.name is None:
            file_name = os.path.basename(machine.path)
            machine.name = file_name if files.count(file_name) == 1 else os.path.normpath(machine.path)
    # A name still shared (a serial that reads like another's file name):
    # the paths given are distinct, so those rows take theirs.
    names = [m.name for m in machines]
    for machine in machines:
        if names.count(machine.name) > 1:
            machine.name = os.path.normpath(machine.path)
    return machines


def distinct(paths):
    """The captures given, each file once in the order first given, and the
    paths that named a file given before."""
    seen, kept, repeated = set(), [], []
    for path in paths:
        identity = os.path.realpath(path)
        if identity in seen:
            repeated.append(path)
        else:
            seen.add(identity)
            kept.append(path)
    return kept, repeated


def check_tools(platform):
    """InputError naming the first program a boot needs that is not on the
    PATH: the firmware's QEMU, and the tools the ESP is made with."""
    for program in (platform.qemu,) + ESP_TOOLS:
        if shutil.which(program) is None:
            raise InputError("no %s on the PATH (tools/install-deps installs it)" % program)


def make_out(folder):
    """--out DIR: made when it is not there; InputError when it is a file,
    cannot be made, or holds files already (a file of an earlier run would
    otherwise pass for one of this run)."""
    if os.path.exists(folder) and not os.path.isdir(folder):
        raise InputError("--out %s: not a folder" % folder)
    try:
        os.makedirs(folder, exist_ok=True)
        held = os.listdir(folder)
    except OSError as error:
        raise InputError("--out %s: %s" % (folder, error.strerror or error))
    if held:
        raise InputError("--out %s: the folder holds files already (%s); give a new or empty one"
                         % (folder, sorted(held)[0]))


def _text(data):
    # The shell reads a script with a byte-order mark as UCS-2, else as
    # 8-bit text.
    if data.startswith(b"\xff\xfe"):
        return data[2:].decode("utf-16-le", errors="replace")
    return data.decode("latin-1")


def load_script(path):
    if not os.path.isfile(path):
        raise InputError("no script %s" % path)
    name = os.path.basename(path)
    if not name.lower().endswith(".nsh"):
        raise InputError("%s: the UEFI Shell runs only files named *.nsh as scripts" % path)
    with open(path, "rb") as handle:
        data = handle.read()
    # A script that never says "exit /b" leaves the status of whatever ran
    # last, and the caller cannot tell success from failure.
    lines = [line.partition("#")[0] for line in _text(data).splitlines()]
    if not any(EXIT_B.match(line) for line in lines):
        raise InputError("%s: the script never ends with \"exit /b STATUS\", so its status "
                         "says nothing" % path)
    esp_name = RENAMED_STARTUP if name.lower() == STARTUP else name
    return Script(path, data, esp_name)


def host_status(tolvek_host, path):
    """The tool's /ST on the host against the scenario file path: (status,
    report bytes); InputError with the reader's message when it does not
    load."""
    try:
        done = subprocess.run([tolvek_host, "--scenario", path, "--", "/ST"], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=HOST_TIMEOUT)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise InputError("cannot run %s: %s" % (tolvek_host, error))
    if done.returncode == HOST_HARNESS_ERROR:
        reason = done.stderr.decode("latin-1").strip()
        prefix = os.path.basename(tolvek_host) + ": "
        raise InputError(reason[len(prefix):] if reason.startswith(prefix) else reason or "refused")
    return done.returncode, done.stdout


def without_firmware(scenario):
    """The scenario (bytes) without its [firmware] section: what the host
    firmware offers there (no console, no shell protocol, failing calls)
    acts only on the host, and the booted machine is real firmware."""
    kept = []
    skipping = False
    for line in scenario.split(b"\n"):
        stripped = line.strip(b" \t\r")
        if stripped.startswith(b"["):
            skipping = stripped.lower().replace(b" ", b"") == b"[firmware]"
        if not skipping:
            kept.append(line)
    return b"\n".join(kept)


def state_status(tolvek_host, scenario):
    """The tool's /ST, on the host, on what the driver of a booted machine
    holds: the scenario (bytes) as real firmware takes it."""
    with tempfile.TemporaryDirectory(prefix="tolvek-rehearse-") as scratch:
        path = os.path.join(scratch, "state.scn")
        with open(path, "wb") as handle:
            handle.write(without_firmware(scenario))
        return host_status(tolvek_host, path)


def load_machine(path, tolvek_host):
    if not os.path.isfile(path):
        raise InputError("no capture %s" % path)
    with open(path, "rb") as handle:
        scenario = handle.read()
    try:
        host_status(tolvek_host, path)
    except InputError as error:
        raise InputError("the capture does not load: %s" % error)
    status, report = state_status(tolvek_host, scenario)
    return Machine(path, scenario, machine_identity.read(scenario), status, report)


def load_machines(paths, tolvek_host):
    """Each capture read, its rows named (name_rows())."""
    if not os.path.isfile(tolvek_host):
        raise InputError("no host runner %s (build it first: make)" % tolvek_host)
    return name_rows([load_machine(path, tolvek_host) for path in paths])


def release_files(image_dir):
    """The release, the driver and its control as they go on the ESP: ESP
    path -> host path."""
    files = {}
    for name, target in [(n, n) for n in RELEASE] + [(DRIVER, DRIVER_PATH), (SIMCTL, SIMCTL_PATH)]:
        path = os.path.join(image_dir, name)
        if not os.path.isfile(path):
            raise InputError("no %s in %s (build the UEFI images first: make)" % (name, image_dir))
        files[target] = path
    return files
