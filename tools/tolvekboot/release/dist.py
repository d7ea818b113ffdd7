"""The release folder: the given files and their SHA256SUMS, as
tools/make-dist writes it (tolvekboot.cli.make_dist says how).

    dist.make_dist(out, files) -> faults, each a line; [] when out was written
    dist.sha256_of(path) -> hex digest
"""

import hashlib
import os
import shutil

SUMS_NAME = "SHA256SUMS"


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as handle:
        for block in iter(lambda: handle.read(1 << 16), b""):
            digest.update(block)
    return digest.hexdigest()


def make_dist(out, files):
    """The faults found, each a line; an empty list when DIR was written."""
    missing = [path for path in files if not os.path.isfile(path)]
    names = [os.path.basename(path) for path in files]
    faults = ["%s: missing: the release needs it" % path for path in missing]
    faults += ["%s: given twice" % name for name in sorted(set(names)) if names.count(name) > 1]
    if SUMS_NAME in names:
        faults.append("%s: a file may not be named like the sums" % SUMS_NAME)
    if faults:
        shutil.rmtree(out, ignore_errors=True)
        return faults
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    lines = []
    for path, name in zip(files, names):
        target = os.path.join(out, name)
        shutil.copyfile(path, target)
        lines.append("%s  %s\n" % (sha256_of(target), name))
    with open(os.path.join(out, SUMS_NAME), "w", newline="\n") as handle:
        handle.write("".join(lines))
    return []
