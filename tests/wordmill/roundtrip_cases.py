#!/usr/bin/python3
"""Small PDFs through wordmill and LibreOffice: what a user sees in each.

Each case is one page (the generated fixtures of make_pdfs.py, or a corpus
file) converted by wordmill; LibreOffice headless opens all the RTFs in one
run and prints them to PDF, and each case checks that PDF:

  ruled-table      a table ruled cell by cell: one line shape per grid line
                   in the RTF, no rule in the page picture, and in the result
                   at 150 dpi every rule one or two dark pixels wide;
  grey-header      the header words stand in the grey header cell on page
                   1, and the pixels of the cell right around them stay
                   grey (no white box behind the text);
  vertical-label   the words of a label set upwards are in pdftotext's
                   text of the result;
  arabic           habibi.pdf: the source's words (pdftotext's word boxes,
                   logical order, without combining marks) are in the
                   result's text flow in the same letter order;
  bullets          each item line of a WinAnsi "\\x95 item" list comes out
                   as a bullet followed by the item's words;
  link-paragraphs  a link that spans two paragraphs points at its URI from
                   the text of both as LibreOffice reads them (its flat
                   ODF: LibreOffice 7.4 headless prints no link
                   annotations), and no word of the two paragraphs, nor of
                   the line after them, is lost from the PDF;
  greek            "abgd" in the standard Symbol font reads as Greek;
  above-latin1     the Euro sign, the dashes and the typographic quotes of
                   WinAnsi lines survive as those characters.
  arabic-rotated, arabic-upside-down, arabic-rotated-back
                   a page turned by /Rotate 90, 180 or 270 with an Arabic
                   word (a fatha on its first letter) and two Latin words:
                   every word of the source is in the result's text flow,
                   letters in logical order, on page 1.
  han-lines        Chinese set glyph by glyph (solid, spaced out by half an
                   em, mixed with Latin words): the RTF's text has no blank
                   between two Chinese characters and has the four-character
                   word "中文文本" on both lines that show it, a search of
                   the result finds it, the Latin words keep their blanks, and
                   every word of the source stands within 6 pt of its place.
  hangul-lines     Korean words in a regular and a bold face: the reader
                   shows each syllable in a face that has it, so its text
                   reads the words whole on both lines (a face without the
                   syllables shows empty boxes, read back as one repeated
                   character; one that builds them from jamo letters reads
                   back broken).
  bullets-127      as bullets, with the bullet drawn by code 127, which the
                   font's WinAnsi encoding names "bullet".
  soft-mask        a black image whose soft mask clears its left half, over
                   a yellow square: the square shows through the clear
                   half (no black box), the opaque half stays dark;
  angled-line      a line of words at 45 degrees over level lines: each of
                   its words is in the result's text within 8 pt of the
                   source word's middle, and the level lines keep theirs.
  justified-tex, wide-gaps, two-columns, number-table, two-sizes, formula
                   every word of the source stands within 6 pt of its
                   place, and every line ends after the same word
                   (minimal-document.pdf: a justified paragraph in a TeX
                   font; Helvetica words far apart; two columns on shared
                   baselines; right-aligned numbers; a line of two sizes;
                   formulas with thin spaces and Symbol signs).
  spaced-paragraphs
                   two paragraphs of three lines with more room between
                   them than between their lines: every line stands at the
                   same height against its PDF baseline as the others
                   (within 0.4 pt; the reader's face may sit a little higher
                   or lower, but the same for all), besides check_placed.
  indexed-lines    the same for four lines with a row of small index text
                   closer under one of them than line heights allow.
  type-styles      a heading in TeX's CMSSBX10, a line in a font that only
                   its descriptor calls bold, dark grey and navy lines, a
                   line drawn at 80 % width, a line made bold by a heavy
                   stroke and one outlined by a white hairline: every word stands within
                   6 pt of its place, bold, italic, fixed pitch and size
                   as the source's (the reader's font facts, see
                   fidelity.py), its colour within 2 of 255 per component.

  roundtrip_cases.py --wordmill PATH --word-styles PATH --corpus DIR
                     [--expect-fail A,B] [--keep DIR] [CASE...]

A case named in --expect-fail is known to fail on the current writer: its
failure is reported as XFAIL and does not fail the run, while its passing
does (XPASS), so that the name is taken off the list once the fix lands.
"""
import argparse
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np

import fidelity
import make_pdfs

# What a word processor may print for a list bullet: the bullet itself, or
# the Symbol font's private-use bullet when its ToUnicode map keeps that.
BULLET_CHARS = "\u2022\u25cf\u25aa\u2219\uf0b7\u00b7"


def pdftotext(pdf, *opts):
    return subprocess.run(["pdftotext", *opts, pdf, "-"], capture_output=True,
                          timeout=120).stdout.decode("utf-8", "replace")


def flow_words(pdf):
    """The words of pdftotext's text flow, normalised as the harness does."""
    return [w for w in (fidelity.normalise(t) for t in pdftotext(pdf).split()) if w]


def missing_words(expected, pdf):
    have = flow_words(pdf)
    return [w for w in expected if w not in have]


def page_words(pdf, page=1):
    """(text, xMin, yMin, xMax, yMax) of the words on one page."""
    out = pdftotext(pdf, "-bbox", "-f", str(page), "-l", str(page))
    words = []
    for m in fidelity.WORD.finditer(out):
        x0, y0, x1, y1 = (float(m.group(i)) for i in range(1, 5))
        words += [(t, a, y0, b, y1) for t, a, b, _ in fidelity.split_word(fidelity.normalise(m.group(5)), x0, x1, 0)]
    return words


def check_grey_header(src, result):
    x, y, w, h = make_pdfs.GREY_HEADER_CELL
    top = make_pdfs.PAGE_H - (y + h)
    cell = (x + 2, top + 2, x + w - 2, top + h - 2)  # inset past the rules
    words = page_words(result)
    boxes = []
    for want in (t.decode() for t in make_pdfs.GREY_HEADER_WORDS):
        hits = [b for b in words if b[0] == want and cell[0] <= (b[1] + b[3]) / 2 <= cell[2]
                and cell[1] - 6 <= (b[2] + b[4]) / 2 <= cell[3] + 6]
        if not hits:
            return "header word %r is not in the grey cell on page 1" % want
        boxes.append(hits[0])
    img = fidelity.render(result, os.path.dirname(result), "grey", cropbox=False)
    if not img:
        return "the result does not render"
    page = img[0].astype(np.int32)
    # a ring around each word (a blank's width to the right, a few points
    # elsewhere), inside the cell, without the word's own box
    ring = np.zeros(page.shape, dtype=bool)
    for _, x0, y0, x1, y1 in boxes:
        ring[max(0, int(y0) - 4):int(y1) + 5, max(0, int(x0) - 6):int(x1) + 13] = True
    for _, x0, y0, x1, y1 in boxes:  # the glyphs themselves are black
        ring[max(0, int(y0) - 1):int(y1) + 2, max(0, int(x0) - 1):int(x1) + 2] = False
    inside = np.zeros(page.shape, dtype=bool)
    inside[int(cell[1]):int(cell[3]), int(cell[0]):int(cell[2])] = True
    around = page[ring & inside]
    white = float((around > 235).mean()) if around.size else 1.0
    if white > 0.05:
        return "%.0f%% of the header cell right around its words is white, not grey (mean %.0f)" % (
            100 * white, around.mean())
    return None


def check_vertical_label(src, result):
    lost = missing_words("Quarterly revenue upward Sales by region".split(), result)
    return "words lost: %s" % " ".join(lost) if lost else None


def check_arabic(src, result):
    want = [b[0] for b in page_words(src)]
    lost = missing_words(want, result)
    if not want:
        return "pdftotext finds no words in the source"
    if len(lost) > 0.1 * len(want):
        return "%d of %d words not in the text in logical order: %s" % (len(lost), len(want), " ".join(lost))
    return None


def check_bullets(src, result):
    text = pdftotext(result)
    faults = []
    for item in (i.decode() for i in make_pdfs.BULLET_ITEMS):
        if not re.search("[%s]\\s*%s" % (BULLET_CHARS, re.escape(item)), text):
            faults.append(item if item in text else item + " (words lost)")
    return "no bullet before: %s" % ", ".join(faults) if faults else None


def check_link_paragraphs(src, result):
    """LibreOffice 7.4 headless prints no link annotations at all, so the
    link is read from its own document (flat ODF): the linked text of both
    paragraphs must point at the URI."""
    uri = make_pdfs.LINK_URI.decode()
    faults = []
    fodt = os.path.join(os.path.dirname(result), "odf", "link-paragraphs.fodt")
    odf = open(fodt, encoding="utf-8").read() if os.path.exists(fodt) else ""
    links = re.findall(r'<text:a [^>]*xlink:href="([^"]*)"[^>]*>(.*?)</text:a>', odf, re.S)
    linked = " ".join(re.sub(r"<[^>]+>", " ", html.unescape(body)) for href, body in links
                      if html.unescape(href) == uri).split()
    for line in make_pdfs.LINK_LINES[:2]:
        if not set(line.decode().split()) & set(linked):
            faults.append("no link to %s on %r (links: %s)" % (
                uri, line.decode(), ", ".join(sorted({html.unescape(h) for h, _ in links})) or "none"))
    lost = missing_words(b" ".join(make_pdfs.LINK_LINES).decode().split(), result)
    if lost:
        faults.append("words lost: %s" % " ".join(lost))
    return "; ".join(faults) or None


def check_greek(src, result):
    text = pdftotext(result)
    if not re.search("\u03b1\\s*\u03b2\\s*\u03b3\\s*\u03b4", text):
        return "no alpha beta gamma delta in %r" % text.strip()[:80]
    return None


def check_above_latin1(src, result):
    text = pdftotext(result)
    lost = [c for c in ("\u20ac", "\u2014", "\u201c", "\u201d", "\u2019", "\u2013") if c not in text]
    if lost:
        return "missing %s in %r" % (" ".join("U+%04X" % ord(c) for c in lost), text.strip()[:80])
    return None


def check_turned_words(src, result):
    # pdftotext's text flow (not its word boxes) gives right-to-left words in
    # logical order.
    want = flow_words_of_page(src, 1)
    if len(want) < 3:
        return "pdftotext finds %d words in the source, not 3" % len(want)
    lost = [w for w in want if w not in flow_words_of_page(result, 1)]
    return "words not on page 1 in logical order: %s" % " ".join(lost) if lost else None


# Characters of Chinese and Japanese text (Han, kana, their punctuation).
HAN = "\u3000-\u30ff\u3400-\u9fff\uff01-\uff60"


def check_han_lines(src, result):
    faults = []
    with open(os.path.splitext(result)[0].replace(os.sep + "libreoffice" + os.sep, os.sep) + ".rtf", "rb") as fh:
        rtf = fidelity.rtf_text(fh.read())
    spaced = re.findall("[%s][ \\t\u00a0]+[%s]" % (HAN, HAN), rtf)
    if spaced:
        faults.append("blanks between Chinese characters in the RTF: %s" % " ".join(repr(s) for s in spaced[:4]))
    word = make_pdfs.CJK_TEXT[:4]
    if rtf.count(word) < 2:
        faults.append("%s found %d times, not twice, in the RTF's text %r" % (word, rtf.count(word), rtf[:80]))
    # pdftotext parts the spaced-out line as it parts the source's; the solid one it reads whole.
    text = pdftotext(result)
    if word not in text:
        faults.append("%s not in the result's text %r" % (word, text.strip()[:80]))
    if not re.search("[%s]\\s+Latin words\\s+[%s]" % (HAN, HAN), text):
        faults.append("the Latin words lost their blanks in %r" % text.strip()[:80])
    placed = check_placed(src, result)
    if placed:
        faults.append(placed)
    return "; ".join(faults) or None


def check_hangul_lines(src, result):
    # PyMuPDF reads each glyph the reader drew, the jamo of a syllable
    # it built from them as well (pdftotext leaves those out).
    import fitz
    with fitz.open(result) as doc:
        text = "".join(page.get_text() for page in doc)
    found = text.count(make_pdfs.KOREAN_TEXT)
    if found != 2 or "\ufffd" in text:
        return "%s found %d times, not twice, in the result's text %r" % (make_pdfs.KOREAN_TEXT, found,
                                                                       text.strip()[:80])
    return None


def flow_words_of_page(pdf, page):
    return [w for w in (fidelity.normalise(t) for t in pdftotext(pdf, "-f", str(page), "-l", str(page)).split()) if w]


def check_placed(src, result):
    src_pages = fidelity.page_lines(src, cropbox=True)
    f = fidelity.word_figures(src_pages, fidelity.page_lines(result))
    faults = []
    if f["placed"] < f["words"]:
        off = [w.text for page in src_pages for line in page for w in line
               if w.match is None or abs(w.match.x - w.x) > fidelity.PLACE_TOLERANCE
               or abs(w.match.y - w.y) > fidelity.PLACE_TOLERANCE]
        faults.append("%d of %d words off their place: %s" % (len(off), f["words"], " ".join(off[:8])))
    if f["lines_kept"] < f["lines"]:
        faults.append("%d of %d lines end after another word" % (f["lines"] - f["lines_kept"], f["lines"]))
    return "; ".join(faults) or None


def check_line_heights(src, result):
    """Each source line's first word against the same word in the result:
    the distance of their box bottoms is one for all lines."""
    placed = check_placed(src, result)
    got = page_words(result)
    offsets = []
    for text, x0, _, _, y1 in page_words(src):
        if x0 > 100:
            continue  # only the lines' first words
        near = [w for w in got if w[0] == text and abs(w[1] - x0) < 6 and abs(w[4] - y1) < 8]
        if near:
            offsets.append((round(near[0][4] - y1, 2), text))
    faults = [placed] if placed else []
    spread = max(o for o, _ in offsets) - min(o for o, _ in offsets) if offsets else 0
    if len(offsets) < 6 or spread > 0.4:
        faults.append("line offsets against the PDF differ by %.2f pt: %s" % (spread, offsets))
    return "; ".join(faults) or None


def check_soft_mask(src, result):
    img = fidelity.render(result, os.path.dirname(result), "softmask", cropbox=False)
    if not img:
        return "the result does not render"
    scale = fidelity.DPI / 72.0

    def mean(box):
        x0, y0, x1, y1 = (int(v * scale) for v in box)
        return float(img[0][y0:y1, x0:x1].mean())
    clear, opaque = mean(make_pdfs.SOFT_MASK_CLEAR), mean(make_pdfs.SOFT_MASK_OPAQUE)
    # yellow is light grey (about 226), black 0
    if clear < 180:
        return "the clear half of the image is dark (grey %.0f): the square does not show through" % clear
    if opaque > 60:
        return "the opaque half of the image is light (grey %.0f)" % opaque
    return None


def check_angled_line(src, result):
    def middles(pdf):
        return [(t, (x0 + x1) / 2, (y0 + y1) / 2) for t, x0, y0, x1, y1 in page_words(pdf)]
    got = middles(result)
    faults = []
    for t, x, y in middles(src):
        if not any(g == t and abs(gx - x) <= 8 and abs(gy - y) <= 8 for g, gx, gy in got):
            near = [(round(gx), round(gy)) for g, gx, gy in got if g == t]
            faults.append("%s at (%.0f, %.0f) found at %s" % (t, x, y, near or "nowhere"))
    return "; ".join(faults) or None


def check_ruled_table(src, result):
    """The RTF holds one line shape per grid line, the page picture none of
    the rules, and at 150 dpi each rule is dark and one or two pixels wide."""
    rtf = open(os.path.join(os.path.dirname(os.path.dirname(result)), "ruled-table.rtf"), "rb").read()
    faults = []
    lines = [tuple(int(v) for v in m.groups()) for m in re.finditer(
        rb"\\shpleft(-?\d+)\\shptop(-?\d+)\\shpright(-?\d+)\\shpbottom(-?\d+)\n[^\n]*\n\{\\sp\{\\sn shapeType\}\{\\sv 20\}", rtf)]
    x0, x1 = make_pdfs.RULED_COLUMNS[0], make_pdfs.RULED_COLUMNS[-1]
    y0, y1 = make_pdfs.RULED_ROWS[0], make_pdfs.RULED_ROWS[-1]
    for y in make_pdfs.RULED_ROWS:
        if not any(t == b == y * 20 and abs(l - x0 * 20) <= 5 and abs(r - x1 * 20) <= 5 for l, t, r, b in lines):
            faults.append("no line shape along the rule at y = %d" % y)
    for x in make_pdfs.RULED_COLUMNS:
        if not any(l == r == x * 20 and t == y0 * 20 and b == y1 * 20 for l, t, r, b in lines):
            faults.append("no line shape along the rule at x = %d" % x)
    picture = re.search(rb"\\jpegblip[^\n]*\n[^\n]*\n[^\n]*\n([0-9a-f]+)", rtf)
    if picture:
        import io
        from PIL import Image
        page = np.asarray(Image.open(io.BytesIO(bytes.fromhex(picture.group(1).decode()))).convert("L"))
        sy = page.shape[0] / make_pdfs.PAGE_H
        for y in make_pdfs.RULED_ROWS:
            band = page[int((y - 2) * sy):int((y + 2) * sy) + 1, int((x0 + 5) * sy):int((x1 - 5) * sy)]
            if band.min() < 200:
                faults.append("the rule at y = %d is in the page picture too" % y)
    dpi = 150
    out = os.path.join(os.path.dirname(result), "ruled")
    subprocess.run(["pdftoppm", "-r", str(dpi), "-gray", "-f", "1", "-l", "1", result, out], capture_output=True)
    names = [f for f in os.listdir(os.path.dirname(result)) if f.startswith("ruled-") and f.endswith(".pgm")]
    if not names:
        return "; ".join(faults + ["the result does not render"])
    from PIL import Image
    img = np.asarray(Image.open(os.path.join(os.path.dirname(result), names[0])).convert("L")).astype(int)
    k = dpi / 72.0

    def sharp(profile):
        return profile.min() <= 96 and (profile < 160).sum() <= 2
    for y in make_pdfs.RULED_ROWS:
        for x in (x0 + 100, x1 - 10):  # clear of the words
            profile = img[int(y * k) - 5:int(y * k) + 6, int(x * k)]
            if not sharp(profile):
                faults.append("rule at y = %d, x = %d is not one or two dark pixels: %s" % (y, x, list(profile)))
    for x in make_pdfs.RULED_COLUMNS:
        profile = img[int((y0 + 18) * k), int(x * k) - 5:int(x * k) + 6]
        if not sharp(profile):
            faults.append("rule at x = %d is not one or two dark pixels: %s" % (x, list(profile)))
    return "; ".join(faults) or None


WORD_STYLES = None  # the wordmill_word_styles program


def check_type_styles(src, result):
    src_pages = fidelity.page_lines(src, cropbox=True)
    res_pages = fidelity.page_lines(result)
    fidelity.attach_styles(src_pages, fidelity.word_styles(WORD_STYLES, src, cropbox=True))
    fidelity.attach_styles(res_pages, fidelity.word_styles(WORD_STYLES, result))
    fidelity.word_figures(src_pages, res_pages)
    faults = []
    for w in (w for page in src_pages for line in page for w in line):
        got = w.match
        if got is None:
            faults.append("%s not found" % w.text)
        elif abs(got.x - w.x) > fidelity.PLACE_TOLERANCE or abs(got.y - w.y) > fidelity.PLACE_TOLERANCE:
            faults.append("%s at (%.0f, %.0f), not (%.0f, %.0f)" % (w.text, got.x, got.y, w.x, w.y))
        elif w.style is None or got.style is None:
            faults.append("%s without style facts" % w.text)
        else:
            a, b = w.style, got.style
            differ = [k for k in ("bold", "italic", "fixed") if getattr(a, k) != getattr(b, k)]
            if abs(a.size - b.size) > fidelity.SIZE_TOLERANCE:
                differ.append("size %.1f, not %.1f" % (b.size, a.size))
            if any(abs(x - y) > 2 for x, y in zip(a.rgb, b.rgb)):
                differ.append("colour %s, not %s" % (b.rgb, a.rgb))
            if differ:
                faults.append("%s: %s" % (w.text, ", ".join(differ)))
    return "; ".join(faults) or None


# name: (fixture kind of make_pdfs.py, or a corpus file), check
CASES = {
    "ruled-table": ("ruled-table", check_ruled_table),
    "grey-header": ("grey-header", check_grey_header),
    "vertical-label": ("vertical-label", check_vertical_label),
    "arabic": ("corpus:sample-files/habibi.pdf", check_arabic),
    "bullets": ("bullets", check_bullets),
    "bullets-127": ("bullets-127", check_bullets),
    "han-lines": ("han-lines", check_han_lines),
    "hangul-lines": ("hangul-lines", check_hangul_lines),
    "link-paragraphs": ("link-paragraphs", check_link_paragraphs),
    "greek": ("greek", check_greek),
    "above-latin1": ("above-latin1", check_above_latin1),
    "arabic-rotated": ("arabic-rotated", check_turned_words),
    "arabic-upside-down": ("arabic-upside-down", check_turned_words),
    "arabic-rotated-back": ("arabic-rotated-back", check_turned_words),
    "soft-mask": ("soft-mask", check_soft_mask),
    "angled-line": ("angled-line", check_angled_line),
    "justified-tex": ("corpus:sample-files/minimal-document.pdf", check_placed),
    "wide-gaps": ("wide-gaps", check_placed),
    "two-columns": ("two-columns", check_placed),
    "number-table": ("number-table", check_placed),
    "two-sizes": ("two-sizes", check_placed),
    "formula": ("formula", check_placed),
    "spaced-paragraphs": ("spaced-paragraphs", check_line_heights),
    "indexed-lines": ("indexed-lines", check_line_heights),
    "type-styles": ("type-styles", check_type_styles),
}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--wordmill", required=True)
    ap.add_argument("--word-styles", required=True, help="the wordmill_word_styles program")
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--expect-fail", default="", help="comma-separated cases known to fail")
    ap.add_argument("--keep", help="folder that keeps the PDFs, RTFs and LibreOffice's PDFs")
    ap.add_argument("cases", nargs="*", help="cases to run (all by default)")
    args = ap.parse_args()
    global WORD_STYLES
    WORD_STYLES = args.word_styles
    expect_fail = {c for c in args.expect_fail.split(",") if c}
    unknown = (expect_fail | set(args.cases)) - set(CASES)
    if unknown:
        raise SystemExit("unknown cases: %s" % ", ".join(sorted(unknown)))
    names = args.cases or list(CASES)

    work = tempfile.mkdtemp(prefix="wordmill-cases-")
    store = os.path.abspath(args.keep) if args.keep else work
    os.makedirs(store, exist_ok=True)
    results = {}
    try:
        rtfs = {}
        for name in names:
            source = CASES[name][0]
            if source.startswith("corpus:"):
                pdf = os.path.join(args.corpus, source[len("corpus:"):])
            else:
                pdf = os.path.join(store, name + ".pdf")
                with open(pdf, "wb") as f:
                    f.write(make_pdfs.fixture(source))
            rtf = os.path.join(store, name + ".rtf")
            err = fidelity.convert_wordmill(args.wordmill, pdf, rtf)
            if err:
                results[name] = err
            else:
                rtfs[name] = (pdf, rtf)
        lodir = os.path.join(store, "libreoffice")
        os.makedirs(lodir, exist_ok=True)
        if rtfs:
            fidelity.libreoffice([rtf for _, rtf in rtfs.values()], lodir, work, 1)
        if "link-paragraphs" in rtfs:
            fidelity.libreoffice([rtfs["link-paragraphs"][1]], os.path.join(lodir, "odf"), work, 1, target="fodt")
        for name, (pdf, rtf) in rtfs.items():
            result = os.path.join(lodir, name + ".pdf")
            if not os.path.exists(result):
                results[name] = "LibreOffice did not print the RTF to PDF"
            else:
                results[name] = CASES[name][1](pdf, result)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    passed = failed = 0
    for name in names:
        fault = results[name]
        if name in expect_fail:
            ok = fault is not None
            print("%s %s%s" % ("XFAIL" if ok else "XPASS", name, ": " + fault if fault else
                                " (passes now: take it off the expected failures)"))
        else:
            ok = fault is None
            print("%s %s%s" % ("PASS " if ok else "FAIL ", name, "" if ok else ": " + fault))
        passed += ok
        failed += not ok
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
