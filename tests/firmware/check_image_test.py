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


IMAGE_BASE = 0x140000000
CODE_RVA = 0x1000
CODE_AT = 0x400
CODE = 0x60000020  # code, executable, readable


def section_header(name, size=0, rva=0, raw_at=0, characteristics=0):
    return (name.ljust(8, b"\0")[:8]
            + struct.pack("<IIIIIIHHI", size, rva, size, raw_at, 0, 0, 0, 0, characteristics))


def image(machine=0x8664, magic=0x20B, subsystem=10, imports=(0, 0),
          sections=(b".text", b".rdata", b".data", b".reloc"), code=None):
    """A PE32+ image with just the headers check-image reads; with code, a
    first section .text holding those bytes, as the disassembler reads it."""
    dos = b"MZ" + bytes(PE_OFFSET - 2)
    dos = dos[:0x3C] + struct.pack("<I", PE_OFFSET) + dos[0x40:]
    count = len(sections) + (1 if code is not None else 0)
    coff = struct.pack("<HHIIIHH", machine, count, 0, 0, 0, OPTIONAL_SIZE, 0x22)
    optional = bytearray(OPTIONAL_SIZE)
    struct.pack_into("<H", optional, 0, magic)
    struct.pack_into("<Q", optional, 24, IMAGE_BASE)
    struct.pack_into("<II", optional, 32, 0x1000, 0x200)
    struct.pack_into("<I", optional, 56, CODE_RVA + 0x1000)
    struct.pack_into("<I", optional, 60, CODE_AT)
    struct.pack_into("<H", optional, 68, subsystem)
    struct.pack_into("<I", optional, 108, 16)
    struct.pack_into("<II", optional, 112 + 1 * 8, *imports)
    table = b""
    if code is not None:
        table += section_header(b".text", len(code), CODE_RVA, CODE_AT, CODE)
    table += b"".join(section_header(name) for name in sections)
    headers = dos + b"PE\0\0" + coff + bytes(optional) + table
    if code is None:
        return headers
    return headers.ljust(CODE_AT, b"\0") + code


# Instructions by their bytes: (bytes, what the fault names, or None for an
# instruction general-register code may hold).
X64_CODE = [
    (b"\x48\x89\xc8", None),                      # movq %rcx, %rax
    (b"\x0f\x28\xc1", "movaps %xmm1, %xmm0"),      # SSE register
    (b"\x0f\x6f\xc1", "movq %mm1, %mm0"),           # MMX register
    (b"\xd9\xee", "fldz"),                          # x87
    (b"\x0f\xae\x5c\x24\x08", "stmxcsr 8(%rsp)"),  # SSE control, no register
    (b"\xc5\xf8\x77", "vzeroupper"),               # AVX, no register
    (b"\xc3", None),                                # retq
]
AA64_CODE = [
    (b"\xe0\x03\x01\xaa", None),                   # mov x0, x1
    (b"\x20\x00\x67\x9e", "fmov d0, x1"),          # FP register
    (b"\x20\x1c\xa1\x4e", "mov v0.16b, v1.16b"),   # SIMD register
    (b"\x00\x44\x1b\xd5", "msr FPCR, x0"),         # FP control register
    (b"\x20\x08\x40\xb9", None),                   # ldr w0, [x1, #8]
    (b"\xc0\x03\x5f\xd6", None),                   # ret
]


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

    def test_vector_and_x87_code_is_named_with_its_offset(self):
        for machine, table in ((0x8664, X64_CODE), (0xAA64, AA64_CODE)):
            code = b"".join(data for data, _ in table)
            path = self.write("code.efi", image(machine=machine, code=code))
            status, output = self.check(10, "--machine", hex(machine), path)
            with self.subTest(machine=hex(machine)):
                self.assertEqual(status, 1, output)
                offset = 0
                expected = []
                for data, fault in table:
                    if fault:
                        expected.append("check-image: %s: code uses vector or floating-point state "
                                        "in .text at offset 0x%X: %s\n" % (path, offset, fault))
                    offset += len(data)
                self.assertEqual(output.replace("\t", " "), "".join(expected))

    def test_general_register_code_passes(self):
        for machine, table in ((0x8664, X64_CODE), (0xAA64, AA64_CODE)):
            code = b"".join(data for data, fault in table if fault is None)
            with self.subTest(machine=hex(machine)):
                path = self.write("code.efi", image(machine=machine, code=code))
                self.assertEqual(self.check(10, "--machine", hex(machine), path), (0, ""))

    def test_many_faults_are_counted_past_the_first_few(self):
        path = self.write("code.efi", image(code=b"\xd9\xee" * 8))
        status, output = self.check(10, path)
        self.assertEqual(status, 1)
        self.assertEqual(output.count("fldz"), 5)
        self.assertIn("3 more such instructions; general registers only", output)

    def test_usage(self):
        status, output = self.check("x", self.write("good.efi", image()))
        self.assertEqual(status, 2)
        self.assertIn("usage", output)


if __name__ == "__main__":
    unittest.main()
