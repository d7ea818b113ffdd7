"""What a boot medium holds: the launcher the firmware starts, the UEFI
Shell of both architectures with the note of where it came from and its
licence, the project's licence, the start scripts, and both release
folders. The USB image and the ISO are made from this one list."""

import os
import subprocess

from tolvekboot import paths
from tolvekboot.firmwares import AAVMF_CODE, OVMF_CODE
from tolvekboot.release.dist import sha256_of
from tolvekboot.shell_image import shell_image

ARCHES = ("x64", "aa64")
# Per architecture: where the shell goes, the EDK II firmware file it is
# taken out of, and the Debian package that installs that file.
SHELLS = (
    ("EFI/BOOT/SHELLX64.EFI", OVMF_CODE, "ovmf"),
    ("EFI/BOOT/SHELLAA64.EFI", AAVMF_CODE, "qemu-efi-aarch64"),
)
# The Debian source package both firmware packages are built from.
SHELL_SOURCE_PACKAGE = "edk2"
# Per architecture: the firmware's boot file, the release's launcher, which
# starts the shell above from the medium itself.
LAUNCHER = "TolvekLaunch.efi"
LAUNCHERS = (("EFI/BOOT/BOOTX64.EFI", "x64"), ("EFI/BOOT/BOOTAA64.EFI", "aa64"))
# The medium's own files, as committed in tools/media: the shell runs startup.nsh from its
# own folder before any other.
OWN_FILES = (
    ("EFI/BOOT/startup.nsh", "startup.nsh"),
    ("EFI/BOOT/tolvek-arch.nsh", "tolvek-arch.nsh"),
    ("EFI/BOOT/tolvek-provision.nsh", "tolvek-provision.nsh"),
    ("README.TXT", "README.TXT"),
)
SHELL_NOTE = "EFI/BOOT/SHELL.TXT"
# A site's script, which the start script runs in place of the status report.
PROVISION = "provision.nsh"
LICENCE_PATH = "EFI/BOOT/SHELL-LICENCE-%s.TXT"
# The project's licence (Apache 2.0) beside the shell's: the launcher, the
# start scripts and the README are under it; each release folder carries
# its own copy.
LICENCE = "EFI/BOOT/LICENSE.TXT"
RELEASE_LICENCE = "LICENSE"
RELEASE_FILES = ("TolvekSata.efi", "TolvekSata.man", "RaidCapture.efi", LAUNCHER, RELEASE_LICENCE, "SHA256SUMS")


def package_version(package):
    done = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL)
    if done.returncode != 0 or not done.stdout:
        raise OSError("the Debian package %s is not installed (tools/install-deps installs it)" % package)
    return done.stdout.decode("ascii")


def copyright_file(package):
    return "/usr/share/doc/%s/copyright" % package


def shell_note(shells):
    """SHELL.TXT: each shell image, the package and file it comes from, and
    the sums that let anyone check it against that package."""
    lines = ["The UEFI Shell on this medium",
             "",
             "SHELLX64.EFI and SHELLAA64.EFI are the UEFI Shell of EDK II (ShellPkg),",
             "unchanged, as Debian builds it from its source package %s into the" % SHELL_SOURCE_PACKAGE,
             "binary packages named below (Debian's patches applied). Each was taken",
             "out of the firmware file named below (the shell's file",
             "7C04A583-9E3E-4F1C-AD65-E05268D0B4D1, its PE32 section). BOOTX64.EFI and",
             "BOOTAA64.EFI, which the firmware starts, are TolvekSata's launcher: it",
             "starts the shell beside it (LICENSE.TXT covers it).",
             "The shell's licence is the one Debian's copyright file gives its files",
             "(ShellPkg/Application/Shell/*, ShellPkg/Library/*): BSD-2-clause. That",
             "file, with its copyright notices, conditions and disclaimer, is named",
             "beside each image.",
             ""]
    for target, source, package, image in shells:
        lines += ["%s" % target.split("/")[-1],
                  "  package:       Debian %s %s (source package %s)" % (
                      package, package_version(package), SHELL_SOURCE_PACKAGE),
                  "  taken out of:  %s (SHA-256 %s)" % (source, sha256_of(source)),
                  "  image SHA-256: %s" % sha256_of(image),
                  "  licence:       %s (Debian's %s)" % (
                      (LICENCE_PATH % package).split("/")[-1], copyright_file(package)),
                  ""]
    return ("\r\n".join(lines)).encode("ascii")


def medium_files(dist):
    """Path on the medium -> host path or bytes, for every file of it."""
    files = {}
    shells = []
    for target, source, package in SHELLS:
        for path in (source, copyright_file(package)):
            if not os.path.isfile(path):
                raise OSError("no %s (tools/install-deps installs %s)" % (path, package))
        image = shell_image(source)
        shells.append((target, source, package, image))
        files[target] = image
        files[LICENCE_PATH % package] = copyright_file(package)
    files[SHELL_NOTE] = shell_note(shells)
    for target, arch in LAUNCHERS:
        files[target] = os.path.join(dist, arch, LAUNCHER)
    files[LICENCE] = os.path.join(dist, "x64", RELEASE_LICENCE)
    for target, name in OWN_FILES:
        files[target] = os.path.join(paths.MEDIA_FILES, name)
    for arch in ARCHES:
        for name in RELEASE_FILES:
            path = os.path.join(dist, arch, name)
            if not os.path.isfile(path):
                raise OSError("%s: missing: the medium needs both release folders (make dist)" % path)
            files["%s/%s" % (arch, name)] = path
    return files
