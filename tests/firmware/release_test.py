#!/usr/bin/env python3
"""Tests of the release: the tool's image stays within its size, make-dist
writes a complete folder whose sums check, the folders make dist wrote
(DIST/x64, DIST/aa64) are that release, and its boot media hold exactly
the medium's files.

    release_test.py --image-dir DIR --aa64-image-dir DIR --dist-dir DIST

Exits 77 (skipped) when the image directory holds no TolvekSata.efi, as the
firmware tests do when the UEFI images are not built; the checks of DIST
are skipped while make dist has not written it.
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
MAKE_DIST = os.path.join(REPO, "tools", "make-dist")
MAKE_MEDIA = os.path.join(REPO, "tools", "make-media")
PROVISION_EXAMPLE = os.path.join(REPO, "docs", "examples", "provision.nsh")

from tolvekboot import firmwares
from tolvekboot.media import build, fat_image, gpt
from tolvekboot.media.provision import MARKED_NOTE, with_end_mark
from tolvekboot.release import reproducible
from tolvekboot.shell_image import shell_image

# The most bytes the release image may have: it must fit where firmware
# tools are kept (and load fast from a slow stick); the build stays below
# it with room for the changes to come.
IMAGE_LIMIT = 40960
TOOL_IMAGE = "TolvekSata.efi"
# Parts shipped beside the tool once the build makes them.
OPTIONAL_PARTS = ("TolvekSata.man", "RaidCapture.efi", "TolvekLaunch.efi")
# The project's licence, from the tree, in every release folder.
LICENCE = "LICENSE"
LICENCE_SOURCE = os.path.join(REPO, LICENCE)
SUMS = "SHA256SUMS"

OPTIONS = None

USB_IMAGE = "TolvekSata-usb.img"
ISO_IMAGE = "TolvekSata.iso"
MEDIA_DIR = os.path.join(REPO, "tools", "media")
# Every file of a boot medium, and where its bytes come from: the release
# folders of make dist, the shells out of Debian's firmware, the Debian
# copyright files, the medium's own files.
MEDIUM_LAYOUT = {
    "EFI/BOOT/BOOTX64.EFI": ("dist", "x64/TolvekLaunch.efi"),
    "EFI/BOOT/BOOTAA64.EFI": ("dist", "aa64/TolvekLaunch.efi"),
    "EFI/BOOT/SHELLX64.EFI": ("shell", firmwares.OVMF_CODE),
    "EFI/BOOT/SHELLAA64.EFI": ("shell", firmwares.AAVMF_CODE),
    "EFI/BOOT/LICENSE.TXT": ("file", LICENCE_SOURCE),
    "EFI/BOOT/SHELL-LICENCE-ovmf.TXT": ("file", "/usr/share/doc/ovmf/copyright"),
    "EFI/BOOT/SHELL-LICENCE-qemu-efi-aarch64.TXT": ("file", "/usr/share/doc/qemu-efi-aarch64/copyright"),
    "EFI/BOOT/SHELL.TXT": ("note", None),
    "EFI/BOOT/startup.nsh": ("file", os.path.join(MEDIA_DIR, "startup.nsh")),
    "EFI/BOOT/tolvek-arch.nsh": ("file", os.path.join(MEDIA_DIR, "tolvek-arch.nsh")),
    "EFI/BOOT/tolvek-provision.nsh": ("file", os.path.join(MEDIA_DIR, "tolvek-provision.nsh")),
    "README.TXT": ("file", os.path.join(MEDIA_DIR, "README.TXT")),
}
for _arch in ("x64", "aa64"):
    for _name in (TOOL_IMAGE,) + OPTIONAL_PARTS + (LICENCE, SUMS):
        MEDIUM_LAYOUT["%s/%s" % (_arch, _name)] = ("dist", "%s/%s" % (_arch, _name))
ISO_SECTOR = 2048


def sha256_of(path):
    with open(path, "rb") as handle:
        return hashlib.sha256(handle.read()).hexdigest()


def release_parts(image_dir):
    """The files of the build that a release holds."""
    return [TOOL_IMAGE] + [name for name in OPTIONAL_PARTS if os.path.isfile(os.path.join(image_dir, name))]


def release_files(image_dir):
    """The host paths make dist puts into a release folder."""
    return [os.path.join(image_dir, name) for name in release_parts(image_dir)] + [LICENCE_SOURCE]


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
        parts = release_parts(image_dir) + [LICENCE]
        self.assertEqual(sorted(os.listdir(folder)), sorted(parts + [SUMS]))
        sums = read_sums(folder)
        self.assertEqual(sorted(sums), sorted(parts))
        for name in parts:
            with self.subTest(part=name):
                self.assertEqual(sums[name], (sha256_of(os.path.join(folder, name)), "  ", True))
                built = sha256_of(LICENCE_SOURCE if name == LICENCE else os.path.join(image_dir, name))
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
            done = self.make_dist(out, *release_files(OPTIONS.image_dir))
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
                found = reproducible.compare(folders[0], folders[1], ["/src/tree"])
                self.assertEqual(len(found), len(faults), found)
                for fault, expected in zip(found, faults):
                    self.assertIn(expected, fault.replace(scratch + os.sep, ""))

    def test_the_folders_of_make_dist_are_the_release(self):
        if not os.path.isdir(OPTIONS.dist_dir):
            self.skipTest("make dist has not written %s" % OPTIONS.dist_dir)
        self.assertEqual(sorted(os.listdir(OPTIONS.dist_dir)), sorted(["aa64", "x64", USB_IMAGE, ISO_IMAGE, SUMS]))
        sums = read_sums(OPTIONS.dist_dir)
        self.assertEqual(sums, {name: (sha256_of(os.path.join(OPTIONS.dist_dir, name)), "  ", True)
                                for name in (USB_IMAGE, ISO_IMAGE)})
        for arch, image_dir in (("x64", OPTIONS.image_dir), ("aa64", OPTIONS.aa64_image_dir)):
            with self.subTest(arch=arch):
                self.assert_release(os.path.join(OPTIONS.dist_dir, arch), image_dir)

    def test_make_media_refuses_a_release_without_both_folders(self):
        with tempfile.TemporaryDirectory(prefix="dist-") as scratch:
            self.assertEqual(self.make_dist(os.path.join(scratch, "x64"), *release_files(OPTIONS.image_dir)).returncode, 0)
            for name in (USB_IMAGE, ISO_IMAGE):
                with open(os.path.join(scratch, name), "wb") as handle:
                    handle.write(b"an older release's medium")
            done = subprocess.run([sys.executable, MAKE_MEDIA, "--dist", scratch], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
            missing = os.path.join(scratch, "aa64", TOOL_IMAGE)
            self.assertEqual((done.returncode, done.stderr.decode()),
                             (1, "make-media: %s: missing: the medium needs both release folders (make dist)\n"
                              % missing))
            self.assertEqual(sorted(os.listdir(scratch)), ["x64"], "a medium was left behind")

    def test_make_media_writes_a_sites_media_with_its_provision_script(self):
        self.media()
        with tempfile.TemporaryDirectory(prefix="site-") as scratch:
            out = os.path.join(scratch, "site")
            done = subprocess.run([sys.executable, MAKE_MEDIA, "--dist", OPTIONS.dist_dir, "--provision",
                                   PROVISION_EXAMPLE, "--out", out], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertEqual(sorted(os.listdir(out)), sorted([USB_IMAGE, ISO_IMAGE, SUMS]))
            usb = os.path.join(out, USB_IMAGE)
            with open(usb, "rb") as handle:
                offset = gpt.esp_offset(handle.read(64 * 1024))
            self.assertEqual(fat_image.list_fat_files(usb, offset),
                             sorted(list(MEDIUM_LAYOUT) + ["provision.nsh", MARKED_NOTE]))
            with open(PROVISION_EXAMPLE, "rb") as handle:
                self.assertEqual(fat_image.read_fat_file(usb, "provision.nsh", offset), with_end_mark(handle.read()))

    def make_media(self, *args, env=None):
        done = subprocess.run([sys.executable, MAKE_MEDIA] + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=env)
        return done.returncode, done.stderr.decode()

    def test_make_media_touches_no_file_it_did_not_make(self):
        """--out into a release folder: its SHA256SUMS stays as it was, on a
        failure (a missing provision script) and on a run that would
        succeed."""
        self.media()
        with tempfile.TemporaryDirectory(prefix="site-") as scratch:
            folder = shutil.copytree(os.path.join(OPTIONS.dist_dir, "x64"), os.path.join(scratch, "x64"))
            before = {name: sha256_of(os.path.join(folder, name)) for name in os.listdir(folder)}
            for case, provision in (("a typo", os.path.join(scratch, "no-such.nsh")), ("a good run", PROVISION_EXAMPLE)):
                with self.subTest(case=case):
                    status, error = self.make_media("--dist", OPTIONS.dist_dir, "--provision", provision, "--out", folder)
                    self.assertEqual(status, 1, error)
                    self.assertEqual({name: sha256_of(os.path.join(folder, name)) for name in os.listdir(folder)},
                                     before)

    def test_make_media_checks_the_site_script(self):
        self.media()
        with tempfile.TemporaryDirectory(prefix="site-") as scratch:
            cases = [("empty", b"\r\n  \r\n", "empty: nothing to run as provision.nsh"),
                     ("not text", b"MZ\0\0\x90", "not a text file"),
                     ("not ASCII", "echo \u00e9\r\n".encode("utf-8"), "not ASCII text"),
                     ("a for variable in exit /b", b"for %a in 1\r\n  exit /b %a\r\nendfor\r\n",
                      "line 2: exit /b with a for loop's variable")]
            for name, text, fault in cases:
                with self.subTest(case=name):
                    script = os.path.join(scratch, "provision.nsh")
                    with open(script, "wb") as handle:
                        handle.write(text)
                    out = os.path.join(scratch, "out")
                    status, error = self.make_media("--dist", OPTIONS.dist_dir, "--provision", script, "--out", out)
                    self.assertEqual(status, 1)
                    self.assertIn(fault, error)
                    self.assertFalse(os.path.exists(out) and os.listdir(out), "something was left behind")
            # A symbolic link is read through.
            link = os.path.join(scratch, "link.nsh")
            os.symlink(PROVISION_EXAMPLE, link)
            out = os.path.join(scratch, "linked")
            self.assertEqual(self.make_media("--dist", OPTIONS.dist_dir, "--provision", link, "--out", out), (0, ""))
            usb = os.path.join(out, USB_IMAGE)
            with open(usb, "rb") as handle:
                offset = gpt.esp_offset(handle.read(64 * 1024))
            with open(PROVISION_EXAMPLE, "rb") as handle:
                self.assertEqual(fat_image.read_fat_file(usb, "provision.nsh", offset), with_end_mark(handle.read()))

    def test_make_media_adds_a_sites_files(self):
        self.media()
        with tempfile.TemporaryDirectory(prefix="site-") as scratch:
            driver = os.path.join(scratch, "SiteDriver.efi")
            helper = os.path.join(scratch, "helper.nsh")
            for path, data in ((driver, b"MZ a site's driver"), (helper, b"echo helper\r\n")):
                with open(path, "wb") as handle:
                    handle.write(data)
            out = os.path.join(scratch, "out")
            self.assertEqual(self.make_media("--dist", OPTIONS.dist_dir, "--out", out, "--add", driver,
                                             "--add", helper + "=site\\scripts\\helper.nsh"), (0, ""))
            for image in (os.path.join(out, USB_IMAGE), os.path.join(out, ISO_IMAGE)):
                with open(image, "rb") as handle:
                    offset = gpt.esp_offset(handle.read(64 * 1024))
                self.assertEqual(fat_image.list_fat_files(image, offset),
                                 sorted(list(MEDIUM_LAYOUT) + ["SiteDriver.efi", "site/scripts/helper.nsh"]))
                self.assertEqual(fat_image.read_fat_file(image, "site/scripts/helper.nsh", offset), b"echo helper\r\n")
            for target in ("EFI/BOOT/startup.nsh", "x64/TolvekSata.efi", "README.TXT", "provision.nsh"):
                with self.subTest(refused=target):
                    status, error = self.make_media("--dist", OPTIONS.dist_dir, "--out", os.path.join(scratch, "o2"),
                                                    "--add", helper + "=" + target)
                    self.assertEqual(status, 1)
                    self.assertIn("that path is the medium's own", error)

    def test_make_media_leaves_nothing_when_xorriso_fails(self):
        self.media()
        with tempfile.TemporaryDirectory(prefix="site-") as scratch:
            tools = os.path.join(scratch, "bin")
            os.makedirs(tools)
            fake = os.path.join(tools, "xorriso")
            with open(fake, "w") as handle:
                handle.write("#!/bin/sh\necho 'xorriso : FAILURE : a broken xorriso' >&2\nexit 5\n")
            os.chmod(fake, 0o755)
            env = dict(os.environ, PATH=tools + os.pathsep + os.environ.get("PATH", ""))
            out = os.path.join(scratch, "out")
            status, error = self.make_media("--dist", OPTIONS.dist_dir, "--out", out, env=env)
            self.assertEqual(status, 1)
            self.assertIn("xorriso failed", error)
            self.assertEqual(os.listdir(out) if os.path.isdir(out) else [], [], "make-media left files behind")
            # The builder itself, as make-media's callers use it.
            saved = os.environ["PATH"]
            os.environ["PATH"] = env["PATH"]
            try:
                with self.assertRaises(OSError):
                    build.make_media(OPTIONS.dist_dir, out)
            finally:
                os.environ["PATH"] = saved
            self.assertEqual(os.listdir(out) if os.path.isdir(out) else [], [], "make_media left files behind")

    def test_make_media_help(self):
        for argument in ("--help", "-h"):
            done = subprocess.run([sys.executable, MAKE_MEDIA, argument], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            for word in (b"--dist", b"--out", b"--provision", b"--add FILE[=PATH]", b"SHA256SUMS"):
                self.assertIn(word, done.stdout)

    def test_the_end_mark_keeps_the_sites_line_numbers(self):
        script = b"@echo -off\r\nif a == b then\r\n  exit /b 0x2\r\nendif\r\nEXIT /B %TolvekResult%\r\n"
        marked = with_end_mark(script).decode("ascii").split("\r\n")
        self.assertEqual(marked[:5], ["@echo -off", "if a == b then", "  goto TolvekEnd1", "endif", "goto TolvekEnd2"])
        tail = marked[5:]
        self.assertEqual(tail[1:], ["set -v TolvekProvisionEnd yes", "exit /b %lasterror%",
                                    ":TolvekEnd1", "set -v TolvekProvisionEnd yes", "exit /b 0x2",
                                    ":TolvekEnd2", "set -v TolvekProvisionEnd yes", "exit /b %TolvekResult%", ""])

    def assert_medium(self, image, offset):
        """The FAT file system at offset of image holds the medium's files,
        each the bytes of its source."""
        self.assertEqual(fat_image.list_fat_files(image, offset), sorted(MEDIUM_LAYOUT))
        for path, (kind, source) in sorted(MEDIUM_LAYOUT.items()):
            with self.subTest(file=path):
                data = fat_image.read_fat_file(image, path, offset)
                if kind == "note":
                    text = data.decode("ascii")
                    for package, firmware in (("ovmf", firmwares.OVMF_CODE), ("qemu-efi-aarch64", firmwares.AAVMF_CODE)):
                        self.assertIn("Debian %s 2022.11" % package, text)
                        self.assertIn("%s (SHA-256 %s)" % (firmware, sha256_of(firmware)), text)
                    self.assertIn("source package edk2", text)
                    self.assertIn("BSD-2-clause", text)
                    self.assertNotIn("BSD-2-Clause-Patent", text)
                    continue
                if kind == "shell":
                    source = shell_image(source)
                elif kind == "dist":
                    source = os.path.join(OPTIONS.dist_dir, source)
                with open(source, "rb") as handle:
                    self.assertEqual(hashlib.sha256(data).hexdigest(), hashlib.sha256(handle.read()).hexdigest(),
                                     "%s on the medium is not %s" % (path, source))
        licence = fat_image.read_fat_file(image, "EFI/BOOT/SHELL-LICENCE-ovmf.TXT", offset).decode("utf-8")
        self.assertIn("Files: ShellPkg/Application/Shell/*", licence)
        self.assertIn("Redistribution and use in source and binary forms", licence)

    def media(self):
        paths = [os.path.join(OPTIONS.dist_dir, name) for name in (USB_IMAGE, ISO_IMAGE)]
        if not all(os.path.isfile(path) for path in paths):
            self.skipTest("make dist has not written the media into %s" % OPTIONS.dist_dir)
        return paths

    def test_the_usb_image_is_a_gpt_disk_with_the_medium_on_its_esp(self):
        usb, _ = self.media()
        with open(usb, "rb") as handle:
            disk = handle.read()
        self.assertEqual(disk[510:512], b"\x55\xaa")
        self.assertEqual(disk[446 + 4], 0xEE, "sector 0 is no protective MBR")
        self.assertEqual(gpt.partitions(disk), [(gpt.ESP_TYPE, 1024 * 1024, len(disk) - 1024 * 1024 - 33 * 512)])
        backup = disk[-512:]
        self.assertEqual((backup[:8], int.from_bytes(backup[24:32], "little")), (b"EFI PART", len(disk) // 512 - 1))
        self.assert_medium(usb, gpt.esp_offset(disk))

    def test_the_iso_boots_the_same_fat_image_as_a_cd_and_as_a_disk(self):
        usb, iso = self.media()
        with open(iso, "rb") as handle:
            data = handle.read()
        with open(usb, "rb") as handle:
            disk = handle.read()
        # Written to a stick: a GPT whose EFI system partition is the
        # stick's FAT image, byte for byte.
        offset = gpt.esp_offset(data)
        esp = [entry for entry in gpt.partitions(data) if entry[0] == gpt.ESP_TYPE]
        self.assertEqual(len(esp), 1)
        fat_size = len(disk) - 1024 * 1024 - 33 * 512
        self.assertEqual(data[offset:offset + fat_size], disk[1024 * 1024:1024 * 1024 + fat_size])
        # As a CD: the El Torito boot record points at a catalog whose
        # default entry boots that same partition for EFI, without emulation.
        record = data[17 * ISO_SECTOR:18 * ISO_SECTOR]
        self.assertEqual(record[:7], b"\x00CD001\x01")
        self.assertEqual(record[7:30], BOOT_SYSTEM_ID)
        catalog_at = int.from_bytes(record[0x47:0x4B], "little") * ISO_SECTOR
        catalog = data[catalog_at:catalog_at + 64]
        self.assertEqual((catalog[0], catalog[1], catalog[30:32]), (1, 0xEF, b"\x55\xaa"))
        entry = catalog[32:64]
        self.assertEqual((entry[0], entry[1]), (0x88, 0), "not a bootable entry without emulation")
        self.assertEqual(int.from_bytes(entry[8:12], "little") * ISO_SECTOR, offset)
        self.assertEqual(data[0x8001:0x8006], b"CD001")
        self.assertEqual(data[0x8028:0x8032], b"TOLVEKSATA")


# The boot system identifier a CD's boot record carries, fixed by the CD
# boot format: "EL TORITO " and the format's own name, 23 bytes.
BOOT_SYSTEM_ID = bytes.fromhex("454c20544f5249544f2053504543494649434154494f4e")


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--image-dir", required=True)
    parser.add_argument("--aa64-image-dir", required=True)
    parser.add_argument("--dist-dir", required=True)
    OPTIONS, rest = parser.parse_known_args()
    if not os.path.isfile(os.path.join(OPTIONS.image_dir, TOOL_IMAGE)):
        print("%s holds no %s: build the UEFI images first (make uefi)" % (OPTIONS.image_dir, TOOL_IMAGE))
        return 77
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
