#!/usr/bin/env python3
"""Tests of the release: the tool's image stays within its size, make-dist
writes a complete folder whose sums check, and the folder make dist wrote
is that release.

    release_test.py --image-dir DIR --dist-dir DIR

Exits 77 (skipped) when the image directory holds no TolvekSata.efi, as the
firmware tests do when the UEFI images are not built; the check of DIST is
skipped while make dist has not written it.
"""

import argparse
import hashlib
import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
MAKE_DIST = os.path.join(REPO, "tools", "make-dist")

def load_tool(name):
    """A tool of tools/ (a script without .py) as a module."""
    loader = importlib.machinery.SourceFileLoader(name, os.path.join(REPO, "tools", name))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(name, loader))
    loader.exec_module(module)
    return module


CHECK_REPRODUCIBLE = load_tool("check-reproducible")

# The most bytes the release image may have: it must fit where firmware
# tools are kept (and load fast from a slow stick); the build stays below
# it with room for the changes to come.
IMAGE_LIMIT = 40960
TOOL_IMAGE = "TolvekSata.efi"
# Parts shipped beside the tool once the build makes them.
OPTIONAL_PARTS = ("TolvekSata.man", "RaidCapture.efi")
SUMS = "SHA256SUMS"

OPTIONS = None


def sha256_of(path):
    with open(path, "rb") as handle:
        return hashlib.sha256(handle.read()).hexdigest()


def release_parts(image_dir):
    """The files of the build that a release holds."""
    return [TOOL_IMAGE] + [name for name in OPTIONAL_PARTS if os.path.isfile(os.path.join(image_dir, name))]


def read_sums(folder):
    with open(os.path.join(folder, SUMS), "rb") as handle:
        text = handle.read().decode("ascii")
    sums = {}
    for line in text.splitlines(keepends=True):
        digest, separator, name = line.rstrip("\n").partition("  ")
        sums[name] = (digest, separator, line.endswith("\n"))
    return sums


class ReleaseTest(unittest.TestCase):
    def make_dist(self, out, *files):
        return subprocess.run([sys.executable, MAKE_DIST, "--out", out] + list(files),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def assert_release(self, folder, image_dir):
        """folder holds exactly the release of image_dir, and its sums check."""
        parts = release_parts(image_dir)
        self.assertEqual(sorted(os.listdir(folder)), sorted(parts + [SUMS]))
        sums = read_sums(folder)
        self.assertEqual(sorted(sums), sorted(parts))
        for name in parts:
            with self.subTest(part=name):
                self.assertEqual(sums[name], (sha256_of(os.path.join(folder, name)), "  ", True))
                built = sha256_of(os.path.join(image_dir, name))
                self.assertEqual(sums[name][0], built, "%s in %s is not the one built (make dist writes the "
                                                       "release again)" % (name, folder))
        if shutil.which("sha256sum"):
            done = subprocess.run(["sha256sum", "-c", SUMS], cwd=folder, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT)
            self.assertEqual(done.returncode, 0, done.stdout.decode())
            self.assertEqual(done.stdout.decode(), "".join("%s: OK\n" % name for name in parts))

    def test_the_tool_image_stays_within_40_kib(self):
        size = os.path.getsize(os.path.join(OPTIONS.image_dir, TOOL_IMAGE))
        self.assertLessEqual(size, IMAGE_LIMIT, "%s is %d bytes: more than the %d bytes (40 KiB) the release "
                                                "image may have" % (TOOL_IMAGE, size, IMAGE_LIMIT))

    def test_make_dist_writes_the_parts_and_their_sums(self):
        with tempfile.TemporaryDirectory(prefix="dist-") as scratch:
            out = os.path.join(scratch, "dist")
            os.makedirs(out)
            with open(os.path.join(out, "Stale.efi"), "wb") as handle:
                handle.write(b"an older release's file")
            files = [os.path.join(OPTIONS.image_dir, name) for name in release_parts(OPTIONS.image_dir)]
            done = self.make_dist(out, *files)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assert_release(out, OPTIONS.image_dir)

    def test_make_dist_refuses_an_incomplete_release(self):
        with tempfile.TemporaryDirectory(prefix="dist-") as scratch:
            out = os.path.join(scratch, "dist")
            missing = os.path.join(scratch, "TolvekSata.man")
            cases = [
                ("a missing part", [os.path.join(OPTIONS.image_dir, TOOL_IMAGE), missing],
                 "make-dist: %s: missing: the release needs it\n" % missing),
                ("a part given twice", [os.path.join(OPTIONS.image_dir, TOOL_IMAGE)] * 2,
                 "make-dist: %s: given twice\n" % TOOL_IMAGE),
            ]
            for name, files, fault in cases:
                with self.subTest(case=name):
                    os.makedirs(out, exist_ok=True)
                    done = self.make_dist(out, *files)
                    self.assertEqual((done.returncode, done.stderr.decode()), (1, fault))
                    self.assertFalse(os.path.exists(out), "an incomplete release was left behind")

    def test_two_builds_are_compared_image_by_image(self):
        """check-reproducible's comparison, on two hand-made builds: one
        valid pair, then one thing broken per case."""
        image = b"MZ" + bytes(62) + b"PE\0\0" + bytes(200)
        cases = [
            ("same bytes", {}, {}, []),
            ("one byte differs", {}, {"Tool.efi": image[:-1] + b"\1"}, ["first/Tool.efi: differs from"]),
            ("an image only once", {}, {"Extra.efi": image}, ["the builds made different images"]),
            ("a path inside", {"Tool.efi": image + b"/src/tree/x.cpp"}, {"Tool.efi": image + b"/src/tree/x.cpp"},
             ["first/Tool.efi: holds the build machine's text '/src/tree'"]),
            ("a path in UCS-2", {"Tool.efi": image + "/src/tree".encode("utf-16-le")},
             {"Tool.efi": image + "/src/tree".encode("utf-16-le")},
             ["first/Tool.efi: holds the build machine's text '/src/tree'"]),
        ]
        for name, first_files, second_files, faults in cases:
            with self.subTest(case=name), tempfile.TemporaryDirectory(prefix="builds-") as scratch:
                folders = []
                for folder, changed in (("first", first_files), ("second", second_files)):
                    path = os.path.join(scratch, folder)
                    os.makedirs(path)
                    for image_name, data in dict({"Tool.efi": image, "Driver.efi": image[::-1]}, **changed).items():
                        with open(os.path.join(path, image_name), "wb") as handle:
                            handle.write(data)
                    folders.append(path)
                found = CHECK_REPRODUCIBLE.compare(folders[0], folders[1], ["/src/tree"])
                self.assertEqual(len(found), len(faults), found)
                for fault, expected in zip(found, faults):
                    self.assertIn(expected, fault.replace(scratch + os.sep, ""))

    def test_the_folder_of_make_dist_is_the_release(self):
        if not os.path.isdir(OPTIONS.dist_dir):
            self.skipTest("make dist has not written %s" % OPTIONS.dist_dir)
        self.assert_release(OPTIONS.dist_dir, OPTIONS.image_dir)


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--image-dir", required=True)
    parser.add_argument("--dist-dir", required=True)
    OPTIONS, rest = parser.parse_known_args()
    if not os.path.isfile(os.path.join(OPTIONS.image_dir, TOOL_IMAGE)):
        print("%s holds no %s: build the UEFI images first (make uefi)" % (OPTIONS.image_dir, TOOL_IMAGE))
        return 77
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
