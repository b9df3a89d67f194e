#!/usr/bin/python3
"""Writes the DXF corpus used by the round-trip tests: one drawing per release, each with
every entity kind the database interprets, several layers (one with a Chinese name), blocks,
images, extended data, extension dictionaries and XRecords.

Run with Debian's python3-ezdxf:  /usr/bin/python3 make_corpus.py OUTPUT_FOLDER
"""
import math
import os
import struct
import sys
import zlib

import ezdxf


def write_png(path, width, height):
    raw = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw)))
        f.write(chunk(b"IEND", b""))


def build(version, folder):
    doc = ezdxf.new(version, setup=True)
    doc.header["$INSUNITS"] = 4
    if version < "R2007":
        doc.header["$DWGCODEPAGE"] = "ANSI_936"
    msp = doc.modelspace()
    doc.layers.add("Walls", color=1)
    doc.layers.add("Doors", color=3)
    doc.layers.add("图层一", color=5)
    doc.appids.add("SEALTEST")

    msp.add_line((0, 0, 0), (10, 5, 0), dxfattribs={"layer": "Walls", "color": 7})
    msp.add_circle((1, 2, 0), 2.5, dxfattribs={"layer": "Walls", "color": 1})
    msp.add_arc((5, 5), 3, 30, 300, dxfattribs={"layer": "Doors"})
    msp.add_ellipse((0, 0), major_axis=(4, 1), ratio=0.5, start_param=0.2, end_param=5.0)
    msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (5, 0, 0, 0, 0), (5, 5, 0, 0, -1)], format="xyseb",
                       dxfattribs={"const_width": 0.25, "layer": "Walls"})
    msp.add_lwpolyline([(0, 0, 0.1, 0.2), (3, 3, 0.3, 0.4)], format="xyse")
    msp.add_polyline2d([(0, 0), (1, 1), (2, 0)], dxfattribs={"color": 2})
    msp.add_polyline3d([(0, 0, 0), (1, 1, 1), (2, 0, 2)])
    mesh = msp.add_polyface()
    mesh.append_face([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    mesh.append_face([(0, 0, 1), (1, 0, 1), (1, 1, 1)])
    msp.add_text("Hello 你好", dxfattribs={"height": 2.5, "layer": "图层一"}).set_placement((1, 1), align=ezdxf.enums.TextEntityAlignment.MIDDLE_CENTER)
    msp.add_mtext("Line one\\PLine two 中文", dxfattribs={"char_height": 1.5, "width": 20})
    msp.add_point((3, 4, 5), dxfattribs={"thickness": 1})
    hatch = msp.add_hatch(color=4)
    hatch.set_pattern_fill("ANSI31", scale=2, angle=45)
    hatch.paths.add_polyline_path([(0, 0), (10, 0), (10, 10)], is_closed=True)
    edge = hatch.paths.add_edge_path()
    edge.add_line((20, 20), (30, 20))
    edge.add_arc((30, 25), 5, -90, 90)
    edge.add_ellipse((25, 30), major_axis=(5, 0), ratio=0.5, start_angle=0, end_angle=180)
    edge.add_spline(control_points=[(20, 30), (18, 25), (20, 20)], degree=2)
    block = doc.blocks.new("DOOR")
    block.add_line((0, 0), (1, 0))
    block.add_attdef("TAG", (0, 1), dxfattribs={"height": 0.5})
    ref = msp.add_blockref("DOOR", (7, 7), dxfattribs={"rotation": 30, "layer": "Doors"})
    ref.add_attrib("TAG", "D1", (7, 8))
    msp.add_linear_dim(base=(0, 10), p1=(0, 0), p2=(10, 0)).render()
    aligned = msp.add_aligned_dim(p1=(0, 0), p2=(10, 10), distance=2)
    aligned.render()
    # ezdxf stores an aligned dimension as a rotated one; make it a true aligned one.
    aligned.dimension.dxf.dimtype = 1 | 32
    msp.add_radius_dim(center=(1, 2), radius=2.5, angle=45).render()
    msp.add_diameter_dim(center=(1, 2), radius=2.5, angle=45).render()
    msp.add_solid([(0, 0), (1, 0), (0, 1), (1, 1)])
    msp.add_trace([(2, 0), (3, 0), (2, 1), (3, 1)])
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0)])
    msp.add_ray((0, 0, 0), (1, 0, 0))
    msp.add_xline((0, 0, 0), (0, 1, 0))
    msp.add_shape("BOX", (1, 1), 2)
    msp.add_mline([(0, 0), (10, 0), (10, 10)])
    msp.add_spline([(0, 0), (1, 2), (3, 1), (4, 4)])
    solid = msp.add_3dsolid()
    solid.sat = ["400 0 1 0", "16 ASM sample", "End-of-ACIS-data"] if version < "R2013" else []
    msp.add_body()
    msp.add_region()
    png = os.path.join(folder, "seal.png")
    write_png(png, 4, 2)
    image_def = doc.add_image_def(filename="seal.png", size_in_pixel=(4, 2))
    msp.add_image(image_def, insert=(50, 50), size_in_units=(8, 4))

    line = msp.add_line((100, 100), (110, 110))
    line.set_xdata("SEALTEST", [(1000, "marker"), (1040, 3.5), (1070, 7)])
    xdict = line.new_extension_dict()
    xrec = xdict.add_xrecord("EXTRA")
    xrec.extend([(1, "inside an extension dictionary"), (70, 1)])
    sign = doc.rootdict.add_new_dict("SIGN_DICT0")
    rec = sign.add_xrecord("SIGN_DICT0_XREC")
    rec.extend([(1, "part one"), (1, ""), (1, "第二部分"), (40, 2.5), (90, 123456)])

    psp = doc.layout("Layout1")
    psp.add_viewport(center=(100, 100), size=(200, 150), view_center_point=(0, 0), view_height=50)
    psp.add_line((0, 0), (20, 0))
    return doc


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    for version in ("R2000", "R2004", "R2007", "R2010", "R2013", "R2018"):
        doc = build(version, out)
        doc.saveas(os.path.join(out, "corpus_%s.dxf" % version.lower()))


if __name__ == "__main__":
    main()
