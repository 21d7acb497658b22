#!/usr/bin/python3
"""Small PDFs through wordmill --editable and LibreOffice: what a user can
edit in each. Every case is one generated page; LibreOffice opens all the
RTFs in one run and saves them as flat ODF (and prints them to PDF), and
each case checks what it must hold:

  ruled-table     a 3 x 3 table of rules opens as a 3 x 3 table whose cells
                  hold the PDF's words in order;
  merged-cells    a title cell over three columns and a cell over two rows
                  keep their spans;
  shaded-grid     a 2 x 3 grid of shaded boxes without rules is a table;
  justified       a justified paragraph of five lines and a short last line
                  is one paragraph without forced breaks, and the printed
                  result breaks its lines after the same words (one word
                  either way);
  two-columns     two columns of text on shared baselines read column by
                  column, each column one paragraph;
  bullets         three bulleted lines open as a list of three items.

  editable_cases.py --wordmill PATH [--keep DIR] [CASE...]
"""
import argparse
import os
import re
import shutil
import sys
import tempfile

from lxml import etree

import fidelity
import make_pdfs
from make_pdfs import text

NS = {
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
}
T = "{%s}" % NS["text"]
TB = "{%s}" % NS["table"]

COURIER_EM = 0.6  # every Courier glyph is 0.6 em wide


def grid(xs, ys, skip=()):
    """Stroked rules of a grid over the column and row lines (PDF space);
    skip: ("v", row, line) or ("h", line, column) pieces left out."""
    out = b"0 G 0.5 w "
    for r in range(len(ys) - 1):
        for i, x in enumerate(xs):
            if ("v", r, i) not in skip:
                out += b"%g %g m %g %g l S " % (x, ys[r], x, ys[r + 1])
    for i, y in enumerate(ys):
        for c in range(len(xs) - 1):
            if ("h", i, c) not in skip:
                out += b"%g %g m %g %g l S " % (xs[c], y, xs[c + 1], y)
    return out + b"\n"


# Rows from the top: y lines falling.
RULED_WORDS = [[b"Alpha", b"Beta", b"Gamma"], [b"Delta", b"Epsilon", b"Zeta"], [b"Eta", b"Theta", b"Iota"]]
RULED = grid((72, 222, 372, 522), (700, 676, 652, 628)) + b"".join(
    text(b"F1", 11, 80 + 150 * c, 684 - 24 * r, w) for r, row in enumerate(RULED_WORDS) for c, w in enumerate(row))

# Row 0: one title cell over three columns; (1, 0) over rows 1 and 2.
MERGED = (grid((72, 222, 372, 522), (700, 676, 652, 628), {("v", 0, 1), ("v", 0, 2), ("h", 2, 0)})
          + text(b"F2", 11, 250, 684, b"Title")
          + text(b"F1", 11, 80, 648, b"Tall") + text(b"F1", 11, 230, 660, b"One") + text(b"F1", 11, 380, 660, b"Two")
          + text(b"F1", 11, 230, 636, b"Three") + text(b"F1", 11, 380, 636, b"Four"))

SHADED_WORDS = [[b"North", b"South"], [b"East", b"West"], [b"Up", b"Down"]]
SHADED = b"".join(
    b"%s rg %d %d 150 24 re f\n" % (b"0.7 0.8 0.9" if r == 0 else b"0.9 0.9 0.9", 72 + 151 * c, 676 - 25 * r)
    + b"0 g " + text(b"F1", 11, 80 + 151 * c, 684 - 25 * r, w)
    for r, row in enumerate(SHADED_WORDS) for c, w in enumerate(row))

JUSTIFIED_LINES = [
    b"Editing a converted report is easier when each paragraph flows",
    b"as one piece of text, so that a sentence added in the middle moves",
    b"the words after it on to the next lines instead of pushing them out",
    b"of a fixed frame. The lines of this paragraph are set justified,",
    b"both edges straight, and the last line is short.",
]


def justified(lines, x, y, size, width, step):
    """Courier words placed one by one: full lines stretched to `width`,
    the last line set plain."""
    out = b""
    for i, line in enumerate(lines):
        words = line.split()
        letters = sum(len(w) for w in words)
        gap = size * COURIER_EM
        if i + 1 < len(lines):
            gap = (width - letters * size * COURIER_EM) / (len(words) - 1)
        pos = x
        for w in words:
            out += b"BT /F4 %d Tf %.2f %.2f Td (%s) Tj ET\n" % (size, pos, y - step * i, w)
            pos += len(w) * size * COURIER_EM + gap
    return out


JUSTIFIED = justified(JUSTIFIED_LINES, 72, 700, 9, 380, 12)

LEFT_COLUMN = (b"The left column starts", b"with a few short lines", b"of ordinary running", b"text and ends here.")
RIGHT_COLUMN = (b"The right column holds", b"words of its own that", b"must stay on its side", b"of the gutter.")
TWO_COLUMNS = b"".join(text(b"F1", 11, 72, 700 - 14 * i, l) + text(b"F1", 11, 330, 700 - 14 * i, r)
                       for i, (l, r) in enumerate(zip(LEFT_COLUMN, RIGHT_COLUMN)))

BULLET_ITEMS = (b"Apples from the market", b"Bread for the week", b"Cheese and olives")
BULLETS = text(b"F1", 12, 72, 720, b"Shopping list") + b"".join(
    text(b"F1", 12, 72, 700 - 16 * i, b"\\225") + text(b"F1", 12, 90, 700 - 16 * i, item)
    for i, item in enumerate(BULLET_ITEMS))


def words_of(el):
    return " ".join("".join(el.itertext()).split())


def tables(root):
    """(rows, cols, [cell texts row by row], [(cols spanned, rows spanned)])
    of every table."""
    out = []
    for t in root.iter(TB + "table"):
        rows = [r for r in t.iter(TB + "table-row")]
        cells, spans, cols = [], [], 0
        for r in rows:
            n = 0
            for c in r:
                if c.tag in (TB + "table-cell", TB + "covered-table-cell"):
                    n += int(c.get(TB + "number-columns-repeated", "1"))
                if c.tag == TB + "table-cell":
                    cells.append(words_of(c))
                    spans.append((int(c.get(TB + "number-columns-spanned", "1")),
                                  int(c.get(TB + "number-rows-spanned", "1"))))
            cols = max(cols, n)
        out.append((len(rows), cols, cells, spans))
    return out


def paragraphs(root):
    """(text, forced breaks) of every paragraph of the body."""
    body = root.find("office:body", NS)
    return [(words_of(p), len(list(p.iter(T + "line-break")))) for p in body.iter(T + "p", T + "h")]


def check_ruled(root, pdf, result):
    want = [[w.decode() for w in row] for row in RULED_WORDS]
    found = [t for t in tables(root) if t[0] == 3 and t[1] == 3]
    if not found:
        return "no 3 x 3 table: %s" % [(t[0], t[1]) for t in tables(root)]
    if found[0][2] != [w for row in want for w in row]:
        return "cells hold %s" % found[0][2]
    return None


def check_merged(root, pdf, result):
    for rows, cols, cells, spans in tables(root):
        if rows == 3 and cols == 3:
            have = dict(zip(cells, spans))
            if have.get("Title") != (3, 1) or have.get("Tall") != (1, 2):
                return "spans: %s" % have
            return None
    return "no 3 x 3 table: %s" % [(t[0], t[1]) for t in tables(root)]


def check_shaded(root, pdf, result):
    want = [w.decode() for row in SHADED_WORDS for w in row]
    for rows, cols, cells, _ in tables(root):
        if (rows, cols) == (3, 2) and cells == want:
            return None
    return "no 3 x 2 table of %s: %s" % (want, [(t[0], t[1], t[2]) for t in tables(root)])


def check_justified(root, pdf, result):
    want = " ".join(l.decode() for l in JUSTIFIED_LINES)
    hits = [p for p in paragraphs(root) if p[0] == want]
    if not hits:
        return "no paragraph holds the whole text: %s" % [p[0][:40] for p in paragraphs(root)]
    if hits[0][1]:
        return "%d forced line breaks in the paragraph" % hits[0][1]
    # Printed: each line ends after the same word, one either way.
    lines = {}
    for w in re.finditer(r'<word xMin="[\d.]+" yMin="([\d.]+)"[^>]*>([^<]*)</word>',
                         fidelity.subprocess.run(["pdftotext", "-bbox", result, "-"], capture_output=True)
                         .stdout.decode()):
        lines.setdefault(round(float(w.group(1))), []).append(w.group(2))
    got = [len(ws) for _, ws in sorted(lines.items())]
    expected = [len(l.split()) for l in JUSTIFIED_LINES]
    ends, total = [], 0
    for n in expected:
        total += n
        ends.append(total)
    have_ends, total = [], 0
    for n in got:
        total += n
        have_ends.append(total)
    if len(have_ends) != len(ends) or any(abs(a - b) > 1 for a, b in zip(have_ends, ends)):
        return "lines end after words %s, the PDF's after %s" % (have_ends, ends)
    return None


def check_two_columns(root, pdf, result):
    texts = [p[0] for p in paragraphs(root)]
    left = " ".join(l.decode() for l in LEFT_COLUMN)
    right = " ".join(l.decode() for l in RIGHT_COLUMN)
    if left not in texts or right not in texts:
        return "columns are not one paragraph each: %s" % texts
    # As the printed page reads: the left column's words before the right's.
    flow = " ".join(fidelity.subprocess.run(["pdftotext", result, "-"], capture_output=True).stdout.decode().split())
    if left not in flow or right not in flow or flow.index(left) > flow.index(right):
        return "the printed page does not read column by column: %r" % flow
    return None


def check_bullets(root, pdf, result):
    body = root.find("office:body", NS)
    items = [words_of(i) for lst in body.iter(T + "list") for i in lst.iter(T + "list-item")]
    want = [i.decode() for i in BULLET_ITEMS]
    if items != want:
        return "list items %s, not %s" % (items, want)
    return None


CASES = {
    "ruled-table": (RULED, check_ruled),
    "merged-cells": (MERGED, check_merged),
    "shaded-grid": (SHADED, check_shaded),
    "justified": (JUSTIFIED, check_justified),
    "two-columns": (TWO_COLUMNS, check_two_columns),
    "bullets": (BULLETS, check_bullets),
}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--wordmill", required=True)
    ap.add_argument("--keep", help="folder that keeps the PDFs, RTFs and LibreOffice's files")
    ap.add_argument("cases", nargs="*", help="cases to run (all by default)")
    args = ap.parse_args()
    names = args.cases or list(CASES)
    unknown = set(names) - set(CASES)
    if unknown:
        raise SystemExit("unknown cases: %s" % ", ".join(sorted(unknown)))

    work = tempfile.mkdtemp(prefix="wordmill-editable-")
    store = os.path.abspath(args.keep) if args.keep else work
    os.makedirs(store, exist_ok=True)
    results = {}
    try:
        rtfs = {}
        for name in names:
            pdf = os.path.join(store, name + ".pdf")
            with open(pdf, "wb") as f:
                f.write(make_pdfs.document([CASES[name][0]]))
            rtf = os.path.join(store, name + ".rtf")
            err = fidelity.convert_wordmill(args.wordmill, pdf, rtf, ["--editable"])
            if err:
                results[name] = err
            else:
                rtfs[name] = (pdf, rtf)
        lodir = os.path.join(store, "libreoffice")
        os.makedirs(lodir, exist_ok=True)
        if rtfs:
            fidelity.libreoffice([rtf for _, rtf in rtfs.values()], lodir, work, 1)
            fidelity.libreoffice([rtf for _, rtf in rtfs.values()], lodir, work, 1, target="fodt")
        for name, (pdf, rtf) in rtfs.items():
            result = os.path.join(lodir, name + ".pdf")
            fodt = os.path.join(lodir, name + ".fodt")
            if not os.path.exists(result) or not os.path.exists(fodt):
                results[name] = "LibreOffice did not print or save the RTF"
                continue
            results[name] = CASES[name][1](etree.parse(fodt).getroot(), pdf, result)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    failed = 0
    for name in names:
        fault = results[name]
        print("%s %s%s" % ("PASS " if fault is None else "FAIL ", name, "" if fault is None else ": " + fault))
        failed += fault is not None
    print("%d passed, %d failed" % (len(names) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
