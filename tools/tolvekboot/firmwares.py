"""The firmwares and architectures a run can boot, one entry each: how QEMU
starts it, the disk it wants, how its UEFI Shell is reached and how the
script ends. Everything else of a run is the same on every one.

    firmwares.firmware("u-boot", "aa64")   # an entry of FIRMWARES
    firmwares.firmware()                   # $TOLVEK_FIRMWARE / $TOLVEK_ARCH, else OVMF x64

    python3 -m tolvekboot.firmwares --cmake
prints the table as a CMake list, NAME/ARCH per entry in the table's order,
which the firmware tests' CMake file reads at configure time.
"""

import os
import sys

OVMF_CODE = "/usr/share/OVMF/OVMF_CODE_4M.fd"
OVMF_VARS = "/usr/share/OVMF/OVMF_VARS_4M.fd"
AAVMF_CODE = "/usr/share/AAVMF/AAVMF_CODE.fd"
AAVMF_VARS = "/usr/share/AAVMF/AAVMF_VARS.fd"
UBOOT_X64 = "/usr/lib/u-boot/qemu-x86_64/u-boot.rom"
UBOOT_AA64 = "/usr/lib/u-boot/qemu_arm64/u-boot.bin"

# The shell's startup countdown ends with this text; any key but Esc skips it.
COUNTDOWN_TEXT = b"any other key to continue"
SKIP_COUNTDOWN = (COUNTDOWN_TEXT, b" ")


class Firmware:
    """One firmware and architecture a run can boot."""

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


def cmake_list():
    """The table as a CMake list: NAME/ARCH per entry, in order."""
    return ";".join("%s/%s" % (entry.name, entry.arch) for entry in FIRMWARES)


def main(argv):
    if argv != ["--cmake"]:
        sys.stderr.write("usage: python3 -m tolvekboot.firmwares --cmake\n")
        return 2
    sys.stdout.write(cmake_list() + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
