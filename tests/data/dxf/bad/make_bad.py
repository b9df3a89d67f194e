#!/usr/bin/python3
"""Writes the malformed drawings kept as regression cases (run in this folder).

Each file breaks one rule of the DXF structure; the reader must refuse it with
"cannot read <file>: <what>, at line N" and must neither crash nor hang.
"""
import random

HEAD = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1027\n  9\n$HANDSEED\n  5\n100\n  0\nENDSEC\n"
TABLES = ("  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nBLOCK_RECORD\n  5\n1\n330\n0\n100\nAcDbSymbolTable\n 70\n1\n"
          "  0\nBLOCK_RECORD\n  5\n1F\n330\n1\n100\nAcDbSymbolTableRecord\n100\nAcDbBlockTableRecord\n  2\n*Model_Space\n"
          "  0\nENDTAB\n  0\nENDSEC\n")
LINE = "  0\nLINE\n  5\n{h}\n330\n1F\n100\nAcDbEntity\n  8\n0\n100\nAcDbLine\n 10\n{x}\n 20\n0\n 30\n0\n 11\n1\n 21\n1\n 31\n0\n"


def entities(*records):
    return "  0\nSECTION\n  2\nENTITIES\n" + "".join(records) + "  0\nENDSEC\n"


def objects(body):
    return "  0\nSECTION\n  2\nOBJECTS\n" + body + "  0\nENDSEC\n"


ROOT = "  0\nDICTIONARY\n  5\nC\n330\n0\n100\nAcDbDictionary\n281\n1\n"
GOOD = HEAD + TABLES + entities(LINE.format(h="2A", x="0")) + objects(ROOT) + "  0\nEOF\n"

cases = {
    "truncated.dxf": GOOD[: len(GOOD) // 2],
    "empty.dxf": "",
    "code_not_a_number.dxf": GOOD.replace(" 10\n0\n", "ten\n0\n", 1),
    "code_out_of_range.dxf": GOOD.replace(" 10\n0\n", "99999\n0\n", 1),
    "text_where_number.dxf": HEAD + TABLES + entities(LINE.format(h="2A", x="abc")) + objects(ROOT) + "  0\nEOF\n",
    "number_where_handle.dxf": HEAD + TABLES + entities(LINE.format(h="2A!", x="0")) + objects(ROOT) + "  0\nEOF\n",
    "section_not_closed.dxf": HEAD + TABLES + "  0\nSECTION\n  2\nENTITIES\n" + LINE.format(h="2A", x="0") + "  0\nEOF\n",
    "section_twice.dxf": HEAD + TABLES + entities() + entities() + objects(ROOT) + "  0\nEOF\n",
    "no_eof.dxf": HEAD + TABLES + entities() + objects(ROOT),
    "duplicate_handle.dxf": HEAD + TABLES + entities(LINE.format(h="2A", x="0"), LINE.format(h="2A", x="1")) + objects(ROOT) + "  0\nEOF\n",
    "dictionary_owns_itself.dxf": HEAD + TABLES + entities() + objects(ROOT + "  3\nME\n350\nC\n") + "  0\nEOF\n",
    "dictionaries_in_a_ring.dxf": HEAD + TABLES + entities() + objects(
        ROOT + "  3\nA\n350\nD\n" + "  0\nDICTIONARY\n  5\nD\n330\nC\n100\nAcDbDictionary\n  3\nB\n350\nE\n"
        + "  0\nDICTIONARY\n  5\nE\n330\nD\n100\nAcDbDictionary\n  3\nBACK\n350\nC\n") + "  0\nEOF\n",
    "nested_groups.dxf": HEAD + TABLES + entities(
        "  0\nLINE\n  5\n2A\n102\n{ACAD_REACTORS\n102\n{ACAD_XDICTIONARY\n102\n}\n100\nAcDbEntity\n  8\n0\n") + objects(ROOT) + "  0\nEOF\n",
    "unsupported_release.dxf": GOOD.replace("AC1027", "AC1012"),
    "binary_dxf.dxf": "AutoCAD Binary DXF\r\n\x1a\x00",
    "no_model_space.dxf": HEAD + TABLES.replace("*Model_Space", "*Other") + entities() + objects(ROOT) + "  0\nEOF\n",
    "entity_in_header.dxf": GOOD.replace("  0\nENDSEC\n", "  0\nLINE\n  0\nENDSEC\n", 1),
    # Two blocks owned by one block record: saving would keep only one of them.
    "two_blocks_one_record.dxf": HEAD + TABLES + "  0\nSECTION\n  2\nBLOCKS\n" + "".join(
        f"  0\nBLOCK\n  5\n{b}\n330\n1F\n100\nAcDbEntity\n  8\n0\n100\nAcDbBlockBegin\n  2\n*Model_Space\n"
        f"  0\nENDBLK\n  5\n{e}\n330\n1F\n100\nAcDbEntity\n  8\n0\n100\nAcDbBlockEnd\n" for b, e in (("20", "21"), ("22", "23")))
        + "  0\nENDSEC\n" + entities() + objects(ROOT) + "  0\nEOF\n",
    # An entity among the entities owned by another block: saving would write it twice.
    "entity_owned_by_a_block.dxf": HEAD + TABLES.replace(
        "  0\nENDTAB\n", "  0\nBLOCK_RECORD\n  5\n20\n330\n1\n100\nAcDbSymbolTableRecord\n100\nAcDbBlockTableRecord\n"
        "  2\nBLK\n  0\nENDTAB\n") + "  0\nSECTION\n  2\nBLOCKS\n"
        "  0\nBLOCK\n  5\n21\n330\n20\n100\nAcDbEntity\n  8\n0\n100\nAcDbBlockBegin\n  2\nBLK\n"
        "  0\nENDBLK\n  5\n22\n330\n20\n100\nAcDbEntity\n  8\n0\n100\nAcDbBlockEnd\n  0\nENDSEC\n"
        + entities(LINE.format(h="2A", x="0").replace("330\n1F", "330\n20")) + objects(ROOT) + "  0\nEOF\n",
}

random.seed(7)
cases["binary_garbage.dxf"] = "".join(chr(random.randrange(0, 256)) for _ in range(4096))

for name, text in cases.items():
    with open(name, "w", encoding="latin-1", newline="") as f:
        f.write(text)
