#!/usr/bin/python3
"""Writes scene_fixture.dxf, the small drawing the renderer's tests read: one entity of each
kind the renderer draws, at known places, with known handles noted in the layer names."""
import sys
import ezdxf

doc = ezdxf.new("R2000")
doc.layers.add("LINES", color=1)
doc.layers.add("SHAPES", color=5)
doc.layers.add("HIDDEN", color=3).off()
block = doc.blocks.new("UNIT", base_point=(1, 1))
block.add_line((1, 1), (3, 1), dxfattribs={"layer": "0", "color": 0})
msp = doc.modelspace()
msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "LINES"})
# A half circle from (20, 0) to (30, 0), clockwise: over the chord.
msp.add_lwpolyline([(20, 0, 0, 0, -1), (30, 0)], format="xyseb", dxfattribs={"layer": "SHAPES"})
msp.add_circle((50, 0), 5, dxfattribs={"layer": "SHAPES"})
msp.add_arc((70, 0), 5, 0, 90, dxfattribs={"layer": "SHAPES"})
msp.add_ellipse((90, 0), major_axis=(10, 0), ratio=0.5, dxfattribs={"layer": "SHAPES"})
# The block's line (2 long from its base point) scaled by 3 and turned a quarter: from
# (100, 100) up to (100, 106).
msp.add_blockref("UNIT", (100, 100), dxfattribs={"layer": "SHAPES", "xscale": 3, "yscale": 3, "rotation": 90,
                                                "color": 2})
msp.add_text("图纸 A1", dxfattribs={"layer": "LINES", "height": 2.5, "insert": (0, 20)})
msp.add_mtext("first\\Psecond", dxfattribs={"layer": "LINES", "char_height": 2, "insert": (0, 40)})
msp.add_point((5, 5), dxfattribs={"layer": "LINES"})
hatch = msp.add_hatch(color=4, dxfattribs={"layer": "SHAPES"})
hatch.paths.add_polyline_path([(0, -20), (10, -20), (10, -10), (0, -10)], is_closed=True)
msp.add_line((0, 0), (-50, -50), dxfattribs={"layer": "HIDDEN"})
doc.saveas(sys.argv[1] if len(sys.argv) > 1 else "scene_fixture.dxf")

# nested_blocks.dxf: ten levels of blocks, each holding ten references to the level below -
# ten thousand million lines if drawn in full.
nested = ezdxf.new("R2000")
below = nested.blocks.new("LEVEL0")
below.add_line((0, 0), (1, 0))
for level in range(1, 11):
    block = nested.blocks.new(f"LEVEL{level}")
    for i in range(10):
        block.add_blockref(f"LEVEL{level - 1}", (i * 2, level))
nested.modelspace().add_blockref("LEVEL10", (0, 0))
nested.saveas((sys.argv[1] if len(sys.argv) > 1 else "scene_fixture.dxf").replace("scene_fixture", "nested_blocks"))
