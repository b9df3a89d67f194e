#!/usr/bin/python3
"""Writes the drawings of the content-extension tests into OUTPUT_FOLDER:

base.dxf          a small plan: walls (lines with z, a polyline), a door block shown by a
                  scaled reference with an attribute, texts in a style, a dashed line, extended
                  data, an entity with an extension dictionary, and entities on a layer that
                  is not protected;
roundtrip.dxf     base.dxf read and written again by ezdxf, without edits;
simple.dxf        lines, a polyline, a text and a circle with extended data on WALLS only;
<edit>.dxf        base.dxf with one edit each; edits.txt lists them, one a line:
                  NAME HANDLE KIND PART GROUP CODE   (KIND added/removed/modified/context;
                  PART the entity part that changes, GROUP the value group and CODE a group
                  code that changes, or "-")

Run with Debian's python3-ezdxf:  /usr/bin/python3 extension_drawings.py OUTPUT_FOLDER
"""
import os
import sys

import ezdxf


def build(path):
    doc = ezdxf.new("R2010", setup=False)
    doc.layers.add("WALLS", color=1)
    doc.layers.add("DOORS", color=3)
    doc.layers.add("NOTES", color=5)
    doc.linetypes.add("DASHED", pattern=[0.75, 0.5, -0.25], description="Dashed __ __")
    doc.styles.add("PLAN", font="simplex.shx")
    doc.appids.add("PLANDATA")
    door = doc.blocks.new("DOOR")
    door.add_line((0, 0), (900, 0))
    door.add_arc((0, 0), 900, 0, 90)
    door.add_attdef("TAG", (0, -200), dxfattribs={"height": 100})
    msp = doc.modelspace()
    handles = {}
    handles["wall"] = msp.add_line((0, 0, 0), (6000, 3500, 0), dxfattribs={"layer": "WALLS"}).dxf.handle
    handles["wall2"] = msp.add_line((6000, 3500, 0), (6000, 0, 0), dxfattribs={"layer": "WALLS"}).dxf.handle
    handles["outline"] = msp.add_lwpolyline([(0, 0), (8000, 0), (8000, 5000)], dxfattribs={"layer": "WALLS"}).dxf.handle
    ref = msp.add_blockref("DOOR", (1000, 0), dxfattribs={"layer": "DOORS", "xscale": 1, "yscale": 1})
    ref.add_attrib("TAG", "D1", (1000, -200))
    handles["door"] = ref.dxf.handle
    handles["label"] = msp.add_text("OFFICE", dxfattribs={"layer": "WALLS", "style": "PLAN", "height": 250,
                                                          "insert": (8500, 1200)}).dxf.handle
    dashed = msp.add_line((0, 5000), (8000, 5000), dxfattribs={"layer": "WALLS", "linetype": "DASHED"})
    handles["dashed"] = dashed.dxf.handle
    tagged = msp.add_circle((3000, 2000), 400, dxfattribs={"layer": "WALLS"})
    tagged.set_xdata("PLANDATA", [(1000, "column"), (1040, 1.5)])
    handles["column"] = tagged.dxf.handle
    noted = msp.add_point((100, 100), dxfattribs={"layer": "WALLS"})
    xdict = noted.new_extension_dict()
    xdict.add_xrecord("NOTE").extend([(1, "checked")])
    handles["noted"] = noted.dxf.handle
    handles["other"] = msp.add_line((0, 0), (1, 1), dxfattribs={"layer": "NOTES"}).dxf.handle
    doc.saveas(path)
    return handles


def build_simple(path):
    doc = ezdxf.new("R2010", setup=False)
    doc.layers.add("WALLS", color=1)
    doc.appids.add("PLANDATA")
    msp = doc.modelspace()
    msp.add_line((0, 0, 0), (6000, 3500, 25), dxfattribs={"layer": "WALLS", "color": 3})
    msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (8000, 0), (8000, 5000)], dxfattribs={"layer": "WALLS", "lineweight": 35})
    msp.add_text("\u529e\u516c\u5ba4 OFFICE", dxfattribs={"layer": "WALLS", "height": 250, "insert": (8500, 1200)})
    msp.add_circle((3000, 2000), 400.125, dxfattribs={"layer": "WALLS"}).set_xdata(
        "PLANDATA", [(1000, "column"), (1040, 1.5)])
    doc.saveas(path)


def entity(doc, handle):
    return doc.entitydb[handle]


def main():
    out = sys.argv[1]
    base = os.path.join(out, "base.dxf")
    h = build(base)
    build_simple(os.path.join(out, "simple.dxf"))
    ezdxf.readfile(base).saveas(os.path.join(out, "roundtrip.dxf"))
    edits = []

    def edit(name, handle, kind, part, change, group="-", code="-"):
        doc = ezdxf.readfile(base)
        result = change(doc)
        doc.saveas(os.path.join(out, name + ".dxf"))
        edits.append("%s %s %s %s %s %s" % (name, result or handle, kind, part, group, code))

    def block_edited(doc):
        doc.blocks.get("DOOR").add_line((0, 0), (0, 900))
    edit("block-edited", h["door"], "modified", "block", block_edited, "block")

    def reference_scaled(doc):
        entity(doc, h["door"]).dxf.xscale = 2
    edit("reference-scaled", h["door"], "modified", "values", reference_scaled, "sizes-and-angles", 41)

    def z_moved(doc):
        entity(doc, h["wall"]).dxf.end = (6000, 3500, 10)
    edit("z-moved", h["wall"], "modified", "values", z_moved, "second-point", 31)

    def seventh_digit(doc):
        entity(doc, h["wall2"]).dxf.start = (6000.001, 3500, 0)
    edit("seventh-digit", h["wall2"], "modified", "values", seventh_digit, "position", 10)

    def linetype_changed(doc):
        entity(doc, h["wall"]).dxf.linetype = "DASHED"
    edit("linetype-changed", h["wall"], "modified", "properties", linetype_changed, "properties", 6)

    def lineweight_changed(doc):
        entity(doc, h["outline"]).dxf.lineweight = 50
    edit("lineweight-changed", h["outline"], "modified", "properties", lineweight_changed, "properties", 370)

    def vertex_moved(doc):
        outline = entity(doc, h["outline"])
        points = outline.get_points()
        points[1] = (8000, 1) + tuple(points[1][2:])
        outline.set_points(points)
    edit("vertex-moved", h["outline"], "modified", "values", vertex_moved, "position", 20)

    def text_rewritten(doc):
        entity(doc, h["label"]).dxf.text = "OFFICE8"
    edit("text-rewritten", h["label"], "modified", "values", text_rewritten, "texts", 1)

    def attribute_changed(doc):
        for attrib in entity(doc, h["door"]).attribs:
            attrib.dxf.text = "D2"
    edit("attribute-changed", h["door"], "modified", "values", attribute_changed, "texts", 1)

    def xdata_changed(doc):
        entity(doc, h["column"]).set_xdata("PLANDATA", [(1000, "column"), (1040, 2.5)])
    edit("xdata-changed", h["column"], "modified", "attached", xdata_changed, "attached", 1040)

    def xrecord_changed(doc):
        xrecord = entity(doc, h["noted"]).get_extension_dict()["NOTE"]
        xrecord.reset([(1, "unchecked")])
    edit("xrecord-changed", h["noted"], "modified", "attached", xrecord_changed, "attached")

    def moved_off(doc):
        entity(doc, h["wall2"]).dxf.layer = "NOTES"
    edit("moved-off", h["wall2"], "removed", "-", moved_off)

    def erased(doc):
        doc.modelspace().delete_entity(entity(doc, h["column"]))
    edit("erased", h["column"], "removed", "-", erased)

    def added(doc):
        return doc.modelspace().add_line((1, 1), (2, 2), dxfattribs={"layer": "DOORS"}).dxf.handle
    edit("added", None, "added", "-", added)

    def layer_recoloured(doc):
        doc.layers.get("WALLS").color = 2
    edit("layer-recoloured", "-", "context", "-", layer_recoloured)

    def linetype_redefined(doc):
        doc.linetypes.get("DASHED").dxf.description = "Dashed longer"
    edit("linetype-redefined", "-", "context", "-", linetype_redefined)

    def style_changed(doc):
        doc.styles.get("PLAN").dxf.font = "romans.shx"
    edit("style-changed", "-", "context", "-", style_changed)

    def unprotected_changed(doc):
        entity(doc, h["other"]).dxf.end = (5, 5)
    edit("unprotected-changed", "-", "none", "-", unprotected_changed)

    with open(os.path.join(out, "edits.txt"), "w") as f:
        f.write("\n".join(edits) + "\n")


if __name__ == "__main__":
    main()
