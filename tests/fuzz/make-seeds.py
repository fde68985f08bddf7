#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: plain headers and bodies laid
out field by field, so the fuzzers start from well-formed input."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def text(value, width):
    data = value.encode()[:width]
    return data + b"\0" * (width - len(data))


def header(folder_name="Photos", storage="{00000000-0000-0000-0000-000000000000}.cv", kind=0):
    h = (text("RIV_URI_3.1_ROOT", 21) + text("ZIDIZA", 21) + text("3.1", 31) + text("user", 256)
         + text("password", 256) + text("{8b3369bb-88f2-4313-a2d2-7dc7f528f4ce}", 256)
         + text("{530ea57c-80a7-488d-b121-f02a8b82e6ce}", 256) + text(storage, 256) + b"\0" * 7
         + struct.pack("<q", 5) + text(folder_name, 256) + struct.pack("<qqqqi", 1, 2, 1922, 536, kind)
         + text("b" * 64, 256) + b"\0" * 4)
    assert len(h) == 1920
    return h


def record(is_folder, relative, size, n, attributes=0x20):
    r = (bytes([1 if is_folder else 0]) + text(relative.rsplit("\\", 1)[-1], 256) + text(relative, 256)
         + b"\0" * 3 + struct.pack("<Iqq", attributes, size, 1922 + 536 * n))
    assert len(r) == 536
    return r


def write(folder, name, data):
    os.makedirs(os.path.join(here, folder), exist_ok=True)
    with open(os.path.join(here, folder, name), "wb") as f:
        f.write(data)


write("header", "valid", header())
write("header", "smart-key", header("Документы", "{11111111-2222-3333-4444-555555555555}", 2))
write("header", "short", b"\xfe\xff" + b"x" * 100)
write("header", "traversal-name", header("..", "../../etc/passwd"))

name = b"Photos"
body = record(True, "\\Sub\\", -1, 1) + record(False, "\\Sub\\a.txt", 5, 2) + b"hello" \
    + record(False, "\\b.txt", 0, 3)
write("body", "valid", bytes([len(name)]) + name + struct.pack("<H", 3) + body)
write("body", "climbs-out", bytes([len(name)]) + name + struct.pack("<H", 1)
      + record(False, "\\..\\evil.txt", 4, 1) + b"evil")
write("body", "ends-early", bytes([len(name)]) + name + struct.pack("<H", 5) + body)
write("body", "cut-content", bytes([len(name)]) + name + struct.pack("<H", 1)
      + record(False, "\\a.txt", 100, 1) + b"short")
