"""What a rehearsal is given, checked before anything boots: the script, the
captured machines (each read by the host's own scenario reader, which is the
driver's), the release images and the host runner.

    script = inputs.load_script(path)        # Script, or InputError
    machines = inputs.load_machines(paths, tolvek_host)
    files = inputs.release_files(image_dir)  # ESP path -> host path
    inputs.host_status(tolvek_host, path) -> (status, /ST report)
    inputs.state_status(tolvek_host, scenario_bytes) -> the same, as
                                              real firmware takes it

Every refusal is an InputError whose message names the file and what is
wrong with it; the caller ends with 125 and boots nothing.
"""

import os
import re
import subprocess
import tempfile

from tolvekboot import machine_identity

# The release as it goes on a stick: the tool, its man page beside it for
# the shell's help, and the capture application.
RELEASE = ("TolvekSata.efi", "TolvekSata.man", "RaidCapture.efi")
DRIVER = "RaidSim.efi"
# The stand-in for the machine's RAID driver keeps to a folder of its own,
# so the medium's root holds only what the user puts there; the driver
# reads and rewrites its scenario beside itself.
DRIVER_DIR = "raidsim"
DRIVER_PATH = DRIVER_DIR + "/" + DRIVER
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
        self.name = machine_identity.known(identity, "serial") or os.path.basename(path)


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
    return Machine(path, scenario, machine_identity.read(scenario.decode("latin-1")), status, report)


def load_machines(paths, tolvek_host):
    if not os.path.isfile(tolvek_host):
        raise InputError("no host runner %s (build it first: make)" % tolvek_host)
    return [load_machine(path, tolvek_host) for path in paths]


def release_files(image_dir):
    """The release and the driver as they go on the ESP: ESP path -> host path."""
    files = {}
    for name, target in [(n, n) for n in RELEASE] + [(DRIVER, DRIVER_PATH)]:
        path = os.path.join(image_dir, name)
        if not os.path.isfile(path):
            raise InputError("no %s in %s (build the UEFI images first: make)" % (name, image_dir))
        files[target] = path
    return files
