"""Boots the release's boot media the way a machine does: the USB image as a
stick, the ISO as a CD and written to a stick, on the firmwares of the
boot layer's table, with no disk of the boot layer's own: the medium's shell and its
startup.nsh run as they would on a user's machine.

    python3 -m tolvekboot.media.boot --cmake
prints BOOTS as a CMake list, NAME/FIRMWARE/ARCH per entry, which the
firmware tests' CMake file reads at configure time.

Python API
----------
    from tolvekboot.media import boot as media_boot
    entry = media_boot.boot("ovmf-x64-usb")           # an entry of BOOTS
    result = media_boot.run_release(entry, dist_dir)  # the medium as built
    result.raw                                        # the serial line, with
                                                      # what was typed at the end
    result = media_boot.run_provision(entry, dist_dir, files, commands, target, token)
    result.commands[i]                                # as tolvekboot.boot.run's

    result = media_boot.run_medium(entry, dist_dir, files, steps, other_disk=path, other_first=True)

run_release boots the medium unchanged, with no key typed: the medium's
launcher starts its shell with no countdown and whatever the board's load
options. It waits for the start to end at the shell's prompt, types the
start script's path there to run it a second time, shows %path% after each
run, and on firmware that has a boot manager types "dmpstore BootCurrent"
and "bcfg boot dump", so the output shows which boot option ran; then it
ends QEMU. run_provision boots a copy of the medium with files added (a
provision.nsh made of commands between the run's markers, test images,
marked as make-media marks it) and a second, writable disk target (a FAT
image) beside it; the commands' results come back as from
tolvekboot.boot.run. run_medium boots a copy with files added and,
optionally, another disk before or after it, and types steps (text
awaited, bytes typed) once the shell has started.
"""

import copy
import os
import shutil
import sys
import tempfile

from tolvekboot import boot as layer
from tolvekboot import fat
from tolvekboot.firmwares import firmware
from tolvekboot.media import gpt
from tolvekboot.media.build import ISO_IMAGE, USB_IMAGE
from tolvekboot.media.provision import marked_files

# The end of the shell's prompt, whatever its folder ("FS1:\\captures> ").
PROMPT = b"> "
# The start script's last line when no provision.nsh ran, and its line
# after one.
START_DONE = b"TolvekSata: TolvekSata.efi /? lists the commands."
PROVISION_DONE = b"TolvekSata: provision.nsh ended with status"
PROVISION_STOPPED = b"TolvekSata: provision.nsh stopped before its end"
# The start script a second time, typed at the prompt, and the path shown
# after each run, between brackets.
START_AGAIN = b"%TolvekMedium%\\EFI\\BOOT\\startup.nsh\r"
SHOW_PATH = b"echo [%path%]\r"
RELEASE_TIMEOUT = 120.0
PROVISION_TIMEOUT = 180.0


class MediaBoot:
    """One way a machine boots a medium: the firmware of the table,
    which medium, how it is attached, and the keys U-Boot needs."""

    def __init__(self, name, firmware, arch, medium, attach, boot_manager=True):
        self.name = name
        self.firmware = firmware
        self.arch = arch
        self.medium = medium           # USB_IMAGE or ISO_IMAGE
        self.attach = attach           # "stick", "cd" or "disk"
        self.boot_manager = boot_manager   # BootCurrent shows what booted

    def platform(self):
        return firmware(self.firmware, self.arch)


# U-Boot x86's default bootargs ("root=/dev/sdb3 init=/sbin/init rootwait
# ro") are the load options of the image it boots; the medium's launcher
# does not hand them to the shell, so U-Boot boots the medium untouched too.
BOOTS = [
    MediaBoot("ovmf-x64-usb", "ovmf", "x64", USB_IMAGE, "stick"),
    MediaBoot("ovmf-aa64-usb", "ovmf", "aa64", USB_IMAGE, "stick"),
    MediaBoot("uboot-x64-usb", "u-boot", "x64", USB_IMAGE, "disk", boot_manager=False),
    MediaBoot("uboot-aa64-usb", "u-boot", "aa64", USB_IMAGE, "disk", boot_manager=False),
    MediaBoot("ovmf-x64-iso", "ovmf", "x64", ISO_IMAGE, "cd"),
    MediaBoot("ovmf-aa64-iso", "ovmf", "aa64", ISO_IMAGE, "cd"),
    MediaBoot("ovmf-x64-iso-stick", "ovmf", "x64", ISO_IMAGE, "stick"),
]


def boot(name):
    for entry in BOOTS:
        if entry.name == name:
            return entry
    raise ValueError("no media boot %r (boots: %s)" % (name, ", ".join(b.name for b in BOOTS)))


def medium_drives(entry, path):
    """QEMU's options that attach the medium at path."""
    drive = "if=none,id=medium,format=raw,file=" + layer.qemu_value(path)
    if entry.attach == "stick":
        return ["-device", "qemu-xhci", "-drive", drive, "-device", "usb-storage,drive=medium"]
    if entry.attach == "cd" and entry.arch == "x64":
        # q35's own AHCI controller.
        return ["-drive", drive + ",media=cdrom,readonly=on", "-device", "ide-cd,drive=medium"]
    if entry.attach == "cd":
        return ["-device", "virtio-scsi-pci", "-drive", drive + ",media=cdrom,readonly=on",
                "-device", "scsi-cd,drive=medium"]
    # U-Boot boots the disk on the board's own disk device. (On an IDE disk
    # of QEMU's pc board U-Boot x86 boots it too, but its UEFI reads the
    # disk so slowly that the shell, which reads a script a byte at a
    # time, takes 35 s over the start script.)
    return ["-drive", drive, "-device", entry.platform().disk_device + ",drive=medium"]


def target_drives(entry, path):
    """QEMU's options that attach the second, writable disk."""
    drive = ["-drive", "if=none,id=target,format=raw,file=" + layer.qemu_value(path)]
    return drive + ["-device", entry.platform().disk_device + ",drive=target"]


def _platform(entry, finish):
    """The table's firmware with the keys of this boot: none until the
    shell has run its start script (the launcher skips the countdown), then
    finish once the last command has ended."""
    platform = copy.copy(entry.platform())
    platform.start = []
    platform.finish = list(finish)
    return platform


def _power_off(entry):
    return entry.platform().power_off.encode("ascii") + b"\r"


def run_release(entry, dist_dir):
    """Boots the medium as built; a stick gets a copy, as a stick is writable."""
    steps = [(START_DONE, SHOW_PATH), (PROMPT, START_AGAIN), (START_DONE, SHOW_PATH)]
    if entry.boot_manager:
        steps += [(PROMPT, b"dmpstore BootCurrent\r"), (PROMPT, b"bcfg boot dump\r")]
    steps.append((PROMPT, _power_off(entry)))
    with tempfile.TemporaryDirectory(prefix="tolvek-media-") as scratch:
        path = os.path.join(dist_dir, entry.medium)
        if entry.attach != "cd":
            path = shutil.copyfile(path, os.path.join(scratch, entry.medium))
        return layer.run([], timeout=RELEASE_TIMEOUT, platform=_platform(entry, steps),
                        disk_options=medium_drives(entry, path))


def run_medium(entry, dist_dir, files, steps, other_disk=None, other_first=False):
    """Boots a copy of the medium with files added, another disk
    (other_disk, a FAT image) before or after it, and types steps; the
    machine is powered off after the last."""
    steps = list(steps) + [(PROMPT, _power_off(entry))]
    with tempfile.TemporaryDirectory(prefix="tolvek-media-") as scratch:
        medium = shutil.copyfile(os.path.join(dist_dir, entry.medium), os.path.join(scratch, entry.medium))
        if files:
            _add_files(medium, files)
        drives = medium_drives(entry, medium)
        if other_disk is not None:
            other = target_drives(entry, other_disk)
            drives = other + drives if other_first else drives + other
        return layer.run([], timeout=RELEASE_TIMEOUT, platform=_platform(entry, steps), disk_options=drives)


def _add_files(medium, files):
    """Writes files (path -> host path or bytes) into the medium's FAT
    (its EFI system partition; the ISO's appended one)."""
    with open(medium, "rb") as handle:
        offset = gpt.esp_offset(handle.read(64 * 1024))
    fat.write_files("%s@@%d" % (medium, offset), files, epoch=0)


def run_provision(entry, dist_dir, files, commands, target, token):
    """Boots a copy of the medium with files added and target beside it;
    files must hold the provision.nsh that carries the markers of token."""
    steps = [(PROVISION_DONE, b""), (PROMPT, _power_off(entry))]
    with tempfile.TemporaryDirectory(prefix="tolvek-media-") as scratch:
        medium = shutil.copyfile(os.path.join(dist_dir, entry.medium), os.path.join(scratch, entry.medium))
        files = dict(files)
        files.update(marked_files(files["provision.nsh"]))
        _add_files(medium, files)
        drives = medium_drives(entry, medium) + target_drives(entry, target)
        if entry.platform().disk_device == "virtio-blk-device":
            # QEMU's virt board numbers these devices from the last one
            # given, and U-Boot's own boot looks at virtio 0 alone: the
            # medium is given last, as a machine's boot disk comes first.
            drives = target_drives(entry, target) + medium_drives(entry, medium)
        return layer.run(commands, timeout=PROVISION_TIMEOUT, platform=_platform(entry, steps),
                        disk_options=drives, token=token)


def cmake_list():
    """BOOTS as a CMake list: NAME/FIRMWARE/ARCH per entry, in order."""
    return ";".join("%s/%s/%s" % (entry.name, entry.firmware, entry.arch) for entry in BOOTS)


if __name__ == "__main__":
    if sys.argv[1:] != ["--cmake"]:
        sys.exit("usage: python3 -m tolvekboot.media.boot --cmake")
    print(cmake_list())
