"""Writes a copy of a drawing whose named-object dictionary holds COUNT more entries, each an
empty dictionary named PREFIX<n> (PREFIX defaults to "SIGN_DICT", numbered from 100 on, where
no seal is looked for), by editing the drawing's text. The new objects take handles above any
handle a small drawing uses.

usage: /usr/bin/python3 make_crowded_dictionary_drawing.py IN.dxf OUT.dxf COUNT [PREFIX]
"""
import sys

src, dst, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
prefix = sys.argv[4] if len(sys.argv) > 4 else "SIGN_DICT"
first = 100 if prefix == "SIGN_DICT" else 0
text = open(src, encoding="utf-8", newline="").read()
start = "\n  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  5\n"
at = text.find(start)
if at < 0:
    sys.exit(f"{src}: no OBJECTS section starting with the named-object dictionary")
handle_at = at + len(start)
nod = text[handle_at:text.index("\n", handle_at)]
nod_end = text.index("\n  0\n", handle_at)
objects_end = text.index("\n  0\nENDSEC", nod_end)
entries, objects = [], []
for n in range(count):
    handle = "%X" % (0x10000000 + n)
    entries.append(f"\n  3\n{prefix}{first + n}\n350\n{handle}")
    objects.append(f"\n  0\nDICTIONARY\n  5\n{handle}\n330\n{nod}\n100\nAcDbDictionary\n281\n1")
out = text[:nod_end] + "".join(entries) + text[nod_end:objects_end] + "".join(objects) + text[objects_end:]
open(dst, "w", encoding="utf-8", newline="").write(out)
