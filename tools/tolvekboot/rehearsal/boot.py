"""The boots of one rehearsed machine: its capture as the simulated driver's
world, its SMBIOS identity, the release and the script on the ESP, the
script run by the real UEFI Shell.

    boots = boot.rehearse(machine, script, release, tolvek_host,
                          platform=firmwares.firmware(), reboot=True)

Each boot runs, from its own startup.nsh: "load" of the driver (on a real
machine the RAID driver is in the firmware and running before the shell
starts), "SimCtl platform", which has the driver give the tool the
capture's platform (its [firmware] pci_device_id, as the host firmware
gives it), then the script by its path (as a medium's startup.nsh runs a
site's script, or as someone types it at the prompt: "exit /b" then leaves
its status in %lasterror%). The controller before and after a boot is the
tool's /ST, on the host, of what the driver has committed on the ESP: what
the machine holds after a restart. A second boot (reboot) starts the same
ESP again, so the driver reads what the first committed.
"""

import os
import subprocess
import tempfile

from tolvekboot import boot as layer
from tolvekboot import machine_identity
from tolvekboot.esp import read_esp_file
from tolvekboot.rehearsal import inputs
from tolvekboot.script import Command, shell_quote

# A script's commands run in well under a second each; the boot itself
# takes 2-8 s by firmware. The hard limit leaves room for a long script on
# a loaded machine.
BOOT_TIMEOUT = 180.0
# How a boot stopped before its script ended: at a question or pause (its
# last line left open, the cursor after it, as the tool's "(y/n)" and its
# "--Press a key to continue--" leave it), silent with nothing open on the
# screen (a long stall, a huge script: the boot layer's stall rule ended
# it all the same), or the script reset or powered off the machine.
QUESTION, SILENCE, RESET = "question", "silence", "reset"


class Boot:
    """What one boot showed and left."""

    def __init__(self):
        self.status = None        # the script's %lasterror%, None when it never ended
        self.stopped = None       # QUESTION, SILENCE or RESET when it stopped before its end
        self.last_line = ""       # the last line it showed
        self.transcript = b""     # what the screen showed while it ran
        self.before = None        # (status, /ST report) of the committed state the boot found
        self.after = None         # the same of what it left committed
        self.error = None         # why the boot could not be rehearsed
        self.seconds = 0.0
        self.state = None         # the driver's committed state after the boot

    @property
    def waited(self):
        """It stopped at a question or pause nobody answered."""
        return self.stopped == QUESTION

    @property
    def changed(self):
        return self.before is not None and self.after is not None and self.before != self.after


def last_line(output):
    """The last line with any text on it, as the screen shows it."""
    lines = [line.rstrip("\r") for line in output.decode("latin-1").split("\n")]
    shown = [line for line in lines if line.strip()]
    return shown[-1].strip() if shown else ""


def open_line(output):
    """Whether the output's last line holds text with no line end after it:
    the cursor waits behind it, as behind a question or a pause."""
    return output.rpartition(b"\n")[2].strip(b" \t\r") != b""


def _esp_path(path):
    return "FS0:\\" + path.replace("/", "\\")


def _commands(script):
    return [Command("load " + _esp_path(inputs.DRIVER_PATH)),
            Command(_esp_path(inputs.SIMCTL_PATH) + " platform"),
            Command(shell_quote(_esp_path(script.esp_name)))]


def boot_once(esp, files, reuse, machine, script, tolvek_host, platform, timeout):
    boot = Boot()
    if reuse:
        # The first boot's after, read the same way.
        boot.before = inputs.state_status(tolvek_host, committed_state(esp, machine))
    else:
        boot.before = (machine.status, machine.report)
    result = layer.run(_commands(script), files=files, timeout=timeout, esp=esp, reuse_esp=reuse,
                      console=None, platform=platform,
                      qemu_args=machine_identity.smbios_options(machine.identity))
    boot.seconds = result.elapsed
    load, platform_step, run = result.commands
    for step, what in ((load, "%s did not load" % inputs.DRIVER),
                       (platform_step, "%s could not give the capture's platform" % inputs.SIMCTL)):
        if step.lasterror != 0:
            boot.error = result.error or "%s (lasterror 0x%X): %s" % (what, step.lasterror, last_line(step.output))
            return boot
    return read_outcome(boot, run.output, run.lasterror, result, esp, machine, tolvek_host)


def read_outcome(boot, output, status, result, disk, machine, tolvek_host):
    """boot with what the script showed (output), its status (None when it
    never ended), how the boot stopped otherwise and the driver's state it
    left on disk."""
    boot.transcript = output
    boot.last_line = last_line(output)
    if status is not None:
        boot.status = status
    elif result.error is not None and result.error.startswith("stalled"):
        # The boot layer ends a boot whose running command stays silent
        # with no key left to type. (A stall before the script is a boot
        # failure: the driver's load above never ended then.)
        boot.stopped = QUESTION if open_line(output) else SILENCE
    elif result.qemu_status == 0 and not result.timed_out:
        # The serial line ended and QEMU exited by itself within the
        # script: a reset (QEMU runs with -no-reboot) or a power-off.
        boot.stopped = RESET
    else:
        boot.error = result.error or "the script never ended"
    boot.state = committed_state(disk, machine)
    try:
        boot.after = inputs.state_status(tolvek_host, boot.state)
    except inputs.InputError as error:
        boot.error = "the driver's committed state does not load: %s" % error
    return boot


def committed_state(esp, machine):
    """The driver's scenario on the ESP: the capture until a commit
    rewrites it."""
    state = read_esp_file(esp, inputs.STATE_PATH)
    return machine.scenario if state is None else state


def rehearse(machine, script, release, tolvek_host, platform, reboot=False, timeout=BOOT_TIMEOUT):
    """The boots of machine: one, and with reboot a second one on what the
    first committed once its script ended."""
    files = dict(release)
    files[script.esp_name] = script.data
    files[inputs.STATE_PATH] = machine.scenario
    with tempfile.TemporaryDirectory(prefix="tolvek-rehearse-") as scratch:
        esp = os.path.join(scratch, "esp.img")
        boots = [_guarded(esp, files, False, machine, script, tolvek_host, platform, timeout)]
        if reboot and boots[0].status is not None:
            boots.append(_guarded(esp, {}, True, machine, script, tolvek_host, platform, timeout))
    return boots


def _guarded(*args):
    # One machine whose ESP cannot be made or read (a full disk, a tool
    # missing) is that machine's failure; the others are rehearsed all the same.
    try:
        return boot_once(*args)
    except (OSError, subprocess.SubprocessError, inputs.InputError) as error:
        boot = Boot()
        boot.error = "%s" % error
        return boot
