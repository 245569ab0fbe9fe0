#!/usr/bin/env python3
"""Prints what a workbook package holds, read with zipfile and xml.etree only.

One line per sheet, in workbook order: "sheet<TAB><name>" and "<TAB>active"
for the active one; then one line per cell, in row then column order:
"<TAB><ref><TAB><type><TAB><value>", where type is s (shared string), n
(number), d (number shown as a date), b (boolean), e (error, by value or by
an error formula), str (formula text) or inline (inline string). Exit 1 with
the reason on standard error for anything but a workbook package.
"""
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
P = "{http://schemas.openxmlformats.org/package/2006/relationships}"


def text_of(si):
    return "".join(t.text or "" for t in si.iter(M + "t"))


def date_styles(z):
    try:
        root = ET.fromstring(z.read("xl/styles.xml"))
    except KeyError:
        return set()
    fmts = {int(f.get("numFmtId")): f.get("formatCode") for f in root.iter(M + "numFmt")}
    builtin_dates = set(range(14, 23)) | set(range(45, 48))
    out = set()
    xfs = root.find(M + "cellXfs")
    for i, xf in enumerate(xfs if xfs is not None else []):
        n = int(xf.get("numFmtId", "0"))
        code = fmts.get(n, "")
        if n in builtin_dates or re.search(r"[ymdhs]", re.sub(r'"[^"]*"', "", code)):
            out.add(i)
    return out


def col_key(ref):
    m = re.match(r"([A-Z]+)(\d+)$", ref)
    n = 0
    for ch in m.group(1):
        n = n * 26 + ord(ch) - 64
    return int(m.group(2)), n


def main(path):
    z = zipfile.ZipFile(path)
    rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels")).iter(P + "Relationship")}
    book = ET.fromstring(z.read("xl/workbook.xml"))
    view = book.find(M + "bookViews/" + M + "workbookView")
    active = int(view.get("activeTab", "0")) if view is not None else 0
    try:
        shared = [text_of(si) for si in ET.fromstring(z.read("xl/sharedStrings.xml")).iter(M + "si")]
    except KeyError:
        shared = []
    dates = date_styles(z)
    for index, sheet in enumerate(book.iter(M + "sheet")):
        print("sheet\t" + sheet.get("name") + ("\tactive" if index == active else ""))
        target = rels[sheet.get(R + "id")].lstrip("/")
        if not target.startswith("xl/"):
            target = "xl/" + target
        root = ET.fromstring(z.read(target))
        cells = []
        for c in root.iter(M + "c"):
            t = c.get("t", "n")
            v = c.find(M + "v")
            f = c.find(M + "f")
            value = v.text if v is not None else ""
            if t == "s":
                kind, value = "s", shared[int(value)]
            elif t == "inlineStr":
                kind, value = "inline", text_of(c.find(M + "is"))
            elif t == "b":
                kind = "b"
            elif t == "e" or (f is not None and (f.text or "").upper() in ("NA()", "=NA()")):
                kind, value = "e", "#N/A"
            elif t == "str":
                kind = "str"
            elif v is None:
                continue
            else:
                kind = "d" if int(c.get("s", "0")) in dates else "n"
            cells.append((col_key(c.get("r")), c.get("r"), kind, value))
        for _, ref, kind, value in sorted(cells):
            print("\t%s\t%s\t%s" % (ref, kind, value))


if __name__ == "__main__":
    try:
        main(sys.argv[1])
    except Exception as e:  # any failure: not a workbook package
        print("not a workbook: %s" % e, file=sys.stderr)
        sys.exit(1)
