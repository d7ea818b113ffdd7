#!/usr/bin/env python3
"""Tests of tools/check-image against small hand-made PE images and COFF
objects: one valid fixture, and one field broken per case."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

CHECK_IMAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                           "tools", "check-image")

PE_OFFSET = 0x40
OPTIONAL_SIZE = 240


def section_header(name):
    return name.ljust(8, b"\0")[:8] + bytes(32)


def image(machine=0x8664, magic=0x20B, subsystem=10, imports=(0, 0),
          sections=(b".text", b".rdata", b".data", b".reloc")):
    """A PE32+ image with just the headers check-image reads."""
    dos = b"MZ" + bytes(PE_OFFSET - 2)
    dos = dos[:0x3C] + struct.pack("<I", PE_OFFSET) + dos[0x40:]
    coff = struct.pack("<HHIIIHH", machine, len(sections), 0, 0, 0, OPTIONAL_SIZE, 0x22)
    optional = bytearray(OPTIONAL_SIZE)
    struct.pack_into("<H", optional, 0, magic)
    struct.pack_into("<H", optional, 68, subsystem)
    struct.pack_into("<I", optional, 108, 16)
    struct.pack_into("<II", optional, 112 + 1 * 8, *imports)
    table = b"".join(section_header(name) for name in sections)
    return dos + b"PE\0\0" + coff + bytes(optional) + table


def coff_object(names):
    """A COFF object whose sections carry names; a name longer than eight
    characters goes to the string table as "/offset", as compilers write it."""
    strings = b""
    headers = []
    for name in names:
        if len(name) > 8:
            headers.append(section_header(b"/%d" % (4 + len(strings))))
            strings += name + b"\0"
        else:
            headers.append(section_header(name))
    symbols_at = 20 + 40 * len(names)
    coff = struct.pack("<HHIIIHH", 0x8664, len(names), 0, symbols_at, 0, 0, 0)
    return coff + b"".join(headers) + struct.pack("<I", 4 + len(strings)) + strings


class CheckImageTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="check-image-")
        self.addCleanup(self.scratch.cleanup)

    def write(self, name, data):
        path = os.path.join(self.scratch.name, name)
        with open(path, "wb") as handle:
            handle.write(data)
        return path

    def check(self, subsystem, *files):
        done = subprocess.run([sys.executable, CHECK_IMAGE, "--subsystem", str(subsystem)] + list(files),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return done.returncode, done.stdout.decode() + done.stderr.decode()

    def test_valid_images_pass_silently(self):
        for subsystem in (10, 11):
            with self.subTest(subsystem=subsystem):
                path = self.write("good.efi", image(subsystem=subsystem))
                objects = self.write("good.obj", coff_object([b".text", b".rdata", b".llvm_addrsig"]))
                self.assertEqual(self.check(subsystem, path, objects), (0, ""))

    def test_each_broken_field_is_named(self):
        cases = [
            ("wrong subsystem", image(subsystem=11), "subsystem 11, expected 10"),
            ("32-bit machine", image(machine=0x14C), "machine 0x14C, expected 0x8664"),
            ("PE32, not PE32+", image(magic=0x10B), "not PE32+"),
            ("imports", image(imports=(0x3000, 40)), "import directory"),
            ("constructor section", image(sections=(b".text", b".CRT$XCU")), ".CRT$XCU"),
            ("ctors section", image(sections=(b".text", b".ctors")), ".ctors"),
            ("not a PE file", b"#!/bin/sh\n" + bytes(100), "no MZ header"),
            ("truncated", image()[:PE_OFFSET + 10], "no PE signature"),
        ]
        for name, data, fault in cases:
            with self.subTest(name=name):
                status, output = self.check(10, self.write("bad.efi", data))
                self.assertEqual(status, 1)
                self.assertIn(fault, output)

    def test_initialiser_sections_of_the_objects(self):
        good = self.write("good.efi", image())
        cases = [
            (".CRT$XCU", [b".text", b".CRT$XCU"]),
            (".init_array", [b".text", b".init_array"]),  # a long name, in the string table
        ]
        for fault, names in cases:
            with self.subTest(section=fault):
                status, output = self.check(10, good, self.write("ctor.obj", coff_object(names)))
                self.assertEqual(status, 1)
                self.assertIn("ctor.obj: holds an initialiser section " + fault, output)

    def test_usage(self):
        status, output = self.check("x", self.write("good.efi", image()))
        self.assertEqual(status, 2)
        self.assertIn("usage", output)


if __name__ == "__main__":
    unittest.main()
