#!/usr/bin/python3
"""Writes examples/floor_plan.dxf: a small ground-floor plan in millimetres.

Layers: WALLS (outer and inner walls as closed polylines), DOORS (door leaves and swing arcs),
WINDOWS, DIMENSIONS (aligned and linear dimensions), TEXT (room names and a title), HATCH
(wall section fill) and FURNITURE (a table block inserted several times). The output is
deterministic, so the committed file only changes when this script does.

Usage: /usr/bin/python3 examples/make_floor_plan.py [OUTPUT]
"""
import sys

import ezdxf


def main(path):
    doc = ezdxf.new("R2010", setup=True)
    doc.header["$INSUNITS"] = 4  # millimetres
    doc.header["$HANDSEED"] = "100"
    for name, color in [("WALLS", 7), ("DOORS", 3), ("WINDOWS", 4), ("DIMENSIONS", 1),
                        ("TEXT", 2), ("HATCH", 8), ("FURNITURE", 6)]:
        doc.layers.add(name, color=color)
    msp = doc.modelspace()

    # Walls: outer rectangle 12 m x 8 m, 240 mm thick; one inner wall splits two rooms.
    outer = [(0, 0), (12000, 0), (12000, 8000), (0, 8000)]
    inner = [(240, 240), (11760, 240), (11760, 7760), (240, 7760)]
    msp.add_lwpolyline(outer, close=True, dxfattribs={"layer": "WALLS"})
    msp.add_lwpolyline(inner, close=True, dxfattribs={"layer": "WALLS"})
    msp.add_line((6000, 240), (6000, 3500), dxfattribs={"layer": "WALLS"})
    msp.add_line((6120, 240), (6120, 3500), dxfattribs={"layer": "WALLS"})
    msp.add_line((6000, 4400), (6000, 7760), dxfattribs={"layer": "WALLS"})
    msp.add_line((6120, 4400), (6120, 7760), dxfattribs={"layer": "WALLS"})

    # Hatched wall section between the two outer outlines.
    hatch = msp.add_hatch(color=8, dxfattribs={"layer": "HATCH"})
    hatch.set_pattern_fill("ANSI31", scale=20)
    hatch.paths.add_polyline_path(outer, is_closed=True, flags=ezdxf.const.BOUNDARY_PATH_EXTERNAL)
    hatch.paths.add_polyline_path(inner, is_closed=True, flags=ezdxf.const.BOUNDARY_PATH_OUTERMOST)

    # Doors: leaf and swing in the inner wall and in the front wall.
    for x, y, start, end in [(6000, 3500, 0, 90), (2000, 0, 0, 90)]:
        msp.add_line((x, y), (x + 900, y), dxfattribs={"layer": "DOORS"})
        msp.add_arc((x, y), 900, start, end, dxfattribs={"layer": "DOORS"})

    # Windows: two parallel lines in the back wall.
    for x in (1500, 8000):
        msp.add_line((x, 7880), (x + 1800, 7880), dxfattribs={"layer": "WINDOWS"})
        msp.add_line((x, 8000), (x + 1800, 8000), dxfattribs={"layer": "WINDOWS"})

    # Dimensions.
    msp.add_linear_dim(base=(0, -800), p1=(0, 0), p2=(12000, 0),
                       dxfattribs={"layer": "DIMENSIONS"}).render()
    msp.add_linear_dim(base=(-800, 0), p1=(0, 0), p2=(0, 8000), angle=90,
                       dxfattribs={"layer": "DIMENSIONS"}).render()
    msp.add_aligned_dim(p1=(6000, 3500), p2=(6900, 3500), distance=300,
                        dxfattribs={"layer": "DIMENSIONS"}).render()

    # Texts.
    msp.add_text("LIVING ROOM", height=250, dxfattribs={"layer": "TEXT", "insert": (2000, 5000)})
    msp.add_text("OFFICE", height=250, dxfattribs={"layer": "TEXT", "insert": (8500, 5000)})
    msp.add_mtext("GROUND FLOOR PLAN\\PScale 1:100", dxfattribs={"layer": "TEXT", "char_height": 300,
                                                                  "insert": (0, -1600)})

    # A table block, inserted three times.
    table = doc.blocks.new(name="TABLE")
    table.add_lwpolyline([(0, 0), (1200, 0), (1200, 800), (0, 800)], close=True)
    table.add_circle((600, 400), 200)
    for x, y in [(1500, 1500), (3500, 1500), (8000, 1500)]:
        msp.add_blockref("TABLE", (x, y), dxfattribs={"layer": "FURNITURE"})

    doc.saveas(path)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "floor_plan.dxf")
