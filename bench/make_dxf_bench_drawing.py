"""Writes a drawing for the load/save benchmark: N mixed entities on three layers and,
optionally, 100 XRecords of 70,000 short texts each (the size of stored seal records).

usage: /usr/bin/python3 make_dxf_bench_drawing.py OUT.dxf ENTITIES [XRECORDS]
"""
import sys

import ezdxf

out, count = sys.argv[1], int(sys.argv[2])
xrecords = int(sys.argv[3]) if len(sys.argv) > 3 else 0

doc = ezdxf.new("R2018")
doc.header["$INSUNITS"] = 4
for name in ("WALLS", "DOORS", "NOTES"):
    doc.layers.add(name)
msp = doc.modelspace()
for i in range(count):
    x, y = (i % 1000) * 10.0, (i // 1000) * 10.0
    kind = i % 4
    if kind == 0:
        msp.add_line((x, y), (x + 7.5, y + 3.25), dxfattribs={"layer": "WALLS"})
    elif kind == 1:
        msp.add_circle((x, y), 2.5, dxfattribs={"layer": "DOORS"})
    elif kind == 2:
        msp.add_lwpolyline([(x, y), (x + 4, y), (x + 4, y + 4)], dxfattribs={"layer": "WALLS"})
    else:
        msp.add_text("T%d" % i, dxfattribs={"layer": "NOTES", "insert": (x, y), "height": 1.5})
if xrecords:
    nod = doc.rootdict
    for n in range(xrecords):
        d = nod.add_new_dict("SIGN_DICT%d" % n)
        xr = d.add_xrecord("SIGN_DICT%d_XREC" % n)
        xr.extend([(1, "ab")] * 70000)
doc.saveas(out)
