"""The hybrid ISO: El Torito EFI boot from a FAT image that xorriso appends
as GPT partition 2, so the same file boots as a CD and, written to a stick,
as a disk. The firmware reads no ISO 9660: everything it must see is in the
FAT image; the ISO tree carries the same files for an operating system
that mounts the ISO."""

import subprocess
import time

XORRISO = "xorriso"


def iso_date(epoch):
    """xorriso's date form, YYYYMMDDhhmmsscc, in UTC."""
    return time.strftime("%Y%m%d%H%M%S00", time.gmtime(epoch))


def make_iso(iso, tree, efiboot, label, epoch):
    """Writes iso from the folder tree, booting the FAT image efiboot.
    Every date inside, the volume's and the files', is epoch, and the GPT's
    disk GUID comes from that date, so two builds give the same bytes."""
    date = iso_date(epoch)
    command = [XORRISO, "-as", "mkisofs", "-o", iso, "-R", "-J", "-V", label,
               "--modification-date=" + date, "--set_all_file_dates", date,
               "--gpt_disk_guid", "modification-date",
               "-append_partition", "2", "0xef", efiboot, "-appended_part_as_gpt",
               "-e", "--interval:appended_partition_2:all::", "-no-emul-boot", tree]
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    except FileNotFoundError:
        raise OSError("no %s to write the ISO (tools/install-deps installs xorriso)" % XORRISO)
    if done.returncode != 0:
        raise OSError("%s failed: %s" % (XORRISO, done.stdout.decode("latin-1").strip()))
