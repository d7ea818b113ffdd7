"""The UEFI Shell of an EDK II firmware file, for the firmwares that have
none of their own (U-Boot's UEFI) and for the boot media.

    shell_image.shell_image("/usr/share/OVMF/OVMF_CODE_4M.fd") -> path of the shell

The shell is unpacked with UEFIExtract on first use and kept in
build/firmware-shell, one file per firmware file (its name, size and time),
so a boot does not unpack it again.
"""

import os
import subprocess
import tempfile

from tolvekboot import paths

SHELL_CACHE = os.path.join(paths.BUILD, "firmware-shell")
UEFIEXTRACT = "UEFIExtract"
# The UEFI Shell application's file in EDK II's firmware volumes, and the
# type of the section that holds its PE32 image.
SHELL_FILE_GUID = "7C04A583-9E3E-4F1C-AD65-E05268D0B4D1"
PE32_SECTION_TYPE = "10"


def shell_image(source, cache=SHELL_CACHE):
    """The path of the UEFI Shell image inside the firmware file source,
    unpacked with UEFIExtract on first use."""
    stat = os.stat(source)
    cached = os.path.join(cache, "%s-%d-%d-shell.efi" % (
        os.path.basename(source), stat.st_size, stat.st_mtime_ns))
    if os.path.isfile(cached):
        return cached
    os.makedirs(cache, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="unpack-", dir=cache) as scratch:
        out = os.path.join(scratch, "shell")
        try:
            done = subprocess.run([UEFIEXTRACT, source, SHELL_FILE_GUID, "-o", out, "-m", "body",
                                   "-t", PE32_SECTION_TYPE], cwd=scratch, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT)
        except FileNotFoundError:
            raise OSError("no %s to take the UEFI Shell out of %s (tools/install-deps installs "
                          "uefitool-cli)" % (UEFIEXTRACT, source))
        body = os.path.join(out, "body.bin")
        if done.returncode != 0 or not os.path.isfile(body):
            raise OSError("%s found no UEFI Shell in %s: %s" % (
                UEFIEXTRACT, source, done.stdout.decode("latin-1").strip()))
        with open(body, "rb") as handle:
            if handle.read(2) != b"MZ":
                raise OSError("the UEFI Shell taken out of %s is not an image" % source)
        # Whole or not at all: shards booting at once may unpack together.
        os.replace(body, cached)
    return cached
