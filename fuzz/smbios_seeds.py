#!/usr/bin/env python3
# Writes the seeds of fuzz_smbios into fuzz/corpus/fuzz_smbios/: small, sound
# SMBIOS tables behind a 2.x entry point, a 3.x one, or both, in the
# target's input layout (a layout byte, the 2.x entry point, the 3.x entry
# point, the table; fuzz/README.md). A checksum byte of the input is how far
# the sum is off, so every seed gives 0. Run it again after changing a seed.
import os
import struct
import uuid

OFFER2, OFFER3, THREE_FIRST, RAW_LENGTHS, NULL_ADDRESS, OTHER_FIRST = 0x01, 0x02, 0x04, 0x08, 0x10, 0x20
ENTRY3_BYTES = 0x20  # the 3.x entry point's field in the input
ADDRESS = 0x1000     # the harness puts its own table address in place


def record(kind, handle, formatted, strings):
    """One record: header, the rest of its formatted area, its string set."""
    head = struct.pack('<BBH', kind, 4 + len(formatted), handle) + formatted
    text = b''.join(s + b'\0' for s in strings)
    return head + (text + b'\0' if strings else b'\0\0')


def system_record(short=False, manufacturer=b'Tolvek Labs', product=b'Rack R7', serial=b'SN-0042'):
    strings = [manufacturer, product, serial]
    numbers = bytes([1, 2, 0, 3])  # manufacturer, product, version (none), serial
    if short:
        return record(1, 1, numbers, strings)
    ident = uuid.UUID('5e1d1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b').bytes_le
    return record(1, 1, numbers + ident + bytes([6, 0, 0]), strings)


def table(short=False, manufacturer=b'Tolvek Labs'):
    bios = record(0, 0, bytes([1, 2, 0, 0]) + bytes(10), [b'Tolvek', b'1.0'])
    return bios + system_record(short, manufacturer) + record(127, 127, b'', [])


def entry2(data, major=2, minor=8, records=3):
    return struct.pack('<4sBBBBHB5s5sBHIHB', b'_SM_', 0, 0x1F, major, minor, 0x100, 0, bytes(5),
                       b'_DMI_', 0, len(data), ADDRESS, records, major << 4 | minor)


def entry3(data, major=3, minor=2, size=None):
    e = struct.pack('<5sBBBBBBBIQ', b'_SM3_', 0, 0x18, major, minor, 0, 1, 0,
                    len(data) if size is None else size, ADDRESS)
    return e.ljust(ENTRY3_BYTES, b'\0')


def damaged(entry, at):
    """The entry point with its checksum at `at` one off."""
    return entry[:at] + bytes([1]) + entry[at + 1:]


def seed(layout, data, two=None, three=None):
    return bytes([layout]) + (two or entry2(data)) + (three or entry3(data)) + data


def seeds():
    t = table()
    short = table(short=True)
    none = table(manufacturer=b'NONE')
    return {
        '2x-alone': seed(OFFER2, t),
        '3x-alone': seed(OFFER3, t),
        'both': seed(OFFER2 | OFFER3 | THREE_FIRST, t),
        '2.0-short-system-record': seed(OFFER2, short, two=entry2(short, major=2, minor=0)),
        '2.4-uuid-in-order': seed(OFFER2, t, two=entry2(t, major=2, minor=4)),
        'both-3x-checksum-off': seed(OFFER2 | OFFER3, t, three=damaged(entry3(t), 0x05)),
        'manufacturer-is-the-word-none': seed(OFFER3, none),
        '3x-room-past-end-record': seed(OFFER3 | OTHER_FIRST | RAW_LENGTHS, t, three=entry3(t, size=len(t) + 64)),
    }


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus', 'fuzz_smbios')
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    main()
