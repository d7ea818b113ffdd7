#!/usr/bin/env python3
"""Tests of tolvekboot.esp: the bare and the partitioned ESP image."""

import os
import struct
import tempfile
import unittest

from tolvekboot import esp


class DiskTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="layer-disk-")
        self.addCleanup(scratch.cleanup)
        self.scratch = scratch.name

    def test_partitioned_disk_holds_the_files_in_its_efi_partition(self):
        disk = os.path.join(self.scratch, "disk.img")
        esp.make_esp(disk, {"EFI/BOOT/BOOTX64.EFI": b"MZshell", "a.txt": b"first"}, partitioned=True)
        with open(disk, "rb") as handle:
            mbr = handle.read(512)
        self.assertEqual(mbr[510:], b"\x55\xaa")
        self.assertEqual(mbr[446 + 4], 0xEF)
        start, sectors = struct.unpack_from("<II", mbr, 446 + 8)
        self.assertEqual((start, sectors), (2048, 32 * 2048))
        self.assertEqual(os.path.getsize(disk), (start + sectors) * 512)
        self.assertEqual(esp.partition_offset(disk), 1024 * 1024)
        self.assertEqual(esp.read_esp_file(disk, "EFI/BOOT/BOOTX64.EFI"), b"MZshell")
        esp.make_esp(disk, {"a.txt": b"second"}, fresh=False, partitioned=True)
        self.assertEqual(esp.read_esp_file(disk, "a.txt"), b"second")
        self.assertEqual(esp.read_esp_file(disk, "EFI/BOOT/BOOTX64.EFI"), b"MZshell", "kept")

    def test_bare_fat_image_is_read_at_offset_0(self):
        image = os.path.join(self.scratch, "esp.img")
        esp.make_esp(image, {"a.txt": b"bare"})
        self.assertEqual(esp.partition_offset(image), 0)
        self.assertEqual(esp.read_esp_file(image, "a.txt"), b"bare")


if __name__ == "__main__":
    unittest.main()
