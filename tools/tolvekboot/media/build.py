"""Writes the boot media of a release, a USB disk image and a hybrid ISO,
from the one list of what a medium holds (medium.py): tools/make-media
(tolvekboot.cli.make_media says how).

    build.make_media(dist, out=None, provision=None, added=()) -> the two media's paths

added: (host file, path on the medium) pairs a site puts on its media
beside the release (a driver, helper scripts). make_media touches no file
it did not make: OUT's SHA256SUMS is rewritten only when it lists the two
media alone (one make-media wrote), and a failed run leaves OUT as it was
but for the media it was writing.
"""

import os
import shutil
import tempfile
import uuid

from tolvekboot.media import fat_image, gpt, iso, medium
from tolvekboot.media.provision import MARKED_NOTE, NOTE_TEXT, with_end_mark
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


def provision_script(path):
    """The site's script as it goes onto the media; OSError or ValueError
    when it is not a script. A symbolic link is read through: its target's
    bytes go onto the media."""
    if not os.path.isfile(path):
        raise OSError("%s: no such file to run as provision.nsh" % path)
    with open(path, "rb") as handle:
        text = handle.read()
    if not text.strip():
        raise ValueError("%s: empty: nothing to run as provision.nsh" % path)
    if b"\0" in text:
        raise ValueError("%s: not a text file (it holds NUL bytes)" % path)
    return with_end_mark(text)


def added_files(added, own):
    """Path on the medium -> host path for a site's own files (added:
    (host file, path) pairs); ValueError for a path that is the medium's
    own (own: its files), lies in its \\EFI\\BOOT or release folders, or is
    given twice."""
    files = {}
    taken = set(path.upper() for path in own) | {medium.PROVISION.upper()}
    kept = ("EFI/BOOT/",) + tuple(arch.upper() + "/" for arch in medium.ARCHES)
    for source, target in added:
        target = target.replace("\\", "/").strip("/")
        if not os.path.isfile(source):
            raise OSError("%s: no such file to add" % source)
        upper = target.upper()
        if not target or ".." in target.split("/") or upper in taken or upper.startswith(kept):
            raise ValueError("--add %s=%s: that path is the medium's own (\\EFI\\BOOT, \\x64, \\aa64, "
                             "README.TXT, provision.nsh) or given twice" % (source, target))
        taken.add(upper)
        files[target] = source
    return files


def _own_sums(path):
    """True when the sums file at path is absent or lists the two media alone."""
    if not os.path.exists(path):
        return True
    with open(path, "rb") as handle:
        names = [line.split(b"  ", 1)[-1].strip() for line in handle.read().splitlines() if line.strip()]
    return sorted(names) == sorted(name.encode() for name in (USB_IMAGE, ISO_IMAGE))


def make_media(dist, out=None, provision=None, added=()):
    out = out or dist
    sums = os.path.join(out, SUMS)
    if not _own_sums(sums):
        raise OSError("%s holds a SHA256SUMS that is not the media's: give --out a folder of its own" % out)
    outputs = [os.path.join(out, name) for name in (USB_IMAGE, ISO_IMAGE)]
    # What this run makes, and what an earlier run made in its place.
    made = outputs + [path + ".partial" for path in outputs] + [sums, sums + ".partial"]
    try:
        for path in made:
            if os.path.exists(path):
                os.remove(path)
        files = medium.medium_files(dist)
        files.update(added_files(added, files))
        if provision is not None:
            files[medium.PROVISION] = provision_script(provision)
            files[MARKED_NOTE] = NOTE_TEXT
        os.makedirs(out, exist_ok=True)
        _write_media(files, outputs, media_epoch())
        with open(sums + ".partial", "w", newline="\n") as handle:
            handle.write("".join("%s  %s\n" % (sha256_of(path), os.path.basename(path)) for path in outputs))
        os.replace(sums + ".partial", sums)
    except BaseException:
        for path in made:
            if os.path.exists(path):
                os.remove(path)
        raise
    return outputs


def _write_media(files, outputs, epoch):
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
