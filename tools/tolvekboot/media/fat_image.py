"""A FAT file system image made the same, byte for byte, from the same files:
mkfs.vfat with a fixed volume id and --invariant, mtools with a fixed clock
(SOURCE_DATE_EPOCH), folders and files written in one fixed order."""

import os
import subprocess
import tempfile

from tolvekboot import fat

# mkfs.vfat takes the size in KiB.
KIB = 1024


def _folders(paths):
    """Every folder the paths need, parents first."""
    folders = set()
    for path in paths:
        folders.update(fat.parents(path))
    return sorted(folders, key=lambda folder: (folder.count("/"), folder))


def make_fat(image, size_kib, files, label, volume_id, epoch):
    """Writes image: a FAT16 file system of size_kib holding files (path on
    the medium, with / -> host path or bytes), dated epoch."""
    if os.path.exists(image):
        os.remove(image)
    subprocess.run(["mkfs.vfat", "-C", "-F", "16", "-n", label, "-i", volume_id, "--invariant",
                    image, str(size_kib)], check=True, stdout=subprocess.DEVNULL)
    env = fat.mtools_env(epoch)
    for folder in _folders(files):
        subprocess.run(["mmd", "-i", image, "::/" + folder], env=env, check=True)
    with tempfile.TemporaryDirectory(prefix="tolvek-fat-") as scratch:
        for index, path in enumerate(sorted(files)):
            host = fat.host_file(scratch, index, files[path])
            subprocess.run(["mcopy", "-i", image, host, "::/" + path], env=env, check=True)


def read_fat_file(image, path, offset=0):
    """The bytes of a file in the FAT file system at offset of image, or None."""
    return fat.read_file("%s@@%d" % (image, offset), path)


def list_fat_files(image, offset=0):
    """The paths of every file in the FAT file system at offset of image,
    sorted, folders left out."""
    done = subprocess.run(["mdir", "-/", "-b", "-i", "%s@@%d" % (image, offset), "::/"],
                          env=fat.mtools_env(0), stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    paths = [line[3:] for line in done.stdout.decode("utf-8").splitlines() if line.startswith("::/")]
    return sorted(path for path in paths if not path.endswith("/"))
