"""The ESP image of a run: a bare FAT16 file system, or (for a firmware
that wants one) a disk whose MBR holds one type 0xEF partition with it.

    esp.make_esp(image, {"EFI/BOOT/BOOTX64.EFI": path_or_bytes}, fresh=True, partitioned=False)
    esp.read_esp_file(image, "raidsim/scenario.scn") -> bytes or None
"""

import os
import struct
import subprocess

from tolvekboot import fat

ESP_SIZE = "32M"
ESP_MEGABYTES = 32
# Where the FAT partition of a partitioned disk starts: 1 MiB, as
# partitioning tools align it.
PARTITION_START_SECTOR = 2048
SECTOR = 512


def partition_offset(image):
    """The byte offset of the FAT file system on a disk image: that of its
    type 0xEF partition when sector 0 is a partition table, else 0."""
    with open(image, "rb") as handle:
        sector = handle.read(SECTOR)
    if len(sector) < SECTOR or sector[510:512] != b"\x55\xaa" or sector[0] in (0xEB, 0xE9):
        return 0   # no table, or a FAT boot sector (it starts with a jump)
    for entry in range(4):
        record = sector[446 + 16 * entry:446 + 16 * (entry + 1)]
        if record[4] == 0xEF:
            return struct.unpack_from("<I", record, 8)[0] * SECTOR
    return 0


def _fat(image):
    """The image's FAT file system as mtools names it."""
    return fat.at(image, partition_offset(image))


def _make_partitioned_disk(image):
    """A disk with an MBR whose one partition, type 0xEF (EFI system), holds
    a FAT16 file system of ESP_MEGABYTES."""
    sectors = ESP_MEGABYTES * 1024 * 1024 // SECTOR
    with open(image, "wb") as handle:
        handle.truncate((PARTITION_START_SECTOR + sectors) * SECTOR)
        # Not bootable, CHS fields "beyond 1024 cylinders", start and size in LBA.
        entry = struct.pack("<B3sB3sII", 0, b"\xfe\xff\xff", 0xEF, b"\xfe\xff\xff",
                            PARTITION_START_SECTOR, sectors)
        handle.seek(446)
        handle.write(entry)
        handle.seek(510)
        handle.write(b"\x55\xaa")
    subprocess.run(["mkfs.vfat", "-F", "16", "-n", "TOLVEKESP", "--offset", str(PARTITION_START_SECTOR),
                    image, str(sectors * SECTOR // 1024)], check=True, stdout=subprocess.DEVNULL)


def make_esp(image, files, fresh=True, partitioned=False):
    """Writes files (ESP path -> host path or bytes) onto a FAT16 image,
    making the image first when fresh or when it does not exist: a bare FAT
    file system, or with partitioned a disk whose one partition holds it."""
    if fresh or not os.path.exists(image):
        if os.path.exists(image):
            os.remove(image)
        if partitioned:
            _make_partitioned_disk(image)
        else:
            subprocess.run(["truncate", "-s", ESP_SIZE, image], check=True)
            subprocess.run(["mkfs.vfat", "-F", "16", "-n", "TOLVEKESP", image],
                           check=True, stdout=subprocess.DEVNULL)
    fat.write_files(_fat(image), files)


def read_esp_file(image, path):
    """The bytes of a file on the ESP image (bare or partitioned), or None
    when it is not there."""
    return fat.read_file(_fat(image), path.replace("\\", "/").strip("/"))
