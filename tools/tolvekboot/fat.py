"""mtools, as every FAT file system of the boot layer is written and read:
the ESP of a run (esp.py), the boot media (media/) and the copy of a medium
a test boots with files added (media/boot.py).

A FAT file system is named as mtools names it: the image's path, or
"PATH@@OFFSET" for one that starts at a byte offset of a disk image.
"""

import os
import subprocess
import tempfile


def at(image, offset=0):
    """The FAT file system at offset of image, as mtools names it."""
    return image if offset == 0 else "%s@@%d" % (image, offset)


def mtools_env(epoch=None):
    """mtools' environment: no check of the geometry against a drive, and
    with epoch every date it writes fixed (SOURCE_DATE_EPOCH)."""
    env = dict(os.environ)
    env["MTOOLS_SKIP_CHECK"] = "1"
    if epoch is not None:
        env["SOURCE_DATE_EPOCH"] = str(epoch)
    return env


def run_mtools(command, check=True, epoch=0):
    """Runs one mtools command quietly; with check, a failure raises."""
    subprocess.run(command, env=mtools_env(epoch), check=check, stdout=subprocess.DEVNULL,
                   stderr=None if check else subprocess.DEVNULL)


def parents(path):
    """The folders above path, outermost first ("a/b/c" -> a, a/b)."""
    parts = path.split("/")[:-1]
    return ["/".join(parts[:depth + 1]) for depth in range(len(parts))]


def host_file(scratch, index, source):
    """The host path of a file to copy in: source itself, or when it is
    bytes a file of them written into the folder scratch."""
    if not isinstance(source, (bytes, bytearray)):
        return source
    path = os.path.join(scratch, "f%d" % index)
    with open(path, "wb") as handle:
        handle.write(source)
    return path


def write_files(fat, files, epoch=None):
    """Writes files (path -> host path or bytes) over what the FAT file
    system fat holds, making the folders they need."""
    made = set()
    with tempfile.TemporaryDirectory(prefix="tolvek-esp-") as scratch:
        for index, (target, source) in enumerate(sorted(files.items())):
            target = target.replace("\\", "/").strip("/")
            for folder in parents(target):
                if folder not in made:
                    made.add(folder)
                    # mmd fails on a folder that is there already: fine.
                    run_mtools(["mmd", "-i", fat, "::/" + folder], check=False, epoch=epoch)
            host = host_file(scratch, index, source)
            if not os.path.isfile(host):
                raise FileNotFoundError("no such file for the ESP: %s" % host)
            run_mtools(["mcopy", "-o", "-i", fat, host, "::/" + target], epoch=epoch)


def read_file(fat, path):
    """The bytes of the file at path (with / between folders) in the FAT
    file system fat, or None when it is not there."""
    with tempfile.TemporaryDirectory(prefix="tolvek-fat-") as scratch:
        host = os.path.join(scratch, "out")
        done = subprocess.run(["mcopy", "-n", "-i", fat, "::/" + path, host], env=mtools_env(),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode != 0 or not os.path.exists(host):
            return None
        with open(host, "rb") as handle:
            return handle.read()
