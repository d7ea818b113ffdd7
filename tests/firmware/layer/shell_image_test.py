#!/usr/bin/env python3
"""Tests of tolvekboot.shell_image: the shell taken out of a firmware file
once, UEFIExtract stood in for."""

import os
import tempfile
import unittest

from tolvekboot import shell_image


class ShellImageTest(unittest.TestCase):
    """The shell is unpacked once per firmware file; UEFIExtract stands in."""

    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="layer-shell-")
        self.addCleanup(scratch.cleanup)
        self.scratch = scratch.name
        self.firmware_file = os.path.join(self.scratch, "CODE.fd")
        with open(self.firmware_file, "wb") as handle:
            handle.write(b"firmware volume")
        self.calls = os.path.join(self.scratch, "calls")
        saved = shell_image.UEFIEXTRACT
        self.addCleanup(setattr, shell_image, "UEFIEXTRACT", saved)

    def fake_extract(self, body):
        path = os.path.join(self.scratch, "UEFIExtract")
        with open(path, "w") as handle:
            handle.write("#!/bin/sh\necho \"$@\" >> %s\n%s\n" % (self.calls, body))
        os.chmod(path, 0o755)
        shell_image.UEFIEXTRACT = path

    def test_unpacked_once_and_cached(self):
        # Arguments: FILE GUID -o DIR -m body -t 10
        self.fake_extract('mkdir -p "$4" && printf "MZ shell" > "$4/body.bin"')
        cache = os.path.join(self.scratch, "cache")
        first = shell_image.shell_image(self.firmware_file, cache)
        second = shell_image.shell_image(self.firmware_file, cache)
        self.assertEqual(first, second)
        with open(first, "rb") as handle:
            self.assertEqual(handle.read(), b"MZ shell")
        with open(self.calls) as handle:
            calls = handle.read().splitlines()
        self.assertEqual(len(calls), 1)
        self.assertIn(shell_image.SHELL_FILE_GUID + " -o ", calls[0])
        self.assertTrue(calls[0].endswith("-m body -t 10"))
        self.assertEqual(os.listdir(cache), [os.path.basename(first)], "no scratch left behind")

    def test_a_firmware_without_the_shell_is_named(self):
        self.fake_extract('echo "Guid failed with 8 code!"; exit 8')
        with self.assertRaisesRegex(OSError, "found no UEFI Shell in .*CODE.fd: Guid failed"):
            shell_image.shell_image(self.firmware_file, os.path.join(self.scratch, "cache"))

    def test_what_is_not_an_image_is_refused(self):
        self.fake_extract('mkdir -p "$4" && printf "garbage" > "$4/body.bin"')
        with self.assertRaisesRegex(OSError, "is not an image"):
            shell_image.shell_image(self.firmware_file, os.path.join(self.scratch, "cache"))


if __name__ == "__main__":
    unittest.main()
