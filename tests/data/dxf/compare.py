#!/usr/bin/python3
"""Compares two DXF drawings as an independent reader (ezdxf) sees them.

  compare.py ORIGINAL SAVED      same entities, objects, handles, layers, header variables
                                 and XRecord contents; the audit of SAVED finds no error
                                 kind that ORIGINAL does not have
  compare.py --audit SAVED [ORIGINAL]
                                 the audit of SAVED finds no error (none that ORIGINAL does
                                 not have); prints the image file names

Exit status 0 on success; differences are printed one per line.
"""
import sys

import ezdxf


def audit_codes(doc):
    auditor = doc.audit()
    return sorted({e.code for e in auditor.errors}), auditor


def attribs(entity):
    out = {}
    for key, value in entity.dxfattribs().items():
        if key in ("owner",):
            continue
        out[key] = value if not hasattr(value, "__iter__") or isinstance(value, str) else tuple(value)
    return out


def summary(doc):
    s = {}
    # The seed moves on when objects are added; ezdxf stamps the time variables itself.
    s["header"] = {k: doc.header[k] for k in doc.header.varnames()
                   if k != "$HANDSEED" and not k.startswith("$TD")}
    s["layers"] = sorted(l.dxf.name for l in doc.layers)
    # ezdxf makes SEQEND markers of its own on loading, with handles of its choosing.
    s["entities"] = [(e.dxf.handle, e.dxftype(), attribs(e)) for e in doc.entitydb.values()
                     if e.is_alive and e.dxftype() != "SEQEND"]
    s["xrecords"] = {e.dxf.handle: [(t.code, t.value) for t in e.tags] for e in doc.objects if e.dxftype() == "XRECORD"}
    return s


def compare(original, saved):
    a = ezdxf.readfile(original)
    b = ezdxf.readfile(saved)
    problems = []
    sa, sb = summary(a), summary(b)
    for key in ("header", "layers", "xrecords"):
        if sa[key] != sb[key]:
            problems.append("%s differ" % key)
            if isinstance(sa[key], dict):
                for k in set(sa[key]) | set(sb[key]):
                    if sa[key].get(k) != sb[key].get(k):
                        problems.append("  %s: %r != %r" % (k, sa[key].get(k), sb[key].get(k)))
    ea = {h: (t, at) for h, t, at in sa["entities"]}
    eb = {h: (t, at) for h, t, at in sb["entities"]}
    for h in sorted(set(ea) | set(eb)):
        if ea.get(h) != eb.get(h):
            problems.append("object %s differs: %r != %r" % (h, ea.get(h), eb.get(h)))
    ca, _ = audit_codes(a)
    cb, aud = audit_codes(b)
    new = set(cb) - set(ca)
    if new:
        problems.append("new audit errors %s: %s" % (sorted(new), [e.message for e in aud.errors if e.code in new]))
    return problems


def audit_only(saved, original=None):
    doc = ezdxf.readfile(saved)
    codes, auditor = audit_codes(doc)
    known = set(audit_codes(ezdxf.readfile(original))[0]) if original else set()
    problems = ["audit: %s" % e.message for e in auditor.errors if e.code not in known]
    for e in doc.objects:
        if e.dxftype() == "IMAGEDEF":
            print("IMAGEDEF", e.dxf.filename)
    return problems


def main():
    if sys.argv[1] == "--audit":
        problems = audit_only(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
    else:
        problems = compare(sys.argv[1], sys.argv[2])
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
