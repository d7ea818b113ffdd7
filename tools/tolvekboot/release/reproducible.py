"""Proves that a UEFI preset builds the same images twice, and that the
release with its boot media comes out the same twice (tools/check-reproducible;
tolvekboot.cli.check_reproducible says how).

    reproducible.check_preset(preset), reproducible.check_dist() -> exit status
    reproducible.compare(first, second, texts, listing=images_of) -> faults
"""

import os
import shutil
import socket
import subprocess
import sys
import time

from tolvekboot.paths import REPO


def images_of(folder):
    return sorted(name for name in os.listdir(folder) if name.endswith(".efi"))


def build_texts(folders):
    """The texts of this machine and build that no image may hold."""
    texts = [os.path.realpath(REPO)] + [os.path.realpath(folder) for folder in folders]
    host = socket.gethostname()
    if len(host) >= 4:  # a shorter name would turn up by chance
        texts.append(host)
    return texts


def leaked_texts(data, texts):
    found = []
    for text in texts:
        for form in (text.encode("utf-8"), text.encode("utf-16-le")):
            if form in data:
                found.append(text)
                break
    return found


def files_of(folder):
    """Every file under folder, as paths relative to it, sorted."""
    found = []
    for root, _, names in os.walk(folder):
        found += [os.path.relpath(os.path.join(root, name), folder) for name in names]
    return sorted(found)


def compare(first, second, texts, listing=images_of):
    """The faults between two builds of one preset (or, with
    listing=files_of, of two release folders)."""
    faults = []
    names = listing(first)
    if names != listing(second):
        faults.append("the builds made different images: %s and %s" % (names, listing(second)))
    for name in names:
        path = os.path.join(first, name)
        with open(path, "rb") as handle:
            data = handle.read()
        again = os.path.join(second, name)
        if os.path.exists(again):
            with open(again, "rb") as handle:
                if handle.read() != data:
                    faults.append("%s: differs from %s" % (path, again))
        for text in leaked_texts(data, texts):
            faults.append("%s: holds the build machine's text %r" % (path, text))
    return faults


def copy_source(source):
    shutil.copytree(REPO, source, symlinks=True,
                    ignore=lambda folder, names: [n for n in names if n == ".git" or
                                                  (folder == REPO and n == "build")])


def run_all(commands, cwd):
    """None, or the failure of the first command that failed."""
    for command in commands:
        done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode != 0:
            sys.stderr.write(done.stdout.decode(errors="replace"))
            return "%s failed" % " ".join(command)
    return None


DIST_PRESETS = ("uefi-x64", "uefi-aa64")


def check_dist():
    place = os.path.join(REPO, "build", "reproduce", "dist")
    source = os.path.join(place, "source")
    first = os.path.join(REPO, "build", "dist")
    if not os.path.isdir(first) or not files_of(first):
        sys.stderr.write("check-reproducible: %s: no release; run make dist first\n" % first)
        return 2
    shutil.rmtree(place, ignore_errors=True)
    started = time.monotonic()
    copy_source(source)
    failure = run_all([["make", "dist"]], source)
    if failure:
        sys.stderr.write("check-reproducible: %s\n" % failure)
        return 2
    seconds = time.monotonic() - started
    pairs = [(os.path.join(REPO, "build", preset), os.path.join(source, "build", preset), images_of)
             for preset in DIST_PRESETS] + [(first, os.path.join(source, "build", "dist"), files_of)]
    texts = build_texts([pair[0] for pair in pairs] + [source] + [pair[1] for pair in pairs])
    faults = []
    count = 0
    for one, two, listing in pairs:
        faults += compare(one, two, texts, listing)
        count += len(listing(one))
    for fault in faults:
        sys.stderr.write("check-reproducible: %s\n" % fault)
    if faults:
        return 1
    print("check-reproducible: the release (%s, build/dist with its media): %d files built twice, "
          "byte for byte the same (second build %.1f s)" % (", ".join(DIST_PRESETS), count, seconds))
    return 0


def check_preset(preset):
    first = os.path.join(REPO, "build", preset)
    place = os.path.join(REPO, "build", "reproduce", preset)
    source = os.path.join(place, "source")
    second = os.path.join(source, "build", preset)
    if not os.path.isdir(first) or not images_of(first):
        sys.stderr.write("check-reproducible: %s: no images; build the preset first\n" % first)
        return 2
    shutil.rmtree(place, ignore_errors=True)
    started = time.monotonic()
    copy_source(source)
    failure = run_all([["cmake", "--preset", preset], ["cmake", "--build", "--preset", preset]], source)
    if failure:
        sys.stderr.write("check-reproducible: %s\n" % failure)
        return 2
    seconds = time.monotonic() - started
    faults = compare(first, second, build_texts([first, source, second]))
    for fault in faults:
        sys.stderr.write("check-reproducible: %s\n" % fault)
    if faults:
        return 1
    print("check-reproducible: %s: %d images built twice, byte for byte the same (second build %.1f s)"
          % (preset, len(images_of(first)), seconds))
    return 0
