#!/usr/bin/env python3
"""Drawings written by ezdxf, and the content values their entities must give, worked out
from what ezdxf itself reads back (its OCS helpers for points in object coordinates).

    host_value_drawings.py OUTDIR

writes OUTDIR/*.dxf and OUTDIR/expected.txt. The expected file has one block per entity:

    drawing NAME.dxf [NAME.dxf ...]    the drawings that must give these values
    entity HANDLE CLASS LAYER MODE     MODE: vertices | endpoints | reference
    d VALUE                            a real, in Python's repr (exact)
    i VALUE                            an integer
    t TEXT                             a text (ASCII)
    end

MODE names the content rule the values follow (kVertices, kEndpoints); "reference" lists a
block reference's position x, y, z, rotation and normal x, y, z as its queries give them
(for references whose class writes nothing). A line "refused" after "drawing" says the
drawing must load but cannot be saved (R12).

The values are taken from the drawing ezdxf reads back from the very file, so a group given
twice, or missing subclass markers, count as ezdxf reads them.
"""
import math
import os
import re
import sys

import ezdxf
from ezdxf.entities.boundary_paths import BoundaryPathType, EdgeType
from ezdxf.math import OCS

LAYER = "P"
MIRRORED = (0, 0, -1)
TILTED = (0.36, -0.48, 0.8)  # not near the world Z axis: the other branch of the rule
STEEP = (0.01, 0.005, -1)  # near the world Z axis, pointing down


def wcs(entity, point):
    return OCS(entity.dxf.extrusion).to_wcs(point)


class Values:
    def __init__(self):
        self.lines = []

    def d(self, *values):
        for v in values:
            self.lines.append("d " + repr(float(v)))

    def xyz(self, p):
        self.d(p[0], p[1], p[2])

    def i(self, v):
        self.lines.append("i %d" % v)

    def t(self, text):
        self.lines.append("t " + text)


def arc_total(start, end):
    a = math.fmod(end - start, 2 * math.pi)
    if a <= 0:
        a += 2 * math.pi
    return a


def content(e, mode):
    """The content values of a read-back entity, in the order of the content rules."""
    dxf = e.dxf
    v = Values()
    colour = dxf.get("color", 256)
    kind = e.dxftype()
    if mode == "reference":
        v.xyz(wcs(e, dxf.insert))
        v.d(math.radians(dxf.get("rotation", 0)))
        v.xyz(dxf.extrusion)
    elif kind == "INSERT":
        if e.mcount > 1:  # the multiple-insert class writes nothing
            return []
        v.xyz(wcs(e, dxf.insert))
        v.d(math.radians(dxf.get("rotation", 0)))
        v.xyz(dxf.extrusion)
        v.i(colour)
    elif kind == "LINE":
        v.d(dxf.start[0], dxf.start[1], dxf.end[0], dxf.end[1])
        v.i(colour)
    elif kind == "CIRCLE":
        r = dxf.radius
        v.d(r)
        v.xyz(wcs(e, dxf.center))
        v.d(dxf.get("thickness", 0))
        v.xyz(dxf.extrusion)
        v.d(2 * math.pi * r, 2 * r)
        v.i(colour)
    elif kind == "ARC":
        r = dxf.radius
        start, end = math.radians(dxf.start_angle), math.radians(dxf.end_angle)
        total = arc_total(start, end)
        v.xyz(wcs(e, dxf.center))
        v.d(r, start, end, total, r * total, dxf.get("thickness", 0))
        v.xyz(dxf.extrusion)
        v.i(colour)
    elif kind == "TEXT":
        v.t(dxf.text)
        v.xyz(wcs(e, dxf.insert))
        v.xyz(wcs(e, dxf.align_point) if dxf.hasattr("align_point") else (0, 0, 0))
        v.xyz(dxf.extrusion)
        v.d(dxf.height, dxf.get("width", 1))
        v.i(colour)
    elif kind == "MTEXT":
        v.xyz(dxf.insert)
        v.xyz(e.get_text_direction())
        v.d(dxf.get("width", 0), dxf.char_height)
        v.i(colour)
        v.t(e.text)
    elif kind == "SHAPE":
        v.xyz(wcs(e, dxf.insert))
        v.d(dxf.size)
        v.t(dxf.name)
        v.d(math.radians(dxf.get("rotation", 0)), dxf.get("xscale", 1), math.radians(dxf.get("oblique", 0)),
            dxf.get("thickness", 0))
        v.xyz(dxf.extrusion)
        v.i(1)
        v.i(0)
        v.i(colour)
    elif kind == "HATCH":
        v.d(math.radians(dxf.get("pattern_angle", 0)), dxf.get("pattern_scale", 1))
        v.xyz(dxf.extrusion)
        v.i(colour)
        for path in e.paths:
            if path.type == BoundaryPathType.POLYLINE:  # polyline loops write nothing
                continue
            for edge in path.edges:
                if edge.type == EdgeType.LINE:
                    v.d(edge.start[0], edge.start[1], edge.end[0], edge.end[1])
                elif edge.type == EdgeType.ARC:
                    v.d(edge.radius, edge.center[0], edge.center[1])
                elif edge.type == EdgeType.ELLIPSE:
                    major, ratio = edge.major_axis, edge.ratio
                    v.d(edge.center[0], edge.center[1], -major[1] * ratio, major[0] * ratio)
                    v.d(math.radians(edge.start_angle), math.radians(edge.end_angle))
    elif kind == "SOLID":
        v.xyz(dxf.extrusion)
        v.d(dxf.get("thickness", 0))
        v.i(colour)
    elif kind == "TRACE":
        v.d(dxf.get("thickness", 0))
        v.xyz(dxf.extrusion)
        v.i(colour)
    elif kind == "POINT":
        v.xyz(dxf.location)
        v.d(dxf.get("thickness", 0))
        v.xyz(dxf.extrusion)
        v.d(math.radians(dxf.get("angle", 0)))
        v.i(colour)
    elif kind == "ELLIPSE":
        ratio = dxf.ratio
        p = dxf.get("start_param", 0)
        start = math.atan2(ratio * math.sin(p), math.cos(p))
        if start < 0:
            start += 2 * math.pi
        v.xyz(dxf.center)
        v.xyz(e.minor_axis)
        v.xyz(dxf.extrusion)
        v.d(ratio, start)
        v.i(colour)
        v.i(colour)
    elif kind == "LWPOLYLINE" and mode == "vertices":
        for x, y, _, _, bulge in e.get_points("xyseb"):
            v.d(x, y, bulge)
        v.i(colour)
        v.d(dxf.get("const_width", 0))
    elif kind == "LWPOLYLINE" and mode == "endpoints":
        points = [(x, y) for x, y in e.get_points("xy")]
        last = points[0] if e.closed else points[-1]
        elevation = dxf.get("elevation", 0)
        for x, y in (points[0], last):
            w = wcs(e, (x, y, elevation))
            v.d(w[0], w[1])
        v.i(colour)
    else:
        raise ValueError("no content rule here for " + kind)
    return v.lines


CLASSES = {"LINE": "AcDbLine", "CIRCLE": "AcDbCircle", "ARC": "AcDbArc", "TEXT": "AcDbText", "MTEXT": "AcDbMText",
           "SHAPE": "AcDbShape", "SOLID": "AcDbSolid", "HATCH": "AcDbHatch", "TRACE": "AcDbTrace", "POINT": "AcDbPoint", "ELLIPSE": "AcDbEllipse", "LWPOLYLINE": "AcDbPolyline"}


def class_of(e):
    if e.dxftype() == "INSERT":
        return "AcDbMInsertBlock" if e.mcount > 1 else "AcDbBlockReference"
    return CLASSES[e.dxftype()]


def entity_blocks(path, wanted):
    doc = ezdxf.readfile(path)
    out = []
    for e in doc.modelspace():
        for mode in wanted.get(e.dxf.handle, []):
            out.append("entity %s %s %s %s" % (e.dxf.handle, class_of(e), e.dxf.layer, mode))
            out.extend(content(e, mode))
            out.append("end")
    return out


def describe(path, wanted, out, refused=False, same=()):
    """Appends the expected values of the entities `wanted` (handle -> modes) of `path`;
    the drawings `same` must give the same values."""
    out.append("drawing " + " ".join(os.path.basename(p) for p in (path,) + tuple(same)))
    if refused:
        out.append("refused")
    out.extend(entity_blocks(path, wanted))


def new_doc(version="R2000"):
    doc = ezdxf.new(version)
    doc.layers.add(LAYER)
    doc.layers.add("Q")
    doc.blocks.new("B").add_line((0, 0), (1, 1))
    return doc, doc.modelspace()


def planar_entities(msp):
    """Entities in three planes each; returns handle -> modes."""
    a = {"layer": LAYER}
    wanted = {}
    for n in (MIRRORED, TILTED, STEEP):
        ext = {"extrusion": n, **a}
        es = [
            msp.add_circle((3.25, -1.5, 0.75), 2.5, dxfattribs=ext),
            msp.add_arc((4.5, 2.25, -1.25), 1.75, 30, 290, dxfattribs={"thickness": 0.5, **ext}),
            msp.add_text("Mirrored", dxfattribs={"height": 2.5, "insert": (7.5, 3.25, 0.5), **ext}),
            msp.add_shape("ARROW", (2.75, 8.5), 1.5, dxfattribs={"rotation": 15, "oblique": 10, **ext}),
            msp.add_lwpolyline([(1.5, 2.5, 0, 0, 0.25), (6.25, 2.5), (6.25, -3.75)], format="xyseb",
                               dxfattribs={"elevation": 1.25, **ext}),
        ]
        aligned = msp.add_text("Aligned", dxfattribs={"height": 1.5, **ext})
        aligned.set_placement((1.5, 2.75, 0.5), (9.25, 4.5, 0.5), align=ezdxf.enums.TextEntityAlignment.ALIGNED)
        es.append(aligned)
        ref = msp.add_blockref("B", (5.5, -2.25, 1.5), dxfattribs={"rotation": 35, **ext})
        wanted[ref.dxf.handle] = ["reference", "vertices"]
        for e in es:
            wanted[e.dxf.handle] = ["vertices"]
        wanted[es[4].dxf.handle] = ["vertices", "endpoints"]
        # Hatch edges stay in the hatch's plane.
        hatch = msp.add_hatch(color=2, dxfattribs=ext)
        hatch.set_pattern_fill("ANSI31", scale=0.75, angle=15)
        edges = hatch.paths.add_edge_path()
        edges.add_line((0.5, 0.25), (10.5, 0.25))
        edges.add_arc((10.5, 5.25), 5, -90, 90)
        edges.add_ellipse((5.5, 10.25), (5, 1.5), 0.5, 0, 180)
        edges.add_line((0.5, 10.25), (0.5, 0.25))
        hatch.paths.add_polyline_path([(2, 2), (4, 2), (4, 4)])
        wanted[hatch.dxf.handle] = ["vertices"]
        # Classes whose points DXF keeps in world coordinates, or that write none.
        major = {MIRRORED: (4, 1, 0), TILTED: (2.4, 1.8, 0), STEEP: (1, 0, 0.01)}[n]
        for e in (msp.add_ellipse((1.25, 2.5, 0.5), major, 0.5, 0.25, 5, dxfattribs=ext),
                  msp.add_solid([(0, 0), (1, 0), (0, 1)], dxfattribs={"thickness": 0.5, **ext}),
                  msp.add_trace([(0, 0), (1, 0), (0, 1)], dxfattribs={"thickness": 0.25, **ext}),
                  msp.add_line((1.5, 2.5, 3.5), (4.5, -6.25, 1.5), dxfattribs=ext),
                  msp.add_point((2.5, 3.5, 4.5), dxfattribs=ext),
                  msp.add_mtext("Tilted", dxfattribs={"insert": (2.5, 1.5, 0.5), "char_height": 1.25,
                                                      "rotation": 30, **ext})):
            wanted[e.dxf.handle] = ["vertices"]
    # A multiline text in the world plane turned by 30 degrees; a reference with rows and
    # columns, mirrored.
    mt = msp.add_mtext("Turned", dxfattribs={"insert": (1, 2, 0), "char_height": 2, "rotation": 30, **a})
    wanted[mt.dxf.handle] = ["vertices"]
    grid = msp.add_blockref("B", (4.25, 6.5, 0.25), dxfattribs={"rotation": 20, "extrusion": MIRRORED, **a})
    grid.grid(size=(3, 2), spacing=(5, 4))
    wanted[grid.dxf.handle] = ["reference", "vertices"]
    return wanted


def entities_section(text):
    start = text.index("\nENTITIES\n")
    return start, text.index("\nENDSEC\n", start)


# The kinds other programs write without subclass markers (the kinds of R12 drawings).
UNMARKED_KINDS = ("LINE", "CIRCLE", "ARC", "TEXT", "POINT", "INSERT", "ELLIPSE", "SOLID")


def strip_markers(text, keep_entity_marker):
    """Removes the subclass markers of the entities of UNMARKED_KINDS (all of them, or all
    but AcDbEntity)."""
    start, end = entities_section(text)
    records = text[start:end].split("\n  0\n")
    pattern = r"\n100\n(AcDb\w+)" if not keep_entity_marker else r"\n100\n(AcDb(?!Entity\n)\w+)"
    for k, record in enumerate(records):
        if record.split("\n", 1)[0] in UNMARKED_KINDS:
            records[k] = re.sub(pattern + r"(?=\n|$)", "", record)
    return text[:start] + "\n  0\n".join(records) + text[end:]


def repeat_groups(text, handle, edits):
    """In the entity `handle`, inserts after the group line `after` the lines `extra`."""
    start, end = entities_section(text)
    at = text.index("\n  5\n%s\n" % handle, start)
    stop = text.index("\n  0\n", at)
    record = text[at:stop]
    for after, extra in edits:
        i = record.index(after) + len(after)
        record = record[:i] + extra + record[i:]
    return text[:at] + record + text[stop:]


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    expected = []

    # Entities in planes other than the world's XY plane.
    doc, msp = new_doc()
    wanted = planar_entities(msp)
    path = os.path.join(outdir, "planes.dxf")
    doc.saveas(path)
    describe(path, wanted, expected)

    # The same kinds written without subclass markers (all of them; all but AcDbEntity).
    doc, msp = new_doc()
    a = {"layer": LAYER, "color": 3}
    es = [
        msp.add_line((1.5, 2.5, 3.5), (4.5, -6.25, 1.5), dxfattribs=a),
        msp.add_circle((3.25, -1.5), 2.5, dxfattribs={"extrusion": MIRRORED, **a}),
        msp.add_arc((4.5, 2.25), 1.75, 30, 290, dxfattribs=a),
        msp.add_text("Plain", dxfattribs={"height": 2.5, "insert": (7.5, 3.25), **a}),
        msp.add_point((2.5, 3.5, 4.5), dxfattribs=a),
        msp.add_ellipse((1, 2, 0), (4, 1, 0), 0.5, 0.25, 5, dxfattribs=a),
        msp.add_solid([(0, 0), (1, 0), (0, 1)], dxfattribs={"thickness": 0.5, "extrusion": TILTED, **a}),
    ]
    ref = msp.add_blockref("B", (5.5, -2.25, 1.5), dxfattribs={"rotation": 35, **a})
    wanted = {e.dxf.handle: ["vertices"] for e in es}
    wanted[ref.dxf.handle] = ["reference", "vertices"]
    path = os.path.join(outdir, "marked.dxf")
    doc.saveas(path)
    with open(path) as f:
        text = f.read()
    variants = []
    for name, keep in (("unmarked.dxf", False), ("entity_marker_only.dxf", True)):
        variants.append(os.path.join(outdir, name))
        with open(variants[-1], "w") as f:
            f.write(strip_markers(text, keep))
    # ezdxf reads entities without any marker as it reads them with (it refuses some kinds
    # that keep only the AcDbEntity marker, so that drawing is held to the marked values).
    assert entity_blocks(variants[0], wanted) == entity_blocks(path, wanted), "ezdxf reads the unmarked drawing otherwise"
    describe(path, wanted, expected, same=variants)

    # Single-valued groups given twice in one entity: the later value is the one other
    # readers show.
    doc, msp = new_doc()
    line = msp.add_line((1, 2, 0), (3, 4, 0), dxfattribs={"layer": LAYER, "color": 1})
    circle = msp.add_circle((5, 6), 2, dxfattribs={"layer": LAYER})
    text_ = msp.add_text("First", dxfattribs={"layer": LAYER, "height": 1, "insert": (1, 1)})
    moved = msp.add_line((0, 0, 0), (1, 1, 0), dxfattribs={"layer": LAYER})
    path = os.path.join(outdir, "repeated.dxf")
    doc.saveas(path)
    with open(path) as f:
        text = f.read()
    text = repeat_groups(text, line.dxf.handle, [("\n 31\n0.0", "\n 10\n7.5\n 20\n8.5\n 30\n0.0"),
                                                 ("\n 62\n1", "\n 62\n5")])
    text = repeat_groups(text, circle.dxf.handle, [("\n 40\n2.0", "\n 40\n3.5"),
                                                   ("\n 30\n0.0", "\n 10\n-4.25\n 20\n1.5\n 30\n0.0")])
    text = repeat_groups(text, text_.dxf.handle, [("\n  1\nFirst", "\n  1\nSecond")])
    # The second layer name moves the line off the protected layer.
    text = repeat_groups(text, moved.dxf.handle, [("\n  8\n" + LAYER, "\n  8\nQ")])
    with open(path, "w") as f:
        f.write(text)
    describe(path, {h: ["vertices"] for h in (line.dxf.handle, circle.dxf.handle, text_.dxf.handle,
                                               moved.dxf.handle)}, expected)

    # A multiline text with columns (R2018): the column data after group 101 repeats the
    # codes of the location, direction, width and height.
    doc = ezdxf.new("R2018")
    doc.layers.add(LAYER)
    mt = doc.modelspace().add_mtext_static_columns(
        ["Column one", "Column two"], width=5.5, gutter_width=1.25, height=20.5,
        dxfattribs={"insert": (2.5, 4.5, 0.75), "char_height": 1.25, "layer": LAYER})
    path = os.path.join(outdir, "columns.dxf")
    doc.saveas(path)
    describe(path, {mt.dxf.handle: ["vertices"]}, expected)

    # R12: dimension styles hold a block name in group 5.
    doc, msp = new_doc("R12")
    c = msp.add_circle((3.25, -1.5), 2.5, dxfattribs={"layer": LAYER, "extrusion": MIRRORED})
    path = os.path.join(outdir, "r12.dxf")
    doc.saveas(path)
    describe(path, {c.dxf.handle: ["vertices"]}, expected, refused=True)

    with open(os.path.join(outdir, "expected.txt"), "w") as f:
        f.write("\n".join(expected) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
