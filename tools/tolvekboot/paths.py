"""Where the tree is, where its builds put what the boot layer runs, and
where the boot medium's own files are kept."""

import os

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.join(REPO, "build")
# The boot medium's own files (start scripts, README.TXT), as committed.
MEDIA_FILES = os.path.join(REPO, "tools", "media")
DEFAULT_SCENARIO = os.path.join(REPO, "scenarios", "default.scn")


def image_dir(arch="x64"):
    """Where the UEFI build of an architecture puts its images."""
    return os.path.join(BUILD, "uefi-" + arch)
