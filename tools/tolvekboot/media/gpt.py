"""GUID partition tables: a disk image with one EFI system partition, written
with fixed GUIDs so that two builds give the same bytes, and the reader that
finds a partition of a disk image again (the tests, the boot runners).

The layout is the one partitioning tools make: a protective MBR in sector 0,
the header in sector 1, 128 entries of 128 bytes in sectors 2-33, the
partition from 1 MiB on, then the entries again and the backup header in
the last sector.
"""

import struct
import uuid
import zlib

SECTOR = 512
ENTRY_COUNT = 128
ENTRY_SIZE = 128
ENTRY_SECTORS = ENTRY_COUNT * ENTRY_SIZE // SECTOR
FIRST_PARTITION_SECTOR = 2048
HEADER_SIZE = 92
SIGNATURE = b"EFI PART"
REVISION = 0x00010000

ESP_TYPE = uuid.UUID("C12A7328-F81F-11D2-BA4B-00A0C93EC93B")


def _entry(type_guid, unique_guid, first, last, name):
    encoded = name.encode("utf-16-le")
    if len(encoded) > 72:
        raise ValueError("a partition name holds 36 characters at most: %r" % name)
    return struct.pack("<16s16sQQQ72s", type_guid.bytes_le, unique_guid.bytes_le, first, last, 0, encoded)


def _header(disk_guid, current, backup, first_usable, last_usable, entries_at, entries_crc):
    fields = [SIGNATURE, REVISION, HEADER_SIZE, 0, 0, current, backup, first_usable, last_usable,
              disk_guid.bytes_le, entries_at, ENTRY_COUNT, ENTRY_SIZE, entries_crc]
    layout = "<8sIIIIQQQQ16sQIII"
    crc = zlib.crc32(struct.pack(layout, *fields))
    fields[3] = crc
    return struct.pack(layout, *fields).ljust(SECTOR, b"\0")


def _protective_mbr(total_sectors):
    sectors = min(total_sectors - 1, 0xFFFFFFFF)
    # One partition of type 0xEE over the whole disk, CHS fields "beyond
    # 1024 cylinders": what a firmware or tool that reads only MBRs sees.
    record = struct.pack("<B3sB3sII", 0, b"\x00\x02\x00", 0xEE, b"\xff\xff\xff", 1, sectors)
    return bytes(446) + record + bytes(48) + b"\x55\xaa"


def disk_image(partition, disk_guid, partition_guid, name="EFI system partition"):
    """The bytes of a whole disk whose one partition, an EFI system
    partition, holds partition (a file system image, whole sectors)."""
    if len(partition) % SECTOR:
        raise ValueError("the partition is %d bytes: not whole sectors" % len(partition))
    first = FIRST_PARTITION_SECTOR
    last = first + len(partition) // SECTOR - 1
    total = last + 1 + ENTRY_SECTORS + 1
    entries = _entry(ESP_TYPE, partition_guid, first, last, name).ljust(ENTRY_COUNT * ENTRY_SIZE, b"\0")
    entries_crc = zlib.crc32(entries)
    first_usable = 2 + ENTRY_SECTORS
    last_usable = total - 2 - ENTRY_SECTORS
    primary = _header(disk_guid, 1, total - 1, first_usable, last_usable, 2, entries_crc)
    backup = _header(disk_guid, total - 1, 1, first_usable, last_usable, total - 1 - ENTRY_SECTORS, entries_crc)
    gap = bytes((first - 2 - ENTRY_SECTORS) * SECTOR)
    return b"".join([_protective_mbr(total), primary, entries, gap, partition, entries, backup])


def partitions(disk):
    """(type GUID, first byte, size in bytes) of every partition in the
    primary table of the disk image's bytes (its first sectors suffice);
    [] when sector 1 holds no valid GPT header."""
    header = disk[SECTOR:SECTOR + HEADER_SIZE]
    if len(header) < HEADER_SIZE or header[:8] != SIGNATURE:
        return []
    size, = struct.unpack_from("<I", header, 12)
    stored_crc, = struct.unpack_from("<I", header, 16)
    check = bytearray(disk[SECTOR:SECTOR + size])
    check[16:20] = bytes(4)
    if size < HEADER_SIZE or zlib.crc32(bytes(check)) != stored_crc:
        return []
    entries_at, count, entry_size = struct.unpack_from("<QII", header, 72)
    found = []
    for index in range(min(count, 256)):
        at = entries_at * SECTOR + index * entry_size
        entry = disk[at:at + ENTRY_SIZE]
        if len(entry) < ENTRY_SIZE:
            break
        type_guid = uuid.UUID(bytes_le=bytes(entry[:16]))
        if type_guid.int == 0:
            continue
        first, last = struct.unpack_from("<QQ", entry, 32)
        found.append((type_guid, first * SECTOR, (last - first + 1) * SECTOR))
    return found


def esp_offset(disk):
    """The first byte of the first EFI system partition, or None."""
    for type_guid, offset, _ in partitions(disk):
        if type_guid == ESP_TYPE:
            return offset
    return None
