"""Writes a drawing for the sign and verify benchmarks: N lines, circles and polylines, half on
layer WALLS and half on FREE.

usage: /usr/bin/python3 make_seal_bench_drawing.py OUT.dxf ENTITIES
"""
import sys

import ezdxf

path, n = sys.argv[1], int(sys.argv[2])
doc = ezdxf.new("R2010")
msp = doc.modelspace()
for layer in ("WALLS", "FREE"):
    doc.layers.add(layer)
for i in range(n):
    layer = "WALLS" if i % 2 == 0 else "FREE"
    x, y = (i % 1000) * 10.0, (i // 1000) * 10.0
    kind = i % 3
    if kind == 0:
        msp.add_line((x, y), (x + 5, y + 5), dxfattribs={"layer": layer})
    elif kind == 1:
        msp.add_circle((x, y), 2.5, dxfattribs={"layer": layer})
    else:
        msp.add_lwpolyline([(x, y), (x + 4, y), (x + 4, y + 4)], dxfattribs={"layer": layer})
doc.saveas(path)
