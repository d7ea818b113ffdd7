"""Writes the boot media of a release, a USB disk image and a hybrid ISO,
from the one list of what a medium holds (medium.py): tools/make-media
(tolvekboot.cli.make_media says how).

    build.make_media(dist, out=None, provision=None) -> the two media's paths
"""

import os
import shutil
import tempfile
import uuid

from tolvekboot.media import fat_image, gpt, iso, medium
from tolvekboot.release.dist import sha256_of

USB_IMAGE = "TolvekSata-usb.img"
ISO_IMAGE = "TolvekSata.iso"
SUMS = "SHA256SUMS"
LABEL = "TOLVEKSATA"
VOLUME_ID = "544F4C56"
# Room for the shells (about 1.7 MiB), both releases and what a site adds
# (its provision.nsh, captures written back to the stick).
FAT_KIB = 16 * 1024
# The media's date when SOURCE_DATE_EPOCH does not say: 2026-01-01 00:00 UTC
# (FAT cannot hold one before 1980).
DEFAULT_EPOCH = 1767225600
DISK_GUID = uuid.UUID("7a3c1e52-5b0f-4c9e-9d61-544f4c56534b")
PARTITION_GUID = uuid.UUID("7a3c1e52-5b0f-4c9e-9d61-544f4c560001")


def media_epoch():
    return int(os.environ.get("SOURCE_DATE_EPOCH", DEFAULT_EPOCH))


def make_media(dist, out=None, provision=None):
    files = medium.medium_files(dist)
    if provision is not None:
        if not os.path.isfile(provision):
            raise OSError("%s: no such file to run as provision.nsh" % provision)
        files[medium.PROVISION] = provision
    out = out or dist
    os.makedirs(out, exist_ok=True)
    epoch = media_epoch()
    outputs = [os.path.join(out, name) for name in (USB_IMAGE, ISO_IMAGE)]
    for path in outputs:
        if os.path.exists(path):
            os.remove(path)
    with tempfile.TemporaryDirectory(prefix="tolvek-media-") as scratch:
        fat = os.path.join(scratch, "efiboot.img")
        fat_image.make_fat(fat, FAT_KIB, files, LABEL, VOLUME_ID, epoch)
        with open(fat, "rb") as handle:
            partition = handle.read()
        disk = gpt.disk_image(partition, DISK_GUID, PARTITION_GUID)
        with open(outputs[0] + ".partial", "wb") as handle:
            handle.write(disk)
        tree = os.path.join(scratch, "tree")
        for path, source in sorted(files.items()):
            target = os.path.join(tree, *path.split("/"))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if isinstance(source, (bytes, bytearray)):
                with open(target, "wb") as handle:
                    handle.write(source)
            else:
                shutil.copyfile(source, target)
        iso.make_iso(outputs[1] + ".partial", tree, fat, LABEL, epoch)
    for path in outputs:
        os.replace(path + ".partial", path)
    with open(os.path.join(out, SUMS), "w", newline="\n") as handle:
        handle.write("".join("%s  %s\n" % (sha256_of(path), os.path.basename(path)) for path in outputs))
    return outputs
