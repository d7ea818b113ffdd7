"""Boots a UEFI Shell in QEMU and runs a script of shell commands.

The run every firmware boot goes through: it builds a FAT ESP image with the
given files and a generated startup.nsh (esp.py, script.py), boots OVMF
(emulated, q35) with a fresh copy of its variable store and the serial line
on a pipe (or another firmware of the table, firmwares.py), follows the
serial line (session.py), and hands back, per command, what that command
printed and its %lasterror%. A run never hangs: a hard timeout kills QEMU,
and so does a command that stays silent too long after its last key.

    from tolvekboot import boot, script
    result = boot.run(
        [script.Command(r"FS0:\\FrameTest.efi a b"),
         script.Command(r"FS0:\\TolvekSata.efi /C:Vol1 /L:1", keys="y")],
        files={"FrameTest.efi": "build/uefi-x64/FrameTest.efi",   # ESP path -> host path
               "raidsim/scenario.scn": b"...bytes..."},           #   or the bytes
        timeout=120)
    result.ok                 # True when every command ran to its end marker
    result.error              # None, or why the run failed (timeout, boot failure)
    result.commands[i].output     # bytes the command printed: CR LF kept,
                                  # attribute escapes removed (or marked, attrs=True)
    result.commands[i].lasterror  # int: %lasterror% after the command, or None
    result.commands[i].raw        # the same bytes with the terminal's escapes kept
    result.raw, result.elapsed, result.timed_out
    result.begun[i]           # seconds from QEMU's start (power-on) to
                              # command i's begin marker
    result.boot_failures      # why a boot hung before its script, when the
                              # run had to boot again

    run(..., console=(80, 25))    # text mode set before the first command
                                  # (the default; None keeps the shell's)
    run(..., stall=20)            # seconds of silence after the last key
                                  # that end the run as stalled (silence:
                                  # no output, no disk write, not counting
                                  # time a busy host held QEMU up; the
                                  # timeout counts the same way)
    run(..., platform=firmwares.firmware("u-boot", "aa64"))
                              # another firmware of the table; without it,
                              # $TOLVEK_FIRMWARE / $TOLVEK_ARCH, else OVMF x64
    run(..., qemu_args=["-smbios", "type=1,serial=X"])
                              # more of QEMU's options, after the others
    run(..., disk_options=[...], token=T)
                                  # boot disks the caller made (QEMU's
                                  # options for them) instead of a generated
                                  # ESP and startup.nsh; the caller's script
                                  # carries the markers of token T
                                  # (script.make_script(..., volume=...),
                                  # script.new_token())
    run(..., esp="path/esp.img")  # keep the ESP image; a second run with the
                                  # same path and reuse_esp=True boots the same
                                  # disk (files written by the first run stay)
"""

import os
import select
import shutil
import subprocess
import tempfile
import time

from tolvekboot import emulator_watch, session
from tolvekboot.esp import make_esp
from tolvekboot.firmwares import firmware
from tolvekboot.script import Command, make_script, new_token
from tolvekboot.shell_image import shell_image

# A boot that hung before its script (session.BOOT_STALL_SECONDS) is made
# again, up to this many boots in all.
BOOT_ATTEMPTS = 2
DEFAULT_TIMEOUT = 120.0
# The shell starts the serial console in 80 x 50; the host runner's console
# is 80 x 25 unless a scenario says otherwise, and what pages or wraps
# depends on it. None keeps the shell's mode.
CONSOLE = (80, 25)

HARNESS_ERROR = 125
# How long QEMU may take to exit once its serial line has ended before it is
# killed (its status then reads -9).
EXIT_SECONDS = 5.0


class RunResult:
    def __init__(self):
        self.commands = []
        self.raw = b""
        self.elapsed = 0.0
        self.timed_out = False
        self.error = None
        self.qemu_status = None
        self.boot_failures = []   # why earlier boots of this run hung, if any
        self.begun = []           # seconds from power-on to each command's start

    @property
    def ok(self):
        return self.error is None


def qemu_value(text):
    """text (str or bytes) as the value of one of QEMU's KEY=VALUE,...
    options (-drive, -smbios, -fw_cfg): its parser ends a value at a comma
    and takes a doubled comma for one. (-bios takes its path as it is: a
    doubled comma there names another file.)"""
    comma = b"," if isinstance(text, bytes) else ","
    return text.replace(comma, comma + comma)


def qemu_command(vars_path, esp_path, platform=None, drives=(), esp_read_only=False, disk_options=None,
                 qemu_args=()):
    """drives: more disk images (path, read only), on the ESP's kind of
    device after it; disk_options (QEMU's options of the caller's own
    disks) replace the ESP and drives; qemu_args are added at the
    command's end (such as -smbios)."""
    platform = platform or firmware()
    command = [platform.qemu] + platform.machine + [
        "-m", "256M", "-nodefaults", "-no-user-config", "-display", "none",
        "-serial", "stdio", "-no-reboot"]
    if platform.flash:
        command += ["-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + qemu_value(platform.flash[0]),
                    "-drive", "if=pflash,format=raw,unit=1,file=" + qemu_value(vars_path)]
    if platform.bios:
        command += ["-bios", platform.bios]
    if disk_options is not None:
        return command + list(disk_options) + list(qemu_args)
    disks = [("esp", esp_path, esp_read_only)] + [("disk%d" % (i + 1), path, ro) for i, (path, ro) in enumerate(drives)]
    if platform.disk_device == "virtio-blk-device":
        disks.reverse()  # the virt board fills its virtio-mmio slots from the last one
    for name, path, read_only in disks:
        command += ["-drive", "if=none,id=%s,format=raw,file=%s%s" % (name, qemu_value(path),
                                                                      ",readonly=on" if read_only else ""),
                    "-device", platform.disk_device + ",drive=" + name]
    return command + list(qemu_args)


def run(commands, files=None, timeout=DEFAULT_TIMEOUT, attrs=False,
        esp=None, reuse_esp=False, stall=session.STALL_SECONDS, console=CONSOLE, platform=None, drives=(),
        esp_read_only=False, disk_options=None, token=None, qemu_args=()):
    """Boots once and runs commands (Command or str) in order. See the
    module's docstring for what comes back."""
    commands = [c if isinstance(c, Command) else Command(c) for c in commands]
    platform = platform or firmware()
    for path in platform.files():
        if not os.path.isfile(path):
            raise OSError("no %s for %s %s (tools/install-deps installs it)" % (
                path, platform.name, platform.arch))
    result = RunResult()
    token = token or new_token()
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="tolvek-ovmf-") as scratch:
        esp_path = esp or os.path.join(scratch, "esp.img")
        vars_path = os.path.join(scratch, "vars.fd")
        if disk_options is None:
            content = dict(files or {})
            if platform.shell_from:
                content[platform.boot_file] = shell_image(platform.shell_from)
            content["startup.nsh"] = make_script(commands, token, console, platform.power_off)
            make_esp(esp_path, content, fresh=not (reuse_esp and os.path.exists(esp_path)),
                     partitioned=platform.partitioned)
        for attempt in range(BOOT_ATTEMPTS):
            if platform.flash:
                shutil.copyfile(platform.flash[1], vars_path)
            follow = session.Session(commands, token, None, stall, platform, disk=esp_path)
            follow.drives = (list(drives), esp_read_only)
            result.error = _boot(follow, result, scratch, vars_path, esp_path, time.monotonic(), timeout,
                                 disk_options, qemu_args)
            # A boot that hung before the script ran changed nothing: the
            # same disk boots again.
            hung = result.error is not None and result.error.startswith("stalled") and not follow.script_started
            if not hung or attempt == BOOT_ATTEMPTS - 1:
                break
            result.boot_failures.append(result.error)
    result.timed_out = result.error is not None and result.error.startswith("timeout")
    result.raw = follow.buffer
    result.commands = session.split_results(follow, commands, attrs)
    result.elapsed = time.monotonic() - started
    result.begun = [at - follow.powered_on for at in follow.begun_at]
    return result


def _boot(follow, result, scratch, vars_path, esp_path, started, timeout, disk_options=None, qemu_args=()):
    """One boot of QEMU, its serial line followed; returns None or the failure."""
    commands = follow.commands
    stderr_path = os.path.join(scratch, "qemu.err")
    follow.powered_on = time.monotonic()
    with open(stderr_path, "wb") as stderr:
        process = subprocess.Popen(qemu_command(vars_path, esp_path, follow.platform, *follow.drives,
                                                disk_options=disk_options, qemu_args=qemu_args),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stderr)
    follow.process = process
    try:
        error = _drive(follow, process, started, timeout)
        if error is None:
            # The serial line has ended: QEMU is on its way out (a power-off,
            # or a reset under -no-reboot) and its own status says how.
            try:
                process.wait(timeout=EXIT_SECONDS)
            except subprocess.TimeoutExpired:
                pass
    finally:
        if process.poll() is None:
            process.kill()
        process.wait()
        for pipe in (process.stdin, process.stdout):
            try:
                pipe.close()
            except OSError:
                pass  # the emulator is gone; a write still buffered is moot
        result.qemu_status = process.returncode
        with open(stderr_path, "rb") as handle:
            qemu_errors = handle.read().decode("latin-1").strip()
    if error is None and follow.finished < len(commands):
        error = "QEMU ended (status %s) before command %d finished: %s" % (
            process.returncode, follow.finished, commands[follow.finished].line)
    if error is not None and qemu_errors:
        error += "\nqemu: " + qemu_errors
    return error


def _drive(follow, process, started, timeout):
    """Reads the serial line until QEMU ends; returns None or the failure."""
    out = process.stdout.fileno()
    watch = emulator_watch.EmulatorWatch(process.pid, follow.disk, time.monotonic())
    while True:
        now = time.monotonic()
        if watch.due(now):
            follow.host_report(now, *watch.sample(now))
        # The hard limit, too, counts only the time the host let QEMU run.
        if follow.over_time(now, started, timeout):
            return "timeout after %.0f s %s" % (timeout, follow.where())
        if follow.stalled(now):
            return follow.stall_error()
        ready, _, _ = select.select([out], [], [], 0.05)
        if ready:
            data = os.read(out, 65536)
            if not data:
                follow.finish()
                return None
            follow.feed(data, time.monotonic())
        follow.tick(time.monotonic())
