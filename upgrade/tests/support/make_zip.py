#!/usr/bin/env python3
"""Writes a ZIP archive for the upgrade tests.

make_zip.py OUT [--announce-less | --announce SIZE | --damage | --bad-crc] METHOD NAME SOURCE [...]
METHOD is stored, deflate or bzip2; NAME is the entry's name in the archive
and SOURCE the file whose bytes it holds. With --announce-less the headers of
the first entry announce 5 bytes fewer than it holds, with --announce SIZE
they announce SIZE bytes. --damage sets the first byte of the first entry's
stored data to 0xFF (for deflate a block of the invalid type 3), --bad-crc
changes its CRC-32 in both headers.
"""
import struct
import sys
import zipfile

METHODS = {"stored": zipfile.ZIP_STORED, "deflate": zipfile.ZIP_DEFLATED, "bzip2": zipfile.ZIP_BZIP2}


def main(argv):
    out = argv[1]
    rest = argv[2:]
    announced = None
    if rest[:1] == ["--announce-less"]:
        announced = lambda size: size - 5
        rest = rest[1:]
    elif rest[:1] == ["--announce"]:
        announced = lambda size, value=int(rest[1]): value
        rest = rest[2:]
    damage = rest[:1] == ["--damage"]
    bad_crc = rest[:1] == ["--bad-crc"]
    if damage or bad_crc:
        rest = rest[1:]
    with zipfile.ZipFile(out, "w") as archive:
        for i in range(0, len(rest), 3):
            method, name, source = rest[i:i + 3]
            with open(source, "rb") as f:
                archive.writestr(zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)), f.read(), compress_type=METHODS[method])
    if announced:
        data = bytearray(open(out, "rb").read())
        local = data.find(b"PK\x03\x04")
        central = data.find(b"PK\x01\x02")
        size = struct.unpack_from("<I", data, local + 22)[0]
        struct.pack_into("<I", data, local + 22, announced(size))
        struct.pack_into("<I", data, central + 24, announced(size))
        open(out, "wb").write(bytes(data))
    if damage or bad_crc:
        data = bytearray(open(out, "rb").read())
        local = data.find(b"PK\x03\x04")
        central = data.find(b"PK\x01\x02")
        if bad_crc:
            crc = struct.unpack_from("<I", data, local + 14)[0] ^ 0x1
            struct.pack_into("<I", data, local + 14, crc)
            struct.pack_into("<I", data, central + 16, crc)
        if damage:
            name_length, extra_length = struct.unpack_from("<HH", data, local + 26)
            data[local + 30 + name_length + extra_length] = 0xFF
        open(out, "wb").write(bytes(data))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
