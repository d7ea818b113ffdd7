"""A FAT file system image made the same, byte for byte, from the same files:
mkfs.vfat with a fixed volume id and --invariant, mtools with a fixed clock
(SOURCE_DATE_EPOCH), folders and files written in one fixed order."""

import os
import subprocess
import tempfile

# mkfs.vfat takes the size in KiB.
KIB = 1024


def _mtools_env(epoch):
    env = dict(os.environ)
    env["MTOOLS_SKIP_CHECK"] = "1"
    env["SOURCE_DATE_EPOCH"] = str(epoch)
    return env


def _folders(paths):
    """Every folder the paths need, parents first."""
    folders = set()
    for path in paths:
        parts = path.split("/")[:-1]
        folders.update("/".join(parts[:depth]) for depth in range(1, len(parts) + 1))
    return sorted(folders, key=lambda folder: (folder.count("/"), folder))


def run_mtools(command, check=True, epoch=0):
    """Runs one mtools command quietly; with check, a failure raises."""
    subprocess.run(command, env=_mtools_env(epoch), check=check, stdout=subprocess.DEVNULL,
                   stderr=None if check else subprocess.DEVNULL)


def make_fat(image, size_kib, files, label, volume_id, epoch):
    """Writes image: a FAT16 file system of size_kib holding files (path on
    the medium, with / -> host path or bytes), dated epoch."""
    if os.path.exists(image):
        os.remove(image)
    subprocess.run(["mkfs.vfat", "-C", "-F", "16", "-n", label, "-i", volume_id, "--invariant",
                    image, str(size_kib)], check=True, stdout=subprocess.DEVNULL)
    env = _mtools_env(epoch)
    for folder in _folders(files):
        subprocess.run(["mmd", "-i", image, "::/" + folder], env=env, check=True)
    with tempfile.TemporaryDirectory(prefix="tolvek-fat-") as scratch:
        for index, path in enumerate(sorted(files)):
            source = files[path]
            if isinstance(source, (bytes, bytearray)):
                host = os.path.join(scratch, "f%d" % index)
                with open(host, "wb") as handle:
                    handle.write(source)
            else:
                host = source
            subprocess.run(["mcopy", "-i", image, host, "::/" + path], env=env, check=True)


def read_fat_file(image, path, offset=0):
    """The bytes of a file in the FAT file system at offset of image, or None."""
    with tempfile.TemporaryDirectory(prefix="tolvek-fat-") as scratch:
        host = os.path.join(scratch, "out")
        done = subprocess.run(["mcopy", "-n", "-i", "%s@@%d" % (image, offset), "::/" + path, host],
                              env=_mtools_env(0), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode != 0 or not os.path.exists(host):
            return None
        with open(host, "rb") as handle:
            return handle.read()


def list_fat_files(image, offset=0):
    """The paths of every file in the FAT file system at offset of image,
    sorted, folders left out."""
    done = subprocess.run(["mdir", "-/", "-b", "-i", "%s@@%d" % (image, offset), "::/"],
                          env=_mtools_env(0), stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    paths = [line[3:] for line in done.stdout.decode("utf-8").splitlines() if line.startswith("::/")]
    return sorted(path for path in paths if not path.endswith("/"))
