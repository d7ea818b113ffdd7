"""The simulated driver loaded by the firmware itself, before anything of
a boot medium runs: a copy of the firmware's variable store that holds a
Driver0000 load option (and DriverOrder) for RaidSim.efi on a disk of its
own, the driver disk, which only a rehearsal attaches.

    driver_option.make_driver_disk(path, {ESP path: host path or bytes})
    driver_option.vars_with_driver(store_bytes) -> the store with the option

The firmware's boot manager starts every Driver#### of DriverOrder before
its first boot option, so the driver runs before the medium's launcher,
its shell and startup.nsh; the medium is booted as shipped. The option's
device path is the short form HD(1,MBR,SIGNATURE)/\\raidsim\\RaidSim.efi,
which the firmware matches against the disks it finds: only the driver
disk holds that MBR signature. The option's data, "platform", has the
driver give the tool the capture's platform from its start, as "SimCtl
platform" does from the shell. Nothing of this is on the medium, and the
variable store is a copy the rehearsal throws away.

The store is an authenticated variable store (OVMF's 4 MiB varstore):
after the firmware volume header, its store header, then variables one
after the other from the first four-byte boundary, each a 60-byte header,
its UCS-2 name and its data; the first free byte still reads 0xFF.
"""

import struct
import uuid

from tolvekboot import esp

GLOBAL_VARIABLE = uuid.UUID("8BE4DF61-93CA-11D2-AA0D-00E098032B8C")
AUTHENTICATED_STORE = uuid.UUID("AAF32C78-947B-439A-A180-2E144EC37792")
# Non-volatile, boot service and runtime access: what a load option holds.
ATTRIBUTES = 0x7
START_ID, VAR_ADDED = 0x55AA, 0x3F
VARIABLE_HEADER = "<HBBIQ16sIII16s"
VARIABLE_HEADER_SIZE = struct.calcsize(VARIABLE_HEADER)
FV_HEADER_LENGTH_AT = 0x30
STORE_HEADER_SIZE = 28
LOAD_OPTION_ACTIVE = 0x1
# The driver disk's MBR signature: what the option's HD() node names.
DISK_SIGNATURE = 0x546F6C76
MBR_SIGNATURE_AT = 440
DRIVER_LOAD_OPTION_DATA = "platform"
DESCRIPTION = "rehearsal: simulated RAID driver"
DRIVER_FILE = "\\raidsim\\RaidSim.efi"


def make_driver_disk(path, files):
    """The driver disk: an MBR disk whose one partition holds files, with
    the signature the driver's option names."""
    esp.make_esp(path, files, fresh=True, partitioned=True)
    with open(path, "r+b") as handle:
        handle.seek(MBR_SIGNATURE_AT)
        handle.write(struct.pack("<I", DISK_SIGNATURE))


def _ucs2(text):
    return (text + "\0").encode("utf-16-le")


def driver_device_path():
    """HD(1,MBR,DISK_SIGNATURE,start,size)/DRIVER_FILE, then the end node."""
    sectors = esp.ESP_MEGABYTES * 1024 * 1024 // esp.SECTOR
    signature = struct.pack("<I", DISK_SIGNATURE).ljust(16, b"\0")
    hard_drive = struct.pack("<BBHIQQ16sBB", 4, 1, 42, 1, esp.PARTITION_START_SECTOR, sectors, signature, 1, 1)
    name = _ucs2(DRIVER_FILE)
    file_path = struct.pack("<BBH", 4, 4, 4 + len(name)) + name
    return hard_drive + file_path + b"\x7f\xff\x04\x00"


def load_option():
    path = driver_device_path()
    return (struct.pack("<IH", LOAD_OPTION_ACTIVE, len(path)) + _ucs2(DESCRIPTION) + path
            + DRIVER_LOAD_OPTION_DATA.encode("utf-16-le"))


def variable(name, data):
    encoded = _ucs2(name)
    header = struct.pack(VARIABLE_HEADER, START_ID, VAR_ADDED, 0, ATTRIBUTES, 0, bytes(16), 0,
                         len(encoded), len(data), GLOBAL_VARIABLE.bytes_le)
    record = header + encoded + data
    return record + b"\xff" * (-len(record) % 4)


def vars_with_driver(store):
    """store (a firmware's variable store) with Driver0000 and DriverOrder
    added after its last variable; ValueError for a store of another
    kind or one without room."""
    data = bytearray(store)
    start = struct.unpack_from("<H", data, FV_HEADER_LENGTH_AT)[0]
    if data[start:start + 16] != AUTHENTICATED_STORE.bytes_le:
        raise ValueError("not an authenticated variable store")
    at = start + STORE_HEADER_SIZE
    while struct.unpack_from("<H", data, at)[0] == START_ID:
        name_size, data_size = struct.unpack_from("<II", data, at + 36)
        at += VARIABLE_HEADER_SIZE + name_size + data_size
        at += -at % 4
    added = variable("Driver0000", load_option()) + variable("DriverOrder", struct.pack("<H", 0))
    if data[at:at + len(added)] != b"\xff" * len(added):
        raise ValueError("no room in the variable store")
    data[at:at + len(added)] = added
    return bytes(data)
