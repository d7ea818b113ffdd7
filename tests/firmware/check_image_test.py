#!/usr/bin/env python3
"""Tests of tools/check-image against small hand-made PE images and COFF
objects: one valid fixture, and one field broken per case."""

import os
import shutil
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
HEADERS_SIZE = 0x400
SECTION_SIZE = 0x200
# Section flags by name: code (executable, readable), read-only data,
# writable data, relocations (discardable).
CODE = 0x60000020
FLAGS = {b".text": CODE, b".rdata": 0x40000040, b".data": 0xC0000040, b".reloc": 0x42000040}
DATA = 0xC0000040


def section_header(name, size=0, rva=0, raw_at=0, characteristics=0):
    return (name.ljust(8, b"\0")[:8]
            + struct.pack("<IIIIIIHHI", size, rva, size, raw_at, 0, 0, 0, 0, characteristics))


def image(machine=0x8664, magic=0x20B, subsystem=10, imports=(0, 0),
          sections=(b".text", b".rdata", b".data", b".reloc"), code=b"\xc3",
          section_alignment=0x1000, file_alignment=0x200, flags=None, relocations=True,
          entry=0x1000, file_characteristics=0x22):
    """A PE32+ image laid out as lld-link lays one out: section i at RVA
    0x1000 * (i + 1), its bytes in the file behind the headers, the first
    section holding code (at least a ret) and the entry, base relocations in
    .reloc. Each argument breaks one field of it."""
    dos = b"MZ" + bytes(PE_OFFSET - 2)
    dos = dos[:0x3C] + struct.pack("<I", PE_OFFSET) + dos[0x40:]
    coff = struct.pack("<HHIIIHH", machine, len(sections), 0, 0, 0, OPTIONAL_SIZE, file_characteristics)
    optional = bytearray(OPTIONAL_SIZE)
    struct.pack_into("<H", optional, 0, magic)
    struct.pack_into("<I", optional, 16, entry)
    struct.pack_into("<Q", optional, 24, IMAGE_BASE)
    struct.pack_into("<II", optional, 32, section_alignment, file_alignment)
    struct.pack_into("<I", optional, 56, 0x1000 * (len(sections) + 1))
    struct.pack_into("<I", optional, 60, HEADERS_SIZE)
    struct.pack_into("<H", optional, 68, subsystem)
    struct.pack_into("<I", optional, 108, 16)
    struct.pack_into("<II", optional, 112 + 1 * 8, *imports)
    table = b""
    body = b""
    for index, name in enumerate(sections):
        size = SECTION_SIZE if index or len(code) <= SECTION_SIZE else len(code)
        characteristics = (flags or {}).get(name, FLAGS.get(name, DATA))
        if name == b".reloc" and relocations:
            struct.pack_into("<II", optional, 112 + 5 * 8, 0x1000 * (index + 1), 8)
        table += section_header(name, size, 0x1000 * (index + 1), HEADERS_SIZE + len(body), characteristics)
        body += (code if index == 0 else b"").ljust(size, b"\0")
    headers = dos + b"PE\0\0" + coff + bytes(optional) + table
    return headers.ljust(HEADERS_SIZE, b"\0") + body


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


# x64 code with a jump table as the compiler lays one out: blocks, the
# dispatch (leaq of the table, movslq of an entry, add, jmp), padding, then
# the table's offsets from its own start (0x28) back to the blocks at 0x04
# and 0x05. Read as instructions, those offsets are x87 ones (dc ff, dd ff).
JUMP_TABLE_CODE = (b"\x48\x89\xc8\x90"                 # movq %rcx, %rax; nop
                   b"\xc3\xc3"                          # the two blocks
                   b"\x48\x8d\x05\x1b\x00\x00\x00"      # leaq 0x28(%rip), %rax
                   b"\x48\x63\x0c\x88"                  # movslq (%rax,%rcx,4), %rcx
                   b"\x48\x01\xc1\xff\xe1"              # addq %rax, %rcx; jmpq *%rcx
                   + b"\x90" * 0x12
                   + struct.pack("<ii", 0x04 - 0x28, 0x05 - 0x28))

# A module compiled for link-time optimisation, in LLVM's text form; the
# constructor list is what a global with a dynamic initialiser leaves.
BITCODE_MODULE = """target triple = "x86_64-unknown-windows"
@value = global i32 0
define void @entry() {
  ret void
}
"""
BITCODE_CONSTRUCTOR = """@llvm.global_ctors = appending global [1 x { i32, void ()*, i8* }] [{ i32, void ()*, i8* } { i32 65535, void ()* @entry, i8* null }]
"""
LLVM_AS = next((shutil.which(name) for name in ("llvm-as-14", "llvm-as") if shutil.which(name)), None)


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
            ("constructor section", image(sections=(b".text", b".CRT$XCU", b".reloc")), ".CRT$XCU"),
            ("ctors section", image(sections=(b".text", b".ctors", b".reloc")), ".ctors"),
            ("not a PE file", b"#!/bin/sh\n" + bytes(100), "no MZ header"),
            ("truncated", image()[:PE_OFFSET + 10], "no PE signature"),
            ("section table cut", image()[:PE_OFFSET + 24 + OPTIONAL_SIZE + 50], "section table runs past"),
            ("section bytes cut", image()[:HEADERS_SIZE + 3 * SECTION_SIZE], "section .reloc runs past the end"),
            ("writable code", image(flags={b".text": CODE | 0x80000000}), "section .text is writable and executable"),
            ("section alignment", image(section_alignment=0x200), "section alignment 0x200, not a multiple of 4 KiB"),
            ("file alignment", image(file_alignment=0x300), "file alignment 0x300 is not a power of two"),
            ("no relocations", image(relocations=False), "has no base relocations"),
            ("relocations stripped", image(file_characteristics=0x23), "has no base relocations"),
            ("entry in data", image(entry=0x3000), "entry 0x3000 is not in an executable section"),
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

    def test_jump_tables_in_code_are_data(self):
        cases = [
            ("table, then plain code", JUMP_TABLE_CODE + b"\x48\x89\xc8\xc3", None),
            ("table, then SSE code", JUMP_TABLE_CODE + b"\x0f\x28\xc1\xc3",
             "in .text at offset 0x30: movaps %xmm1, %xmm0"),
            ("x87 code where no table is", b"\x48\x89\xc8" + JUMP_TABLE_CODE[-8:] + b"\xc3",
             "in .text at offset 0x3: fdivr"),
        ]
        for name, code, fault in cases:
            with self.subTest(name=name):
                status, output = self.check(10, self.write("table.efi", image(code=code)))
                if fault is None:
                    self.assertEqual((status, output), (0, ""))
                else:
                    self.assertEqual(status, 1, output)
                    self.assertIn(fault, output)
                    if "movaps" in fault:  # the table itself is not named
                        self.assertEqual(output.count("check-image:"), 1, output)

    @unittest.skipIf(LLVM_AS is None, "no llvm-as to write bitcode objects")
    def test_bitcode_objects_are_read_for_constructor_lists(self):
        good = self.write("good.efi", image())
        cases = [
            ("no constructors", BITCODE_MODULE, None),
            ("constructor list", BITCODE_MODULE + BITCODE_CONSTRUCTOR, "@llvm.global_ctors"),
            ("destructor list", BITCODE_MODULE + BITCODE_CONSTRUCTOR.replace("ctors", "dtors"),
             "@llvm.global_dtors"),
        ]
        for name, module, fault in cases:
            with self.subTest(name=name):
                source = self.write("module.ll", module.encode())
                object_path = os.path.join(self.scratch.name, "module.obj")
                subprocess.run([LLVM_AS, source, "-o", object_path], check=True)
                status, output = self.check(10, good, object_path)
                if fault is None:
                    self.assertEqual((status, output), (0, ""))
                else:
                    self.assertEqual((status, output), (1, "check-image: %s: holds a constructor list %s: "
                                                            "a global needs code to run\n" % (object_path, fault)))

    def test_an_unreadable_bitcode_object_is_a_fault(self):
        good = self.write("good.efi", image())
        broken = self.write("broken.obj", b"BC\xc0\xde" + bytes(40))
        status, output = self.check(10, good, broken)
        self.assertEqual(status, 1)
        self.assertIn("broken.obj: cannot read LLVM bitcode", output)

    def test_usage(self):
        status, output = self.check("x", self.write("good.efi", image()))
        self.assertEqual(status, 2)
        self.assertIn("usage", output)


if __name__ == "__main__":
    unittest.main()
