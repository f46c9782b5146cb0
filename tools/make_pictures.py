#!/usr/bin/env python3
"""Writes small flat-colour PNG pictures for the test fixtures.

    tools/make_pictures.py          # tests/platform/ui_content/Pictures
"""
import os
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, width, height, rgba):
    raw = b"".join(b"\x00" + bytes(rgba) * width for _ in range(height))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "tests", "platform", "ui_content", "Pictures")
    write_png(os.path.join(out, "Coin.png"), 48, 32, (250, 200, 40, 255))
    write_png(os.path.join(out, "Stamina.png"), 24, 40, (60, 200, 90, 255))
    return 0


if __name__ == "__main__":
    sys.exit(main())
