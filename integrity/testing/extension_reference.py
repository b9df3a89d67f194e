#!/usr/bin/python3
"""Value-group hashes of the content extension, computed from docs/seal-extension-format.md
alone, for the model-space entities of a UTF-8 drawing (AC1021 on) on the given layers that
neither show a block, own vertices or attributes, nor have an extension dictionary.

Usage: extension_reference.py DRAWING LAYER[:LAYER...]
Prints one line per such entity: HANDLE CHECK and the nine value-group hashes, in hexadecimal;
then, when every covered entity is of that kind, a last line: content DIGEST (the content
digest, SHA-256, hexadecimal).
"""
import hashlib
import re
import struct
import sys

PROPERTIES = {6, 8, 48, 60, 62, 67, 284, 347, 370, 380, 410, 420, 430, 440}


def kind(code):
    if 0 <= code <= 9:
        return "T"
    if code == 105 or 320 <= code <= 369 or 390 <= code <= 399 or code in (480, 481, 1005):
        return "H"
    if 10 <= code <= 59 or 110 <= code <= 149 or 210 <= code <= 239 or 460 <= code <= 469 or 1010 <= code <= 1059:
        return "R"
    if (60 <= code <= 99 or 160 <= code <= 179 or 270 <= code <= 299 or 370 <= code <= 389 or 400 <= code <= 409
            or 420 <= code <= 429 or 440 <= code <= 459 or 1060 <= code <= 1071):
        return "I"
    if 310 <= code <= 319 or code == 1004:
        return "B"
    return "T"


def text(value):
    value = re.sub(r"\\U\+([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), value)
    units = value.encode("utf-16-le")
    return b"T" + struct.pack("<I", len(units) // 2) + units


def number(value, as_int):
    try:
        return int(value.strip()) if as_int else float(value.strip())
    except ValueError:
        return None


def encode(code, value):
    head = struct.pack("<I", code)
    k = kind(code)
    if k == "R":
        v = number(value, False)
        if v is not None:
            if v != v:
                return head + b"R" + bytes.fromhex("000000000000F87F")
            return head + b"R" + struct.pack("<d", 0.0 if v == 0 else v)
    elif k == "I":
        v = number(value, True)
        if v is not None:
            return head + b"I" + struct.pack("<q", v)
    elif k == "H":
        try:
            return head + b"H" + struct.pack("<Q", int(value.strip(), 16))
        except ValueError:
            pass
    elif k == "B":
        try:
            data = bytes.fromhex(value.strip())
            return head + b"B" + struct.pack("<I", len(data)) + data
        except ValueError:
            pass
    return head + text(value)


def is_default(record, code, value):
    def real(x):
        v = number(value, False)
        return v is not None and v == x

    def integer(x):
        v = number(value, True)
        return v is not None and v == x

    if 30 <= code <= 37:
        return real(0)
    return {
        6: lambda: value.strip().upper() == "BYLAYER",
        39: lambda: real(0), 48: lambda: real(1), 60: lambda: integer(0), 62: lambda: integer(256),
        67: lambda: integer(0), 370: lambda: integer(-1), 210: lambda: real(0), 220: lambda: real(0),
        230: lambda: real(1), 290: lambda: record == "IMAGE" and integer(0),
    }.get(code, lambda: False)()


def part_hash(data):
    mask = 0xFFFFFFFFFFFFFFFF
    h = 0xCBF29CE484222325 ^ len(data)
    for at in range(0, len(data), 8):
        word = int.from_bytes(data[at:at + 8], "little")
        h = ((h ^ word) * 0x100000001B3) & mask
        h ^= h >> 32
    h ^= h >> 33
    h = (h * 0xFF51AFD7ED558CCD) & mask
    h ^= h >> 33
    h = (h * 0xC4CEB9FE1A85EC53) & mask
    h ^= h >> 33
    return h


def group_of(code):
    if code >= 1000 or code in PROPERTIES:
        return "other-values"
    if code in (10, 20, 30):
        return "position"
    if code in (11, 21, 31):
        return "second-point"
    if 12 <= code <= 19 or 22 <= code <= 29 or 32 <= code <= 38 or 110 <= code <= 149 or 210 <= code <= 239:
        return "other-points"
    if 39 <= code <= 59:
        return "sizes-and-angles"
    if kind(code) == "T":
        return "texts"
    return "other-values"


VALUE_GROUPS = ["position", "second-point", "other-points", "texts", "sizes-and-angles", "other-values"]


def parts(record, handle, tags):
    properties, values, attached = b"", text(record), b""
    groups = {name: b"" for name in VALUE_GROUPS}
    groups["other-values"] += text(record)
    depth = 0
    in_xdata = False
    for code, value in tags:
        if code == 1001:
            in_xdata = True
        if in_xdata:
            attached += encode(code, value)
            continue
        if code == 102:
            depth += 1 if value.startswith("{") else (-1 if depth else 0)
            continue
        if depth or code in (5, 105, 100, 999) or kind(code) == "H" or is_default(record, code, value):
            continue
        if code in PROPERTIES:
            properties += encode(code, value)
        else:
            values += encode(code, value)
            groups[group_of(code)] += encode(code, value)
    stream = struct.pack("<Q", handle) + b"".join(struct.pack("<I", len(p)) + p
                                                 for p in (properties, values, attached, b""))
    hashes = [part_hash(properties), part_hash(attached), part_hash(b"")] + [part_hash(groups[g]) for g in VALUE_GROUPS]
    check = part_hash(b"".join(struct.pack("<Q", h) for h in hashes))
    return ["%016x" % check] + ["%016x" % h for h in hashes], stream


def main():
    path, layers = sys.argv[1], {name.upper() for name in sys.argv[2].split(":")}
    lines = open(path, encoding="utf-8").read().split("\n")
    tags = [(int(lines[i]), lines[i + 1].rstrip("\r")) for i in range(0, len(lines) - 1, 2)]
    start = tags.index((2, "ENTITIES"))
    entities, current = [], None
    for code, value in tags[start + 1:]:
        if code == 0:
            if current:
                entities.append(current)
            if value == "ENDSEC":
                break
            current = [value, []]
        else:
            current[1].append((code, value))
    covered, every_one_simple = [], True
    for record, body in entities:
        values = dict(body)
        layer = values.get(8, "0").upper()
        if layer not in layers:
            continue
        own = {c for c, v in body if c == 102 and v == "{ACAD_XDICTIONARY"}
        if own or record in ("INSERT", "DIMENSION", "POLYLINE", "VERTEX", "SEQEND", "ATTRIB"):
            every_one_simple = False
            continue
        hashes, stream = parts(record, int(values[5], 16), body)
        covered.append((int(values[5], 16), stream))
        print(values[5], *hashes)
    if every_one_simple:
        print("content", hashlib.sha256(b"".join(stream for _, stream in sorted(covered))).hexdigest())


if __name__ == "__main__":
    main()
