#!/usr/bin/env python3
"""Tests of tolvekboot.firmwares: the table's lookup, each firmware's QEMU
command and power-off, and the list the firmware tests' CMake file reads."""

import copy
import subprocess
import sys
import unittest

from tolvekboot import boot, firmwares, script


class FirmwareTableTest(unittest.TestCase):
    def test_lookup(self):
        self.assertEqual((firmwares.firmware().name, firmwares.firmware().arch), ("ovmf", "x64"))
        for name in ("ovmf", "u-boot"):
            for arch in ("x64", "aa64"):
                with self.subTest(name=name, arch=arch):
                    entry = firmwares.firmware(name, arch)
                    self.assertEqual((entry.name, entry.arch), (name, arch))
        with self.assertRaisesRegex(ValueError, "no firmware 'coreboot' for 'x64' "
                                                "\\(firmwares: ovmf, u-boot; architectures: aa64, x64\\)"):
            firmwares.firmware("coreboot")
        with self.assertRaises(ValueError):
            firmwares.firmware("ovmf", "ia32")

    def test_qemu_command_of_each_firmware(self):
        def command(name, arch):
            return boot.qemu_command("vars.fd", "esp.img", firmwares.firmware(name, arch))
        ovmf_x64 = command("ovmf", "x64")
        self.assertEqual(ovmf_x64[:3], ["qemu-system-x86_64", "-machine", "q35,accel=tcg"])
        self.assertIn("if=pflash,format=raw,unit=1,file=vars.fd", ovmf_x64)
        self.assertNotIn("-bios", ovmf_x64)
        uboot_x64 = command("u-boot", "x64")
        self.assertEqual(uboot_x64[:3], ["qemu-system-x86_64", "-machine", "pc,accel=tcg"])
        self.assertEqual(uboot_x64[uboot_x64.index("-bios") + 1], firmwares.UBOOT_X64)
        self.assertFalse(any("pflash" in arg for arg in uboot_x64))
        aavmf = command("ovmf", "aa64")
        self.assertEqual(aavmf[:7], ["qemu-system-aarch64", "-machine", "virt", "-accel", "tcg,thread=single",
                                     "-cpu", "cortex-a57"])
        self.assertIn("if=pflash,format=raw,unit=0,readonly=on,file=" + firmwares.AAVMF_CODE, aavmf)
        uboot_aa64 = command("u-boot", "aa64")
        self.assertEqual(uboot_aa64[-1], "virtio-blk-device,drive=esp")
        for entry in firmwares.FIRMWARES:
            with self.subTest(name=entry.name, arch=entry.arch):
                line = boot.qemu_command("vars.fd", "esp.img", entry)
                self.assertIn("-no-reboot", line, "a reset must end QEMU")
                self.assertIn("if=none,id=esp,format=raw,file=esp.img", line)

    def test_paths_with_commas_are_not_read_as_options(self):
        for entry in firmwares.FIRMWARES:
            with self.subTest(name=entry.name, arch=entry.arch):
                platform = copy.copy(entry)
                if platform.flash:
                    platform.flash = ("/a,b/code.fd", platform.flash[1])
                if platform.bios:
                    platform.bios = "/a,b/u-boot.rom"
                line = boot.qemu_command("/t,1/vars.fd", "/t,1/e.img,readonly=on", platform,
                                         drives=[("/t,1/d.img", False)])
                self.assertIn("if=none,id=esp,format=raw,file=/t,,1/e.img,,readonly=on", line)
                self.assertIn("if=none,id=disk1,format=raw,file=/t,,1/d.img", line)
                if platform.flash:
                    self.assertIn("if=pflash,format=raw,unit=0,readonly=on,file=/a,,b/code.fd", line)
                    self.assertIn("if=pflash,format=raw,unit=1,file=/t,,1/vars.fd", line)
                else:
                    # -bios takes its path as it is.
                    self.assertEqual(line[line.index("-bios") + 1], "/a,b/u-boot.rom")
        self.assertEqual(boot.qemu_value(b"S,N"), b"S,,N")

    def test_script_ends_with_the_firmwares_power_off(self):
        made = script.make_script([script.Command("a.efi")], "TOK", power_off="reset")
        self.assertTrue(made.endswith(b"echo TOK-E0 %lasterror%\r\nreset\r\n"))
        self.assertEqual(firmwares.firmware("u-boot", "x64").power_off, "reset")
        self.assertEqual(firmwares.firmware("ovmf", "x64").power_off, "reset -s")


class CMakeListTest(unittest.TestCase):
    def test_the_table_as_the_tests_cmake_file_reads_it(self):
        done = subprocess.run([sys.executable, "-m", "tolvekboot.firmwares", "--cmake"], stdout=subprocess.PIPE,
                              check=True)
        self.assertEqual(done.stdout, b"ovmf/x64;u-boot/x64;ovmf/aa64;u-boot/aa64\n")
        first = done.stdout.decode().split(";")[0].split("/")
        default = firmwares.firmware()
        self.assertEqual(first, [default.name, default.arch], "the first entry is the default one")

    def test_anything_else_is_refused(self):
        done = subprocess.run([sys.executable, "-m", "tolvekboot.firmwares"], stderr=subprocess.PIPE)
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"usage:", done.stderr)


if __name__ == "__main__":
    unittest.main()
