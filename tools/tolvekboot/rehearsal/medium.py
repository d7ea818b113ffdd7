"""The boots of one rehearsed machine from a site's own medium: the
medium's launcher, start script, architecture probe and provision.nsh run
as on the rack, by USB stick, CD or HTTP Boot from a loopback web server;
the simulated driver comes from the driver disk, loaded by the firmware
first (driver_option.py says how).

    boots = medium.rehearse(machine, medium_path, "usb", driver_files, tolvek_host,
                            platform=firmwares.firmware(), reboot=True)

driver_files maps the driver disk's paths to host paths (RaidSim.efi).
The medium is never written: a stick boots a copy of it (a stick is
writable), a CD and the web server read it. What the script showed is what
the screen showed between the start script's "running ...provision.nsh"
and its "provision.nsh ended with status N." (N is the script's status)
or "stopped before its end"; the controller before and after, a question
or a silence, a reset and a second boot on the same driver disk are read
as for a rehearsal of the script alone (boot.py).
"""

import copy
import os
import re
import shutil
import subprocess
import tempfile

from tolvekboot import boot as layer
from tolvekboot import machine_identity, screen
from tolvekboot.media.boot import PROMPT
from tolvekboot.net import boot as net_boot
from tolvekboot.net.server import BootServer
from tolvekboot.rehearsal import driver_option, inputs
from tolvekboot.rehearsal.boot import Boot, committed_state, read_outcome

VIAS = ("usb", "cd", "http")
MEDIUM_BOOT_TIMEOUT = 240.0
RUNNING = re.compile(rb"TolvekSata: running \S*provision\.nsh\r?\n")
ENDED = re.compile(rb"TolvekSata: provision\.nsh ended with status (0x[0-9A-Fa-f]+)\.")
STOPPED_EARLY = b"TolvekSata: provision.nsh stopped before its end"
# Both of the start script's last words about provision.nsh begin so.
START_SCRIPT_END = b"TolvekSata: provision.nsh "
# The web server's path of the medium: its type (the firmware's RAM disk
# of an ISO or a disk image) is told by the file name's suffix.
HTTP_FOLDER = "/tolvek/"


def _medium_options(via, path):
    """The medium as the machine's first boot device (a stick or a CD)."""
    drive = "if=none,id=medium,format=raw,file=" + layer.qemu_value(path)
    if via == "usb":
        return ["-device", "qemu-xhci", "-drive", drive,
                "-device", "usb-storage,drive=medium,bootindex=0"]
    if via == "cd":
        return ["-drive", drive + ",media=cdrom,readonly=on", "-device", "ide-cd,drive=medium,bootindex=0"]
    raise ValueError(via)


def _driver_options(path, disk_device):
    return ["-drive", "if=none,id=raidsim,format=raw,file=" + layer.qemu_value(path),
            "-device", disk_device + ",drive=raidsim"]


def _platform(platform, vars_path):
    """The firmware with the driver's variable store, no keys typed until
    the start script has spoken of provision.nsh's end, then a power-off."""
    platform = copy.copy(platform)
    platform.flash = (platform.flash[0], vars_path)
    platform.start = []
    platform.finish = [(START_SCRIPT_END, b""), (PROMPT, platform.power_off.encode("ascii") + b"\r")]
    return platform


def _script_part(shown):
    """What provision.nsh showed, and its status (None when the start
    script never said it ended)."""
    running = RUNNING.search(shown)
    if running is None:
        return None, None, False
    rest = shown[running.end():]
    ended = ENDED.search(rest)
    if ended is not None:
        return rest[:ended.start()], int(ended.group(1), 16), True
    early = rest.find(STOPPED_EARLY)
    if early >= 0:
        return rest[:early], None, True
    return rest, None, False


def boot_once(medium, via, disk, vars_path, reuse, machine, tolvek_host, platform, timeout):
    boot = Boot()
    if reuse:
        boot.before = inputs.state_status(tolvek_host, committed_state(disk, machine))
    else:
        boot.before = (machine.status, machine.report)
    smbios = machine_identity.smbios_options(machine.identity)
    firmware = _platform(platform, vars_path)
    with tempfile.TemporaryDirectory(prefix="tolvek-rehearse-medium-") as scratch:
        if via == "http":
            path = HTTP_FOLDER + "medium" + os.path.splitext(medium)[1].lower()
            with BootServer({path: medium}) as server:
                url = "http://%s:%d%s" % (net_boot.GUEST_SERVER, net_boot.GUEST_PORT, path)
                options = net_boot.nic_options() + ["-netdev", net_boot.user_netdev(url, server.port)]
                result = layer.run([], timeout=timeout, platform=firmware, qemu_args=smbios,
                                   disk_options=_driver_options(disk, platform.disk_device) + options)
        else:
            if via == "usb":
                medium = shutil.copyfile(medium, os.path.join(scratch, "medium.img"))
            result = layer.run([], timeout=timeout, platform=firmware, qemu_args=smbios,
                               disk_options=_medium_options(via, medium)
                               + _driver_options(disk, platform.disk_device))
    boot.seconds = result.elapsed
    shown = screen.clean_output(result.raw)
    part, status, ended = _script_part(shown)
    if part is None:
        boot.error = result.error or "the medium's start never ran provision.nsh"
        return boot
    if status is None and ended:
        boot.error = "provision.nsh stopped before its end (a script error?)"
        return boot
    return read_outcome(boot, part, status, result, disk, machine, tolvek_host)


def rehearse(machine, medium, via, driver_files, tolvek_host, platform, reboot=False, timeout=MEDIUM_BOOT_TIMEOUT):
    """The boots of machine from medium: one, and with reboot a second one
    on what the first committed once its script ended."""
    files = dict(driver_files)
    files[inputs.STATE_PATH] = machine.scenario
    with tempfile.TemporaryDirectory(prefix="tolvek-rehearse-") as scratch:
        disk = os.path.join(scratch, "raidsim.img")
        vars_path = os.path.join(scratch, "vars.fd")
        driver_option.make_driver_disk(disk, files)
        with open(platform.flash[1], "rb") as handle:
            store = driver_option.vars_with_driver(handle.read())
        with open(vars_path, "wb") as handle:
            handle.write(store)
        args = (medium, via, disk, vars_path)
        boots = [_guarded(*args, False, machine, tolvek_host, platform, timeout)]
        if reboot and boots[0].status is not None:
            boots.append(_guarded(*args, True, machine, tolvek_host, platform, timeout))
    return boots


def _guarded(*args):

    try:
        return boot_once(*args)
    except (OSError, subprocess.SubprocessError, inputs.InputError, ValueError) as error:
        boot = Boot()
        boot.error = "%s" % error
        return boot
