#!/usr/bin/env python3
"""Boots a UEFI Shell in QEMU and runs a script of shell commands.

The layer every firmware run goes through: it builds a FAT ESP image with the
given files and a generated startup.nsh, boots OVMF (emulated, q35) with a
fresh copy of its variable store and the serial line on a pipe (or another
firmware of the table FIRMWARES: AAVMF, U-Boot's UEFI), skips the
shell's startup countdown, types keys when the running command waits for
them, captures everything printed and hands back, per command, what that
command printed and its %lasterror%. A run never hangs: a hard timeout kills
QEMU, and so does a command that stays silent too long after its last key.

Python API
----------
    import ovmf
    result = ovmf.run(
        [ovmf.Command(r"FS0:\\FrameTest.efi a b"),
         ovmf.Command(r"FS0:\\TolvekSata.efi /C:Vol1 /L:1", keys=ovmf.serial_keys("y"))],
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
    result.boot_failures      # why a boot hung before its script, when the
                              # run had to boot again

    run(..., console=(80, 25))    # text mode set before the first command
                                  # (the default; None keeps the shell's)
    run(..., stall=20)            # seconds of silence after the last key
                                  # that end the run as stalled (silence:
                                  # no output, no disk write, not counting
                                  # time a busy host held QEMU up; the
                                  # timeout counts the same way)
    run(..., platform=firmware("u-boot", "aa64"))
                              # another firmware of FIRMWARES; without it,
                              # $TOLVEK_FIRMWARE / $TOLVEK_ARCH, else OVMF x64
    run(..., qemu_args=["-smbios", "type=1,serial=X"])
                              # more of QEMU's options, after the others
    run(..., disk_options=[...], token=T)
                                  # boot disks the caller made (QEMU's
                                  # options for them) instead of a generated
                                  # ESP and startup.nsh; the caller's script
                                  # carries the markers of token T
                                  # (make_script(..., volume=...), new_token())
    run(..., esp="path/esp.img")  # keep the ESP image; a second run with the
                                  # same path and reuse_esp=True boots the same
                                  # disk (files written by the first run stay)
    read_esp_file(esp, "raidsim/scenario.scn") -> bytes or None
    show(bytes), first_difference(expected, actual)   # for reporting mismatches

Commands run in order from FS0:\\ (the ESP). Each is wrapped in two echo
lines carrying a token unique to the run; what lies between them is the
command's output, and the second carries %lasterror%. The shell's own echo
and prompt never appear (the script runs with echo off). A Command's keys are
a list of byte strings (serial_keys() makes them from "y{enter}{esc}"
notation); each is typed once the command has started and its output has
gone quiet, one after another, so a key reaches the prompt that waits for it.

attrs=True turns every attribute change of the serial terminal into the
marker attr_marker() gives, placed as the host runner's --attrs places its
markers (before text written in a changed attribute, and at the end when the
console was left in another one), so both outputs compare byte for byte.

CLI
---
    ovmf.py [--file ESPPATH=HOSTPATH]... [--keys KEYS] [--timeout S]
            [--attrs] [--esp IMG [--reuse-esp]] [--raw]
            [--firmware ovmf|u-boot] [--arch x64|aa64] -- COMMAND...
Each COMMAND is one shell command line (keys go to the last one). Prints each
command's output, then "[lasterror 0x..]" on standard error; exit status is
the low byte of the last command's %lasterror%, 125 when the run failed.
"""

import os
import re
import secrets
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import emulator_watch  # noqa: E402

OVMF_CODE = "/usr/share/OVMF/OVMF_CODE_4M.fd"
OVMF_VARS = "/usr/share/OVMF/OVMF_VARS_4M.fd"
AAVMF_CODE = "/usr/share/AAVMF/AAVMF_CODE.fd"
AAVMF_VARS = "/usr/share/AAVMF/AAVMF_VARS.fd"
UBOOT_X64 = "/usr/lib/u-boot/qemu-x86_64/u-boot.rom"
UBOOT_AA64 = "/usr/lib/u-boot/qemu_arm64/u-boot.bin"
ESP_SIZE = "32M"
ESP_MEGABYTES = 32
# Where the FAT partition of a partitioned disk starts: 1 MiB, as
# partitioning tools align it.
PARTITION_START_SECTOR = 2048
SECTOR = 512

# The shell's startup countdown ends with this text; any key but Esc skips it.
COUNTDOWN_TEXT = b"any other key to continue"
SKIP_COUNTDOWN = (COUNTDOWN_TEXT, b" ")
# How long output must stay quiet before the next key of a command is typed.
KEY_IDLE_SECONDS = 0.25
# The serial terminal holds a lone Esc back for two seconds, until it knows
# no escape sequence follows. A key that could continue a sequence ('[' or
# 'O') waits out that window; any other key right behind an Esc is read as
# the two keys it is.
ESC_GAP_SECONDS = 2.3
SEQUENCE_STARTS = (b"[", b"O")
# A command that prints nothing for this long after its last key was typed
# waits for a key no one will type: the run ends as failed. Silence counts
# only while the guest neither writes its disk nor is held up by a busy host
# (emulator_watch.py), so a slow machine stretches the wait instead of
# failing a command that works without printing.
STALL_SECONDS = 20.0
# A boot that prints nothing for this long before the shell starts the
# script has hung (every firmware here prints within a few seconds). Such a
# boot ran nothing of the script, so the run boots again, up to
# BOOT_ATTEMPTS boots in all: AAVMF under QEMU's emulation hangs so now and
# then right after clearing the screen (see README.md). The longest silence
# of a sound boot before its script, on a free core: AAVMF 5.2 s, OVMF x64
# 3.8 s, U-Boot 0.1 s; silence here too counts only what the host did not
# hold up, so a loaded host needs no more margin than a quiet one.
BOOT_STALL_SECONDS = 20.0
BOOT_ATTEMPTS = 2
DEFAULT_TIMEOUT = 120.0
# The shell starts the serial console in 80 x 50; the host runner's console
# is 80 x 25 unless a scenario says otherwise, and what pages or wraps
# depends on it. None keeps the shell's mode.
CONSOLE = (80, 25)

HARNESS_ERROR = 125

SPECIAL_KEYS = {
    "esc": b"\x1b",
    "enter": b"\r",
    "up": b"\x1b[A",
    "down": b"\x1b[B",
}


class Command:
    """One shell command line of the script and the keys to type into it:
    a list of byte strings, one per key, or a text in serial_keys() notation."""

    def __init__(self, line, keys=()):
        if "\r" in line or "\n" in line:
            raise ValueError("a command is one line: %r" % line)
        self.line = line
        if isinstance(keys, str):
            keys = serial_keys(keys)
        self.keys = [bytes(k) for k in keys]


class CommandResult:
    def __init__(self, line):
        self.line = line
        self.raw = b""          # what arrived between the markers, escapes kept
        self.output = b""       # the same with attribute escapes removed/marked
        self.lasterror = None   # int, or None when the end marker never came
        self.keys_sent = 0


class RunResult:
    def __init__(self):
        self.commands = []
        self.raw = b""
        self.elapsed = 0.0
        self.timed_out = False
        self.error = None
        self.qemu_status = None
        self.boot_failures = []   # why earlier boots of this run hung, if any

    @property
    def ok(self):
        return self.error is None


def serial_keys(text):
    """Turns "y{enter}{esc}" notation into the byte strings the serial
    terminal reads as those keys: one entry per key."""
    keys = []
    index = 0
    while index < len(text):
        if text[index] == "{":
            end = text.find("}", index)
            name = text[index + 1:end] if end > index else ""
            if name not in SPECIAL_KEYS:
                raise ValueError("unknown key {%s} in %r" % (name, text))
            keys.append(SPECIAL_KEYS[name])
            index = end + 1
            continue
        code = ord(text[index])
        if code > 0xFF:
            raise ValueError("key %r is not an 8-bit character" % text[index])
        keys.append(bytes([code]))
        index += 1
    return keys


# The shell reads these characters itself: '^' escapes the next character,
# '"' groups, '#' starts a comment, '%' expands a variable, and blanks split.
SHELL_SPECIAL = set('^"#% \t')


def shell_quote(arg):
    """Quotes one argument so the shell hands it to the image unchanged."""
    if arg != "" and not any(c in SHELL_SPECIAL for c in arg):
        return arg
    inner = "".join("^" + c if c in '^"#%' else c for c in arg)
    return '"' + inner + '"'


def command_line(image, args):
    return " ".join([image] + [shell_quote(a) for a in args])


# --- the firmware table ------------------------------------------------------

class Firmware:
    """One firmware and architecture a run can boot: how QEMU starts it, the
    disk it wants, how its UEFI Shell is reached and how the script ends.
    Everything else of a run is the same on every one."""

    def __init__(self, name, arch, qemu, machine, disk_device, flash=None, bios=None,
                 partitioned=False, shell_from=None, boot_file=None, start=(SKIP_COUNTDOWN,),
                 power_off="reset -s", console_adds_cr=False, finish=()):
        self.name = name
        self.arch = arch
        self.qemu = qemu
        self.machine = list(machine)      # QEMU's machine and CPU options
        self.disk_device = disk_device    # the QEMU device the disk sits on
        self.flash = flash                # (code, variable store template) or None
        self.bios = bios                  # a firmware file for -bios, or None
        self.partitioned = partitioned    # an MBR with one type 0xEF partition
        self.shell_from = shell_from      # the EDK II firmware file whose UEFI
                                          # Shell is put on the ESP, or None
                                          # when the firmware has its own
        self.boot_file = boot_file        # where that shell goes on the ESP
        self.start = list(start)          # (text awaited, bytes typed) in order,
                                          # until the shell runs startup.nsh
        self.power_off = power_off        # the script's last command
        self.console_adds_cr = console_adds_cr
        self.finish = list(finish)        # (text awaited, bytes typed) in order,
                                          # once the last command has ended: for
                                          # a script that leaves the shell at
                                          # its prompt

    def files(self):
        """The firmware files QEMU reads, which must be installed."""
        return [f for f in ((self.flash or (None, None)) + (self.bios, self.shell_from)) if f]


# U-Boot's UEFI has no shell of its own and runs what its bootcmd finds as
# EFI/BOOT/BOOT<arch>.EFI with the bootargs variable as load options, which
# the shell takes as its command line: stop the autoboot, set bootargs to
# the script, boot. Its serial driver writes a CR before every LF it is
# given, whoever wrote the LF (the image, the shell, U-Boot itself).
UBOOT_PROMPT = b"=> "
UBOOT_START = ((b"Hit any key to stop autoboot", b" "),
               (UBOOT_PROMPT, b'setenv bootargs "fs0:\\\\startup.nsh"\r'),
               (UBOOT_PROMPT, b"run bootcmd\r"),
               SKIP_COUNTDOWN)

AA64_MACHINE = ["-machine", "virt", "-accel", "tcg,thread=single", "-cpu", "cortex-a57"]

FIRMWARES = [
    Firmware("ovmf", "x64", "qemu-system-x86_64", ["-machine", "q35,accel=tcg"], "virtio-blk-pci",
             flash=(OVMF_CODE, OVMF_VARS)),
    # U-Boot's qemu-x86_64 build is made for QEMU's i440FX board: on q35 it
    # finds no virtio disk. Its UEFI powers nothing off on "reset -s"
    # ("Reset with <null string>" and it hangs); a cold reset under
    # -no-reboot ends QEMU.
    Firmware("u-boot", "x64", "qemu-system-x86_64", ["-machine", "pc,accel=tcg"], "virtio-blk-pci",
             bios=UBOOT_X64, partitioned=True, shell_from=OVMF_CODE, boot_file="EFI/BOOT/BOOTX64.EFI",
             start=UBOOT_START, power_off="reset", console_adds_cr=True),
    # QEMU emulates an AArch64 guest with one host thread per CPU by default;
    # that way AAVMF stopped for good, without a byte more, in 2 of 16 boots
    # (right after clearing the screen). With one thread for all: 0 of 25.
    Firmware("ovmf", "aa64", "qemu-system-aarch64", AA64_MACHINE, "virtio-blk-pci",
             flash=(AAVMF_CODE, AAVMF_VARS)),
    Firmware("u-boot", "aa64", "qemu-system-aarch64", AA64_MACHINE, "virtio-blk-device", bios=UBOOT_AA64, partitioned=True, shell_from=AAVMF_CODE,
             boot_file="EFI/BOOT/BOOTAA64.EFI", start=UBOOT_START, power_off="reset",
             console_adds_cr=True),
]
FIRMWARE_NAMES = sorted(set(f.name for f in FIRMWARES))
ARCHES = sorted(set(f.arch for f in FIRMWARES))


def firmware(name=None, arch=None):
    """The table's entry for a firmware name and architecture; ValueError
    names what there is when there is no such entry. Without a name or an
    architecture, $TOLVEK_FIRMWARE and $TOLVEK_ARCH say which (so a firmware
    test runs on another firmware unchanged), else OVMF on x64."""
    name = name or os.environ.get("TOLVEK_FIRMWARE") or "ovmf"
    arch = arch or os.environ.get("TOLVEK_ARCH") or "x64"
    for entry in FIRMWARES:
        if entry.name == name and entry.arch == arch:
            return entry
    raise ValueError("no firmware %r for %r (firmwares: %s; architectures: %s)" % (
        name, arch, ", ".join(FIRMWARE_NAMES), ", ".join(ARCHES)))


# --- the UEFI Shell of an EDK II firmware file --------------------------------

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The shell unpacked from a firmware file is kept here, one file per firmware
# file (its name, size and time), so a boot does not unpack it again.
SHELL_CACHE = os.path.join(REPO, "build", "firmware-shell")
UEFIEXTRACT = "UEFIExtract"
# The UEFI Shell application's file in EDK II's firmware volumes, and the
# type of the section that holds its PE32 image.
SHELL_FILE_GUID = "7C04A583-9E3E-4F1C-AD65-E05268D0B4D1"
PE32_SECTION_TYPE = "10"


def shell_image(source, cache=SHELL_CACHE):
    """The path of the UEFI Shell image inside the firmware file source,
    unpacked with UEFIExtract on first use."""
    stat = os.stat(source)
    cached = os.path.join(cache, "%s-%d-%d-shell.efi" % (
        os.path.basename(source), stat.st_size, stat.st_mtime_ns))
    if os.path.isfile(cached):
        return cached
    os.makedirs(cache, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="unpack-", dir=cache) as scratch:
        out = os.path.join(scratch, "shell")
        try:
            done = subprocess.run([UEFIEXTRACT, source, SHELL_FILE_GUID, "-o", out, "-m", "body",
                                   "-t", PE32_SECTION_TYPE], cwd=scratch, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT)
        except FileNotFoundError:
            raise OSError("no %s to take the UEFI Shell out of %s (tools/install-deps installs "
                          "uefitool-cli)" % (UEFIEXTRACT, source))
        body = os.path.join(out, "body.bin")
        if done.returncode != 0 or not os.path.isfile(body):
            raise OSError("%s found no UEFI Shell in %s: %s" % (
                UEFIEXTRACT, source, done.stdout.decode("latin-1").strip()))
        with open(body, "rb") as handle:
            if handle.read(2) != b"MZ":
                raise OSError("the UEFI Shell taken out of %s is not an image" % source)
        # Whole or not at all: shards booting at once may unpack together.
        os.replace(body, cached)
    return cached


# --- the ESP image ---------------------------------------------------------

def _mtools_env():
    env = dict(os.environ)
    env["MTOOLS_SKIP_CHECK"] = "1"
    return env


def _esp_dirs(path):
    parts = path.replace("\\", "/").strip("/").split("/")[:-1]
    return ["/".join(parts[:i + 1]) for i in range(len(parts))]


def _partition_offset(image):
    """The byte offset of the FAT file system on a disk image: that of its
    type 0xEF partition when sector 0 is a partition table, else 0."""
    with open(image, "rb") as handle:
        sector = handle.read(SECTOR)
    if len(sector) < SECTOR or sector[510:512] != b"\x55\xaa" or sector[0] in (0xEB, 0xE9):
        return 0   # no table, or a FAT boot sector (it starts with a jump)
    for entry in range(4):
        record = sector[446 + 16 * entry:446 + 16 * (entry + 1)]
        if record[4] == 0xEF:
            return struct.unpack_from("<I", record, 8)[0] * SECTOR
    return 0


def _fat(image):
    """The image as mtools names its FAT file system."""
    offset = _partition_offset(image)
    return image if offset == 0 else "%s@@%d" % (image, offset)


def _make_partitioned_disk(image):
    """A disk with an MBR whose one partition, type 0xEF (EFI system), holds
    a FAT16 file system of ESP_MEGABYTES."""
    sectors = ESP_MEGABYTES * 1024 * 1024 // SECTOR
    with open(image, "wb") as handle:
        handle.truncate((PARTITION_START_SECTOR + sectors) * SECTOR)
        # Not bootable, CHS fields "beyond 1024 cylinders", start and size in LBA.
        entry = struct.pack("<B3sB3sII", 0, b"\xfe\xff\xff", 0xEF, b"\xfe\xff\xff",
                            PARTITION_START_SECTOR, sectors)
        handle.seek(446)
        handle.write(entry)
        handle.seek(510)
        handle.write(b"\x55\xaa")
    subprocess.run(["mkfs.vfat", "-F", "16", "-n", "TOLVEKESP", "--offset", str(PARTITION_START_SECTOR),
                    image, str(sectors * SECTOR // 1024)], check=True, stdout=subprocess.DEVNULL)


def make_esp(image, files, fresh=True, partitioned=False):
    """Writes files (ESP path -> host path or bytes) onto a FAT16 image,
    making the image first when fresh or when it does not exist: a bare FAT
    file system, or with partitioned a disk whose one partition holds it."""
    env = _mtools_env()
    if fresh or not os.path.exists(image):
        if os.path.exists(image):
            os.remove(image)
        if partitioned:
            _make_partitioned_disk(image)
        else:
            subprocess.run(["truncate", "-s", ESP_SIZE, image], check=True)
            subprocess.run(["mkfs.vfat", "-F", "16", "-n", "TOLVEKESP", image],
                           check=True, stdout=subprocess.DEVNULL)
    fat = _fat(image)
    made = set()
    with tempfile.TemporaryDirectory(prefix="tolvek-esp-") as scratch:
        for index, (target, source) in enumerate(sorted(files.items())):
            target = target.replace("\\", "/").strip("/")
            for directory in _esp_dirs(target):
                if directory in made:
                    continue
                made.add(directory)
                # mmd fails on a directory that is there already: fine.
                subprocess.run(["mmd", "-i", fat, "::/" + directory], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if isinstance(source, (bytes, bytearray)):
                host = os.path.join(scratch, "f%d" % index)
                with open(host, "wb") as handle:
                    handle.write(source)
            else:
                host = source
                if not os.path.isfile(host):
                    raise FileNotFoundError("no such file for the ESP: %s" % host)
            subprocess.run(["mcopy", "-o", "-i", fat, host, "::/" + target],
                           env=env, check=True, stdout=subprocess.DEVNULL)


def read_esp_file(image, path):
    """The bytes of a file on the ESP image (bare or partitioned), or None
    when it is not there."""
    with tempfile.TemporaryDirectory(prefix="tolvek-esp-") as scratch:
        host = os.path.join(scratch, "out")
        done = subprocess.run(["mcopy", "-n", "-i", _fat(image),
                               "::/" + path.replace("\\", "/").strip("/"), host],
                              env=_mtools_env(), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        if done.returncode != 0 or not os.path.exists(host):
            return None
        with open(host, "rb") as handle:
            return handle.read()


# --- the script and its markers ------------------------------------------------

def _markers(token, index):
    begin = ("%s-B%d" % (token, index)).encode()
    end = ("%s-E%d" % (token, index)).encode()
    return begin, end


def make_script(commands, token, console=None, power_off="reset -s", volume="FS0:"):
    """startup.nsh: echo off, the volume to run on, then each command
    between its markers, then power_off (the command that ends QEMU; None
    for a script that returns to its caller). Lines end in CR LF, as the
    shell's own files do; the file is ASCII, or UCS-2 when a command holds
    any other character."""
    lines = ["@echo -off", volume]
    if console is not None:
        lines.append("mode %d %d" % console)
    for index, command in enumerate(commands):
        begin, end = _markers(token, index)
        lines.append("echo %s" % begin.decode())
        lines.append(command.line)
        lines.append("echo %s %%lasterror%%" % end.decode())
    if power_off is not None:
        lines.append(power_off)
    text = "\r\n".join(lines) + "\r\n"
    if all(ord(c) < 0x80 for c in text):
        return text.encode("ascii")
    # The shell reads a script with a byte-order mark as UCS-2, so any
    # character reaches the image as written.
    return b"\xff\xfe" + text.encode("utf-16-le")


# --- attributes ----------------------------------------------------------------

# The terminal writes colours in ANSI order; the console's attribute uses the
# UEFI order (blue is bit 0, red bit 2).
ANSI_TO_EFI_COLOR = [0, 4, 2, 6, 1, 5, 3, 7]
ESCAPE = re.compile(rb"\x1b\[[0-9;=?]*[A-Za-z]")


def attr_marker(attribute):
    """The marker of an attribute change, as the host runner writes it."""
    return b"{%02X}" % attribute


def _sgr_attribute(sequence, current):
    """The attribute an SGR escape leaves behind."""
    bright, foreground, background = current & 0x08, current & 0x07, (current >> 4) & 0x07
    params = sequence[2:-1]
    for value in [int(p) if p else 0 for p in params.split(b";")]:
        if value == 0:
            bright = 0
        elif value == 1:
            bright = 0x08
        elif 30 <= value <= 37:
            foreground = ANSI_TO_EFI_COLOR[value - 30]
        elif 40 <= value <= 47:
            background = ANSI_TO_EFI_COLOR[value - 40]
    return bright | foreground | (background << 4)


def terminal_attribute(raw, start_attribute=0x07):
    """The attribute in force after the terminal wrote raw."""
    current = start_attribute
    for match in ESCAPE.finditer(raw):
        if match.group(0).endswith(b"m"):
            current = _sgr_attribute(match.group(0), current)
    return current


def clean_output(raw, attrs=False, start_attribute=0x07):
    """Removes the terminal's escapes. With attrs, marks attribute changes
    the way the host runner does: a marker stands before text written in
    another attribute than the text before it (the first text is compared
    with 0x07), and a last marker shows an attribute left in force that
    differs from the last text's."""
    out = []
    current = start_attribute
    marked = 0x07
    position = 0
    pieces = []
    for match in ESCAPE.finditer(raw):
        pieces.append((raw[position:match.start()], None))
        pieces.append((b"", match.group(0)))
        position = match.end()
    pieces.append((raw[position:], None))
    for text, sequence in pieces:
        if sequence is not None:
            if sequence.endswith(b"m"):
                current = _sgr_attribute(sequence, current)
            continue
        if text and attrs and current != marked:
            out.append(attr_marker(current))
            marked = current
        out.append(text)
    if attrs and current != marked:
        out.append(attr_marker(current))
    return b"".join(out)


# --- comparing outputs ---------------------------------------------------------

def show(data):
    """Bytes as one readable line: CR, LF, escapes and 8-bit bytes spelled out."""
    return data.decode("latin-1").encode("unicode_escape").decode("ascii")


def first_difference(expected, actual):
    """The offset of the first byte where two outputs differ (the shorter
    one's length when one is the start of the other)."""
    for index, (a, b) in enumerate(zip(expected, actual)):
        if a != b:
            return index
    return min(len(expected), len(actual))


# --- the boot ------------------------------------------------------------------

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
        command += ["-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + platform.flash[0],
                    "-drive", "if=pflash,format=raw,unit=1,file=" + vars_path]
    if platform.bios:
        command += ["-bios", platform.bios]
    if disk_options is not None:
        return command + list(disk_options) + list(qemu_args)
    disks = [("esp", esp_path, esp_read_only)] + [("disk%d" % (i + 1), path, ro) for i, (path, ro) in enumerate(drives)]
    if platform.disk_device == "virtio-blk-device":
        disks.reverse()  # the virt board fills its virtio-mmio slots from the last one
    for name, path, read_only in disks:
        command += ["-drive", "if=none,id=%s,format=raw,file=%s%s" % (name, path, ",readonly=on" if read_only else ""),
                    "-device", platform.disk_device + ",drive=" + name]
    return command + list(qemu_args)


class _Session:
    """Follows the serial output of one boot and decides when to type."""

    def __init__(self, commands, token, process, stall, platform, disk=None):
        self.commands = commands
        self.disk = disk           # the disk image QEMU writes
        self.process = process
        self.platform = platform
        self.buffer = b""
        self.held_cr = b""         # a CR at the end of a read, until the next
        self.start_step = 0        # steps of platform.start done
        self.start_from = 0        # where the next step's text is looked for
        self.current = -1          # index of the command running, -1 before
        self.command_start = 0     # buffer offset behind its begin marker
        self.next_key = 0
        self.last_output = time.monotonic()
        self.last_write = 0.0      # when the guest last wrote its disk
        self.held_up = 0.0         # seconds of the silence the host held QEMU up
        self.held_up_in_all = 0.0  # the same over the whole boot
        self.last_key = 0.0
        self.last_key_was_esc = False
        self.finished = 0          # commands whose end marker has arrived
        self.finish_step = 0       # steps of platform.finish done
        self.finish_from = None    # where the next one's text is looked for
        self.token = token
        self.stall = stall

    @property
    def script_started(self):
        return self.start_step >= len(self.platform.start)

    def feed(self, data, now):
        if self.platform.console_adds_cr:
            data = self._drop_added_cr(data)
        self.buffer += data
        self.last_output = now
        self.held_up = 0.0
        while not self.script_started:
            text, typed = self.platform.start[self.start_step]
            at = self.buffer.find(text, self.start_from)
            if at < 0:
                break
            self._type(typed, now)
            self.start_step += 1
            self.start_from = at + len(text)
        self._follow_markers()
        self._follow_finish(now)

    def _follow_finish(self, now):
        if not self.script_started or self.finished < len(self.commands):
            return
        if self.finish_from is None:
            self.finish_from = self.start_from
            if self.commands:
                self.finish_from = self.buffer.find(_markers(self.token, len(self.commands) - 1)[1])
        while self.finish_step < len(self.platform.finish):
            text, typed = self.platform.finish[self.finish_step]
            at = self.buffer.find(text, self.finish_from)
            if at < 0:
                return
            self._type(typed, now)
            self.finish_step += 1
            self.finish_from = at + len(text)

    def _drop_added_cr(self, data):
        """What the image wrote, from what a console that writes a CR before
        every LF sent: each CR right before an LF goes (CR CR LF was the
        image's CR LF, CR LF its lone LF)."""
        data = self.held_cr + data
        self.held_cr = b""
        if data.endswith(b"\r"):
            self.held_cr, data = b"\r", data[:-1]
        return data.replace(b"\r\n", b"\n")

    def finish(self):
        """The end of the serial line: a CR held back was the last byte."""
        self.buffer += self.held_cr
        self.held_cr = b""

    def _follow_markers(self):
        while self.finished < len(self.commands):
            index = self.finished
            begin, end = _markers(self.token, index)
            if self.current < index:
                at = self.buffer.find(begin + b"\r\n")
                if at < 0:
                    return
                self.current = index
                self.command_start = at + len(begin) + 2
                self.next_key = 0
            if self.buffer.find(end, self.command_start) < 0:
                return
            self.finished += 1

    def tick(self, now):
        """Types the running command's next key once its output is quiet."""
        if self.current < 0 or self.current >= len(self.commands) or self.current < self.finished:
            return
        keys = self.commands[self.current].keys
        if self.next_key >= len(keys):
            return
        # Quiet since the last output and since the last key: the image has
        # had time to answer the key before it, if it answers at all.
        if now - max(self.last_output, self.last_key) < KEY_IDLE_SECONDS:
            return
        key = keys[self.next_key]
        if (self.last_key_was_esc and key.startswith(SEQUENCE_STARTS)
                and now - self.last_key < ESC_GAP_SECONDS):
            return
        self.next_key += 1
        self._type(key, now)

    def host_report(self, now, held_up, disk_written):
        """What the host did to QEMU since its last report: seconds it held
        QEMU up (wanting a CPU, given none), and whether the guest wrote its
        disk. A write is the guest working, as output would be."""
        self.held_up_in_all += held_up
        if disk_written:
            self.last_write = now
            self.held_up = 0.0
        else:
            self.held_up += held_up

    def silence(self, now):
        """Seconds the guest has been silent of its own accord: no output
        and no disk write, less the time the host held QEMU up."""
        return now - max(self.last_output, self.last_write) - self.held_up

    def stalled(self, now):
        if not self.script_started:
            return self.silence(now) > BOOT_STALL_SECONDS
        if self.current < 0 or self.current < self.finished:
            return False
        keys = self.commands[self.current].keys
        return self.next_key >= len(keys) and self.silence(now) > self.stall

    def _type(self, key, now):
        try:
            self.process.stdin.write(key)
            self.process.stdin.flush()
        except (BrokenPipeError, OSError):
            return
        self.last_key = now
        self.last_key_was_esc = key.endswith(b"\x1b")


def _split_results(session, commands, attrs):
    results = []
    buffer = session.buffer
    for index, command in enumerate(commands):
        result = CommandResult(command.line)
        begin, end = _markers(session.token, index)
        at = buffer.find(begin + b"\r\n")
        if at >= 0:
            start = at + len(begin) + 2
            stop = buffer.find(end, start)
            if stop < 0:
                result.raw = buffer[start:]
            else:
                result.raw = buffer[start:stop]
                line_end = buffer.find(b"\r\n", stop)
                tail = buffer[stop + len(end):line_end if line_end >= 0 else len(buffer)]
                match = re.match(rb"\s*(0x[0-9A-Fa-f]+|[0-9]+)", tail)
                if match:
                    result.lasterror = int(match.group(1), 0)
        if index == session.current:
            result.keys_sent = session.next_key
        elif index < session.finished:
            result.keys_sent = len(command.keys)
        if at >= 0:
            start_attribute = terminal_attribute(buffer[:at])
        else:
            start_attribute = 0x07
        result.output = clean_output(result.raw, attrs=attrs, start_attribute=start_attribute)
        results.append(result)
    return results


def new_token():
    """The marker token of one run: random, so no output can fake a marker."""
    return "TVK" + secrets.token_hex(4).upper()


def run(commands, files=None, timeout=DEFAULT_TIMEOUT, attrs=False,
        esp=None, reuse_esp=False, stall=STALL_SECONDS, console=CONSOLE, platform=None, drives=(),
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
            session = _Session(commands, token, None, stall, platform, disk=esp_path)
            session.drives = (list(drives), esp_read_only)
            result.error = _boot(session, result, scratch, vars_path, esp_path, time.monotonic(), timeout,
                                 disk_options, qemu_args)
            # A boot that hung before the script ran changed nothing: the
            # same disk boots again.
            hung = result.error is not None and result.error.startswith("stalled") and not session.script_started
            if not hung or attempt == BOOT_ATTEMPTS - 1:
                break
            result.boot_failures.append(result.error)
    result.timed_out = result.error is not None and result.error.startswith("timeout")
    result.raw = session.buffer
    result.commands = _split_results(session, commands, attrs)
    result.elapsed = time.monotonic() - started
    return result


def _boot(session, result, scratch, vars_path, esp_path, started, timeout, disk_options=None, qemu_args=()):
    """One boot of QEMU followed by session; returns None or the failure."""
    commands = session.commands
    stderr_path = os.path.join(scratch, "qemu.err")
    with open(stderr_path, "wb") as stderr:
        process = subprocess.Popen(qemu_command(vars_path, esp_path, session.platform, *session.drives,
                                                disk_options=disk_options, qemu_args=qemu_args),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stderr)
    session.process = process
    try:
        error = _drive(session, process, started, timeout, commands)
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
    if error is None and session.finished < len(commands):
        error = "QEMU ended (status %s) before command %d finished: %s" % (
            process.returncode, session.finished, commands[session.finished].line)
    if error is not None and qemu_errors:
        error += "\nqemu: " + qemu_errors
    return error


def _where(session, commands):
    if not session.script_started:
        awaited = session.platform.start[session.start_step][0].decode("latin-1")
        return "before the shell started its script (waiting for %r)" % awaited
    if session.current < 0 or session.current < session.finished:
        return "between commands (after %d of %d)" % (session.finished, len(commands))
    return "in command %d: %s" % (session.current, commands[session.current].line)


def _drive(session, process, started, timeout, commands):
    """Reads the serial line until QEMU ends; returns None or the failure."""
    out = process.stdout.fileno()
    watch = emulator_watch.EmulatorWatch(process.pid, session.disk, time.monotonic())
    while True:
        now = time.monotonic()
        if watch.due(now):
            session.host_report(now, *watch.sample(now))
        # The hard limit, too, counts only the time the host let QEMU run:
        # a loaded machine makes a boot slower, not a failure.
        if now - started - session.held_up_in_all > timeout:
            return "timeout after %.0f s %s" % (timeout, _where(session, commands))
        if session.stalled(now):
            if not session.script_started:
                return "stalled: no output for %.0f s %s" % (BOOT_STALL_SECONDS, _where(session, commands))
            return "stalled: no output for %.0f s %s (waiting for a key?)" % (
                session.stall, _where(session, commands))
        ready, _, _ = select.select([out], [], [], 0.05)
        if ready:
            data = os.read(out, 65536)
            if not data:
                session.finish()
                return None
            session.feed(data, time.monotonic())
        session.tick(time.monotonic())


# --- command line ----------------------------------------------------------------

def main(argv):
    files = {}
    keys = ""
    timeout = DEFAULT_TIMEOUT
    attrs = False
    raw = False
    esp = None
    reuse = False
    name, arch = "ovmf", "x64"
    args = list(argv)
    lines = []
    while args:
        arg = args.pop(0)
        if arg == "--":
            lines = args
            break
        if arg == "--file" and args:
            target, _, host = args.pop(0).partition("=")
            files[target] = host
        elif arg == "--keys" and args:
            keys = args.pop(0)
        elif arg == "--timeout" and args:
            timeout = float(args.pop(0))
        elif arg == "--attrs":
            attrs = True
        elif arg == "--raw":
            raw = True
        elif arg == "--esp" and args:
            esp = args.pop(0)
        elif arg == "--reuse-esp":
            reuse = True
        elif arg == "--firmware" and args:
            name = args.pop(0)
        elif arg == "--arch" and args:
            arch = args.pop(0)
        else:
            lines = [arg] + args
            break
    if not lines:
        sys.stderr.write(__doc__.split("CLI\n---\n")[1])
        return 2
    try:
        commands = [Command(line) for line in lines]
        commands[-1].keys = serial_keys(keys)
        result = run(commands, files=files, timeout=timeout, attrs=attrs,
                     esp=esp, reuse_esp=reuse, platform=firmware(name, arch))
    except (ValueError, OSError, subprocess.CalledProcessError) as error:
        sys.stderr.write("ovmf: %s\n" % error)
        return HARNESS_ERROR
    if raw:
        sys.stdout.buffer.write(result.raw)
    for command in result.commands:
        sys.stdout.buffer.write(command.output)
        sys.stdout.flush()
        if command.lasterror is not None:
            sys.stderr.write("[lasterror 0x%X]\n" % command.lasterror)
    sys.stderr.write("[%.1f s]\n" % result.elapsed)
    if result.error is not None:
        sys.stderr.write("ovmf: %s\n" % result.error)
        return HARNESS_ERROR
    return result.commands[-1].lasterror & 0xFF


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
