#!/usr/bin/env python3
"""Draws the dialog skins' small images (Image/*.png) with nothing but the standard library.

Run from ui/skin/ to regenerate them; the results are committed beside this script.
"""
import struct
import zlib


def write_png(path, size, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(size)) for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) +
                  chunk(b"IEND", b""))


def box(checked):
    def pixel(x, y):
        border = x in (0, 15) or y in (0, 15)
        tick = checked and ((3 <= x <= 6 and y == x + 5) or (6 <= x <= 12 and y == 17 - x))
        if border or tick:
            return (0x38, 0x63, 0x82, 255)
        return (255, 255, 255, 255)
    return pixel


def mark(colour, valid):
    def pixel(x, y):
        dx, dy = x - 15.5, y - 15.5
        inside = dx * dx + dy * dy <= 15 * 15
        if not inside:
            return (0, 0, 0, 0)
        if valid:
            sign = (8 <= x <= 13 and abs(y - (x + 6)) <= 1) or (13 <= x <= 23 and abs(y - (32 - x)) <= 1)
        else:
            sign = 9 <= x <= 22 and (abs(x - y) <= 1 or abs(x + y - 31) <= 1)
        return (255, 255, 255, 255) if sign else colour
    return pixel


write_png("Image/check.png", 16, box(True))
write_png("Image/uncheck.png", 16, box(False))
write_png("Image/valid.png", 32, mark((0x4A, 0x90, 0xE2, 255), True))
write_png("Image/unvalid.png", 32, mark((0xE0, 0x49, 0x49, 255), False))
