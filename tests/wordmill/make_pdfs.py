#!/usr/bin/env python3
"""Writes the small PDF fixtures of the wordmill tests in raw PDF syntax.

Every fixture uses the standard fonts (plus one CID font without a font
file), so the files stay a few hundred bytes long and readable.
"""
import re
import sys
import zlib

PAGE_W, PAGE_H = 612, 792


def build(objects):
    """objects: list of bytes bodies; object n is objects[n-1]. Root is 1."""
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def stream(data, extra=b""):
    return b"<< /Length %d %s>>\nstream\n" % (len(data), extra) + data + b"\nendstream"


FONTS = {
    b"F1": b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    b"F2": b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
    b"F3": b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic /Encoding /WinAnsiEncoding >>",
    b"F4": b"<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
    b"F5": b"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>",
}

# A CID font without a font file: the glyphs do not matter, the ToUnicode map
# gives the characters.
CJK_TOUNICODE = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                 b"/CMapName /Test-UCS def /CMapType 2 def\n"
                 b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                 b"3 beginbfchar <4E2D> <4E2D> <6587> <6587> <0001> <D83DDE00> endbfchar\n"
                 b"endcmap CMapName currentdict /CMap defineresource pop end end\n")


# An Arabic font without a font file, as the CID font above: codes 1-4 are
# yeh, beh, hah and the fatha, a mark of no advance.
ARABIC_TOUNICODE = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                    b"/CMapName /Test-Arabic-UCS def /CMapType 2 def\n"
                    b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                    b"4 beginbfchar <0001> <064A> <0002> <0628> <0003> <062D> <0004> <064E> endbfchar\n"
                    b"endcmap CMapName currentdict /CMap defineresource pop end end\n")


def numbered_tounicode(name, text):
    """A ToUnicode map that gives codes 1, 2, ... the characters of text."""
    return (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            b"/CMapName /%s def /CMapType 2 def\n"
            b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n" % name
            + b"%d beginbfchar " % len(text)
            + b" ".join(b"<%04X> <%04X>" % (i + 1, ord(c)) for i, c in enumerate(text))
            + b" endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n")


# Chinese text in a CID font without a font file: codes 1-7 are the
# characters of "中文文本测试。" (the sixth an ideographic full stop).
CJK_TEXT = "中文文本测试。"
CJK_TEXT_TOUNICODE = numbered_tounicode(b"Test-Han-UCS", CJK_TEXT)

# Korean in CID fonts without a font file, a regular and a bold one: codes
# 1-8 are the syllables of "간단한데비안역사".
KOREAN_TEXT = "간단한데비안역사"
KOREAN_TOUNICODE = numbered_tounicode(b"Test-Hangul-UCS", KOREAN_TEXT)


def cid_font(objects, name, tounicode, bbox, ascent, descent, widths):
    """Appends a composite TrueType font without a font file (the glyphs do
    not matter, the ToUnicode map gives the characters); returns its object
    number."""
    objects.append(stream(tounicode))
    cmap = len(objects)
    objects.append(b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /%s "
                   b"/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                   b"/FontDescriptor << /Type /FontDescriptor /FontName /%s /Flags 4 "
                   b"/FontBBox %s /ItalicAngle 0 /Ascent %d /Descent %d "
                   b"/CapHeight 700 /StemV 80 >> %s /CIDToGIDMap /Identity >>"
                   % (name, name, bbox, ascent, descent, widths))
    cid = len(objects)
    objects.append(b"<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding /Identity-H "
                   b"/DescendantFonts [%d 0 R] /ToUnicode %d 0 R >>" % (name, cid, cmap))
    return len(objects)


def simple_font(name, flags, extra=b""):
    """A Type 1 font without a font file: its name and descriptor are all a
    reader knows of its style (the core draws it in a standard face)."""
    # widths that differ, as a proportional face's do (the core takes a
    # font of one width for fixed pitch)
    widths = b" ".join(b"%d" % (440 + 40 * (c % 5)) for c in range(32, 127))
    return (b"<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 "
            b"/Widths [%s] /FontDescriptor << /Type /FontDescriptor /FontName /%s /Flags %d "
            b"/FontBBox [-100 -220 1000 900] /ItalicAngle 0 /Ascent 720 /Descent -210 /CapHeight 700 /StemV 80 %s>> >>"
            % (name, widths, name, flags, extra))


# Type styles that only the font's name or descriptor tell, text colours
# a palette of a few steps would round, and text drawn at 80 % width.
STYLE_FONTS = {
    b"F9": simple_font(b"CMSSBX10", 4),                                   # TeX's sans bold extended
    b"F10": simple_font(b"Heading", 32 | 1 << 18, b"/FontWeight 700 "),  # bold by its descriptor alone
}
DARK_GREY = (38, 37, 37)
NAVY = (3, 68, 129)


def fill(rgb):
    return b"%.4f %.4f %.4f rg" % tuple(c / 255 for c in rgb)


def document(pages, annots_per_page=None, cjk=False, xobjects=b"", size=None, rotate=0, arabic=False, han=False,
             styled=False, korean=False):
    """pages: list of content streams (bytes); size: (w, h) of every page in
    points, letter by default; rotate: every page's /Rotate; styled: the
    fonts of STYLE_FONTS as well. Returns the PDF bytes."""
    page_w, page_h = size or (PAGE_W, PAGE_H)
    objects = [None, None]  # 1 catalog, 2 pages
    font_refs = []
    for name, body in list(FONTS.items()) + (list(STYLE_FONTS.items()) if styled else []):
        objects.append(body)
        font_refs.append(b"/%s %d 0 R" % (name, len(objects)))
    if cjk:
        font_refs.append(b"/F6 %d 0 R" % cid_font(objects, b"TestMing", CJK_TOUNICODE,
                                                  b"[0 -120 1000 880]", 880, -120, b"/DW 1000"))
    if han:
        font_refs.append(b"/F8 %d 0 R" % cid_font(objects, b"TestSong", CJK_TEXT_TOUNICODE,
                                                  b"[0 -120 1000 880]", 880, -120, b"/DW 1000"))
    if korean:
        for ref, name in ((b"F11", b"TestGothic"), (b"F12", b"TestGothic-Bold")):
            font_refs.append(b"/%s %d 0 R" % (ref, cid_font(objects, name, KOREAN_TOUNICODE,
                                                             b"[0 -120 1000 880]", 880, -120, b"/DW 1000")))
    if arabic:
        font_refs.append(b"/F7 %d 0 R" % cid_font(objects, b"TestNaskh", ARABIC_TOUNICODE,
                                                  b"[0 -300 600 900]", 900, -300, b"/DW 500 /W [4 [0]]"))
    xobject_refs = b""
    if xobjects:
        # A function is handed the number of the first object it makes:
        # objects that refer to each other need it.
        if callable(xobjects):
            xobjects = xobjects(len(objects) + 1)
        if isinstance(xobjects, bytes):
            xobjects = [xobjects]
        xobject_refs = b" /XObject << /Im1 %d 0 R >>" % (len(objects) + 1)
        objects.extend(xobjects)
    resources = b"<< /Font << " + b" ".join(font_refs) + b" >>" + xobject_refs + b" >>"
    kids = []
    for i, content in enumerate(pages):
        # a page's content: its bytes, or its bytes and more of its dictionary
        objects.append(stream(*content) if isinstance(content, tuple) else stream(content))
        contents = len(objects)
        annots = b""
        refs = []
        for a in (annots_per_page or {}).get(i, []):
            objects.append(a)
            refs.append(b"%d 0 R" % len(objects))
        if refs:
            annots = b" /Annots [" + b" ".join(refs) + b"]"
        turn = b" /Rotate %d" % rotate if rotate else b""
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources %s /Contents %d 0 R%s%s >>"
                       % (page_w, page_h, resources, contents, annots, turn))
        kids.append(b"%d 0 R" % len(objects))
    objects[0] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % len(kids)
    return build(objects)


def text(font, size, x, y, s, colour=b"0 g"):
    return b"BT %s /%s %d Tf %d %d Td (%s) Tj ET\n" % (colour, font, size, x, y, s)


TYPE_STYLES = (text(b"F9", 14, 72, 720, b"Section heading words")
               + text(b"F10", 12, 72, 690, b"Descriptor bold words")
               + text(b"F1", 12, 72, 660, b"Dark grey words", fill(DARK_GREY))
               + text(b"F1", 12, 72, 630, b"Navy blue words", fill(NAVY))
               + b"q BT 0 g 80 Tz /F1 12 Tf 72 600 Td (Narrow words drawn at eighty percent width) Tj ET Q\n"
               + text(b"F1", 12, 72, 570, b"Plain words after")
               # filled and stroked: with a heavy line in the text's colour,
               # a bold made up of the regular face; with a white hairline, an
               # outline of regular text
               + b"q BT 0 g 0 G 0.3 w 2 Tr /F1 12 Tf 72 540 Td (Stroked heavier words) Tj ET Q\n"
               + b"q BT 0 g 1 G 0 w 2 Tr /F1 12 Tf 72 510 Td (Outlined regular words) Tj ET Q\n")


FEATURES = (
    text(b"F1", 12, 72, 720, b"Plain Helvetica text")
    + text(b"F2", 12, 72, 700, b"Bold words here")
    + text(b"F3", 12, 72, 680, b"Italic Times words")
    + text(b"F1", 12, 72, 660, b"Red coloured text", b"1 0 0 rg")
    + text(b"F1", 12, 72, 640, b"Underlined words")
    # the rule under the line comes after its text, as most writers do it
    + b"0 G 1 w 72 638 m 165 638 l S\n"
    + text(b"F1", 12, 72, 612, b"Visit example site")
    + text(b"F1", 12, 72, 580, b"\\225 First item")
    + text(b"F1", 12, 72, 564, b"\\225 Second item")
    + text(b"F5", 12, 72, 530, b"abg")
    + b"BT /F6 12 Tf 72 500 Td <4E2D65870001> Tj ET\n"
    + b"BT /F4 12 Tf 0 1 -1 0 540 200 Tm (Vertical text) Tj ET\n"
    + b"0 0 1 rg 300 300 100 50 re f\n"
)

LINK = (b"<< /Type /Annot /Subtype /Link /Rect [70 605 200 625] /Border [0 0 0] "
        b"/A << /S /URI /URI (http://example.com/a?b=1) >> >>")


# Round-trip cases: each page shows one thing that must survive the trip
# through the RTF into a word processor.

# A table whose header row is filled 0.8 grey, with black words on it.
GREY_HEADER_CELL = (72, 670, 450, 30)  # x, y, width, height in PDF space
GREY_HEADER_WORDS = (b"Product", b"Quantity", b"Price")
GREY_TABLE = (
    b"0.8 g %d %d %d %d re f\n" % GREY_HEADER_CELL
    + b"0 G 0.5 w 72 610 450 90 re S 72 670 m 522 670 l S 72 640 m 522 640 l S "
      b"222 610 m 222 700 l S 372 610 m 372 700 l S\n"
    + b"".join(text(b"F2", 12, x, 680, w) for x, w in zip((80, 230, 380), GREY_HEADER_WORDS))
    + text(b"F1", 12, 80, 650, b"Apples") + text(b"F1", 12, 230, 650, b"12") + text(b"F1", 12, 380, 650, b"3.50")
    + text(b"F1", 12, 80, 620, b"Pears") + text(b"F1", 12, 230, 620, b"7") + text(b"F1", 12, 380, 620, b"2.25")
)

# A label set upwards (rotated 90 degrees) beside a horizontal title.
VERTICAL_LABEL = (text(b"F1", 12, 72, 720, b"Sales by region")
                  + b"BT /F1 14 Tf 0 1 -1 0 300 400 Tm (Quarterly revenue upward) Tj ET\n")

# Each item one string that starts with WinAnsi's bullet (0x95).
BULLET_ITEMS = (b"First item", b"Second item", b"Third item")
BULLETS = text(b"F1", 12, 72, 720, b"Shopping list") + b"".join(
    text(b"F1", 12, 72, 700 - 16 * i, b"\\225 " + item) for i, item in enumerate(BULLET_ITEMS))

# One link over two lines far enough apart to be two paragraphs, and a line
# after it that the link must not swallow.
LINK_URI = b"http://example.com/report"
LINK_LINES = (b"Read the full annual report", b"on the company website", b"Contact us afterwards")
LINK_PARAGRAPHS = (text(b"F1", 12, 72, 700, LINK_LINES[0]) + text(b"F1", 12, 108, 640, LINK_LINES[1])
                   + text(b"F1", 12, 72, 560, LINK_LINES[2]))
LINK_OVER_TWO = (b"<< /Type /Annot /Subtype /Link /Rect [70 635 300 715] /Border [0 0 0] "
                 b"/A << /S /URI /URI (%s) >> >>" % LINK_URI)

# The standard Symbol font: "abgd" shows alpha beta gamma delta.
GREEK = text(b"F1", 12, 72, 720, b"Greek letters follow") + text(b"F5", 14, 72, 700, b"abgd")

# WinAnsi 0x80 and 0x97: the Euro sign and the em dash, above U+00FF.
ABOVE_LATIN1 = (text(b"F1", 12, 72, 720, b"Total \\200 42 \\227 paid")
                + text(b"F1", 12, 72, 700, b"\\223Quoted\\224 and it\\222s 1\\2262"))

# Words in place: each case a page whose words must land where the PDF has
# them, with every line ending after the same word.
# A line of Helvetica words far apart (a form's labels and values).
WIDE_GAPS = (text(b"F1", 12, 72, 720, b"Heading of the form")
             + b"BT /F1 12 Tf 72 690 Td [(Name) -4000 (Amount) -9000 (Date) -2500 (Signed)] TJ ET\n")

# Two columns whose lines share baselines.
_LEFT = (b"The left column starts", b"with a few short lines", b"of ordinary running text", b"and ends here.")
_RIGHT = (b"The right column holds", b"words of its own that", b"must stay on its side", b"of the page gutter.")
TWO_COLUMNS = b"".join(text(b"F1", 11, 72, 700 - 14 * i, l) + text(b"F1", 11, 330, 700 - 14 * i, r)
                       for i, (l, r) in enumerate(zip(_LEFT, _RIGHT)))

# A table of numbers, right-aligned in three columns.
_ROWS = ((b"Item", b"Count", b"Price"), (b"Bolts", b"1200", b"0.05"), (b"Nuts", b"35", b"12.50"),
         (b"Washers", b"7", b"115.00"))
NUMBER_TABLE = b"".join(
    text(b"F1", 10, 72, 700 - 16 * i, row[0]) + text(b"F1", 10, 260 - 6 * len(row[1]), 700 - 16 * i, row[1])
    + text(b"F1", 10, 400 - 6 * len(row[2]), 700 - 16 * i, row[2]) for i, row in enumerate(_ROWS))

# A line mixing two sizes, then an ordinary line under it.
TWO_SIZES = (b"BT /F1 18 Tf 72 700 Td (Large) Tj /F1 10 Tf ( and small words) Tj /F1 18 Tf ( again) Tj ET\n"
             + text(b"F1", 10, 72, 680, b"An ordinary line of text below."))

# A line of formulas as TeX sets them: a thin space (0.14 em) inside "d(x, y)",
# signs of the Symbol font between words ("\306" the empty set, "\316"
# element of) and a sign ending the line.
FORMULA = (b"BT /F1 12 Tf 72 700 Td (Es gilt) Tj ET\n"
           b"BT /F3 12 Tf 115 700 Td [(d\\(x,) -140 (y\\)) -300 (<) -300 (r)] TJ ET\n"
           + text(b"F1", 12, 175, 700, b"und")
           + text(b"F5", 12, 200, 700, b"\\306")
           + text(b"F1", 12, 215, 700, b"ist leer,")
           + text(b"F3", 12, 262, 700, b"x")
           + text(b"F5", 12, 272, 700, b"\\316")
           + text(b"F3", 12, 285, 700, b"T")
           + text(b"F1", 12, 72, 680, b"Die Menge ist")
           + text(b"F5", 12, 150, 680, b"\\306"))


# Chinese lines as TeX engines set them: every glyph placed on its own, one
# line set solid, one spaced out by half an em (a caption), one mixing
# Chinese with Latin words.
def _han_glyphs(codes, x, y, step):
    return b"".join(b"BT /F8 12 Tf %g %d Td <%04X> Tj ET\n" % (x + step * i, y, c) for i, c in enumerate(codes))


HAN_LINES = (_han_glyphs(range(1, 8), 72, 700, 12)
             + _han_glyphs(range(1, 7), 72, 670, 18)
             + _han_glyphs((1, 2), 72, 640, 12) + text(b"F1", 12, 100, 640, b"Latin words")
             + _han_glyphs((3, 4, 7), 171, 640, 12))

# The Korean words set solid, once in the regular face and once in the bold.
HANGUL_LINES = b"".join(b"BT /%s 14 Tf 72 %d Td <%s> Tj ET\n" % (font, y, b"".join(b"%04X" % c for c in range(1, 9)))
                        for font, y in ((b"F11", 700), (b"F12", 670)))

# Bullets drawn with code 127, which WinAnsi names "bullet", as one PDF
# library writes them.
BULLETS_127 = text(b"F1", 12, 72, 720, b"Shopping list") + b"".join(
    text(b"F1", 12, 72, 700 - 16 * i, b"\177 " + item) for i, item in enumerate(BULLET_ITEMS))


# "habibi" in Arabic with a fatha on its hah, glyphs in visual order (the
# mark of no advance drawn just before the letter it sits on), and in Latin
# letters, all upright in the page's own space: the page's /Rotate turns
# them.
TURNED_ARABIC = (b"BT /F7 16 Tf 72 700 Td [<0001000200010002> 20 <0004> -20 <0003>] TJ ET\n"
                 + text(b"F1", 14, 72, 670, b"habibi turned"))
TURNED_PAGES = {"arabic-rotated": 90, "arabic-upside-down": 180, "arabic-rotated-back": 270}


# Fixtures of one plain page: the kind and the page's content.
# A table of 4 rows and 3 columns ruled by 0.5-point black lines drawn cell
# by cell (each cell strokes its own four sides), with a light grey header
# row. Grid lines in points from the page's top left.
RULED_ROWS = (100, 124, 148, 172, 196)
RULED_COLUMNS = (72, 222, 372, 522)
RULED_TABLE = (
    b"0.85 g %d %d %d %d re f\n" % (RULED_COLUMNS[0], PAGE_H - RULED_ROWS[1], RULED_COLUMNS[-1] - RULED_COLUMNS[0],
                                  RULED_ROWS[1] - RULED_ROWS[0])
    + b"0 G 0.5 w\n"
    + b"".join(b"%d %d m %d %d l %d %d l %d %d l h S\n" % (x0, PAGE_H - y0, x1, PAGE_H - y0, x1, PAGE_H - y1, x0,
                                                          PAGE_H - y1)
              for y0, y1 in zip(RULED_ROWS, RULED_ROWS[1:]) for x0, x1 in zip(RULED_COLUMNS, RULED_COLUMNS[1:]))
    + b"".join(text(b"F1", 10, x0 + 6, PAGE_H - y1 + 8, b"Row %d col %d" % (r, c))
               for r, (y0, y1) in enumerate(zip(RULED_ROWS, RULED_ROWS[1:]))
               for c, x0 in enumerate(RULED_COLUMNS[:-1]))
)

# Two paragraphs of a column, 11-point lines 13 points apart, each paragraph
# set off by 7 points more and opening with an indent (a paper's body text).
_PARAGRAPHS = ((b"The first paragraph opens here", b"and runs on over a second line",
                b"and a third one before it ends."),
               (b"The second paragraph follows", b"after a little more room than",
                b"a line and runs to its end."))
SPACED_PARAGRAPHS = b"".join(
    text(b"F1", 11, 72 + (18 if i == 0 else 0), 700 - 46 * p - 13 * i, line)
    for p, lines in enumerate(_PARAGRAPHS) for i, line in enumerate(lines))

# Lines of a column with a row of small index text 6 points under one of
# them, closer than the lines' own heights would allow.
_INDEXED = (b"The sum runs over every index", b"from one up to the last one", b"and the lines after the sum",
            b"keep their places all the same.")
INDEXED_LINES = (b"".join(text(b"F1", 11, 72, 700 - 13 * i, line) for i, line in enumerate(_INDEXED))
                 + text(b"F1", 7, 150, 681, b"i = 1 to n"))

ONE_PAGE = {
    "ruled-table": RULED_TABLE,
    "grey-header": GREY_TABLE,
    "vertical-label": VERTICAL_LABEL,
    "bullets": BULLETS,
    "greek": GREEK,
    "above-latin1": ABOVE_LATIN1,
    "wide-gaps": WIDE_GAPS,
    "two-columns": TWO_COLUMNS,
    "number-table": NUMBER_TABLE,
    "two-sizes": TWO_SIZES,
    "formula": FORMULA,
    "bullets-127": BULLETS_127,
    "spaced-paragraphs": SPACED_PARAGRAPHS,
    "indexed-lines": INDEXED_LINES,
}


# A yellow square under a black image whose soft mask leaves its left half
# clear (SOFT_MASK_CLEAR) and its right half opaque (SOFT_MASK_OPAQUE);
# rectangles in points from the page's top left.
SOFT_MASK_PAGE = b"1 1 0 rg 100 500 200 100 re f q 200 0 0 100 100 500 cm /Im1 Do Q\n"
SOFT_MASK_CLEAR = (110, PAGE_H - 590, 190, PAGE_H - 510)
SOFT_MASK_OPAQUE = (210, PAGE_H - 590, 290, PAGE_H - 510)


def soft_masked_image(first):
    return [stream(b"000000000000>", b"/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
                   b"/BitsPerComponent 8 /Filter /ASCIIHexDecode /SMask %d 0 R" % (first + 1)),
            stream(b"00ff>", b"/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                   b"/BitsPerComponent 8 /Filter /ASCIIHexDecode")]


# A line of text at 45 degrees over a page of level lines, as a watermark.
ANGLED_WORDS = (b"Draft", b"copy", b"only")
ANGLED_LINE = (text(b"F1", 12, 72, 720, b"Level heading words")
               + text(b"F1", 12, 72, 300, b"Level footer words")
               + b"BT /F1 36 Tf 0.7071 0.7071 -0.7071 0.7071 150 350 Tm (%s) Tj ET\n" % b" ".join(ANGLED_WORDS))


def fixture(kind):
    if kind == "soft-mask":
        return document([SOFT_MASK_PAGE], xobjects=soft_masked_image)
    if kind == "angled-line":
        return document([ANGLED_LINE])
    if kind in ONE_PAGE:
        return document([ONE_PAGE[kind]])
    if kind == "han-lines":
        return document([HAN_LINES], han=True)
    if kind == "hangul-lines":
        return document([HANGUL_LINES], korean=True)
    if kind == "link-paragraphs":
        return document([LINK_PARAGRAPHS], {0: [LINK_OVER_TWO]})
    if kind in TURNED_PAGES:
        return document([TURNED_ARABIC], rotate=TURNED_PAGES[kind], arabic=True)
    if kind == "type-styles":
        return document([TYPE_STYLES], styled=True)
    if kind == "features":
        return document([FEATURES], {0: [LINK]}, cjk=True)
    if kind == "links":
        # one link over two paragraphs (a gap of three lines between them),
        # one link of a scheme that must not become clickable
        content = (text(b"F1", 12, 72, 700, b"Start of a long link")
                   + text(b"F1", 12, 72, 652, b"continued in a new paragraph")
                   + text(b"F1", 12, 72, 500, b"Script link text"))
        links = [b"<< /Type /Annot /Subtype /Link /Rect [70 648 300 714] /Border [0 0 0] "
                 b"/A << /S /URI /URI (http://example.com/two) >> >>",
                 b"<< /Type /Annot /Subtype /Link /Rect [70 496 250 514] /Border [0 0 0] "
                 b"/A << /S /URI /URI (javascript:alert\(1\)) >> >>"]
        return document([content], {0: links})
    if kind == "three-pages":
        return document([text(b"F1", 12, 72, 700, b"Page %d text" % n) for n in (1, 2, 3)])
    if kind == "over-budget":
        # page 1 shows 10200 words in 51 lines of tiny text, more than a page
        # may hold: it is cut there; page 2 is whole
        storm = b"BT /F1 2 Tf 2 TL 10 600 Td " + b"(%s) Tj T* " % (b"a " * 200) * 51 + b"ET\n"
        return document([text(b"F1", 12, 72, 700, b"Before the cut") + storm
                         + text(b"F1", 12, 72, 100, b"After the cut"),
                         text(b"F1", 12, 72, 700, b"Page two text")])
    if kind == "lone-rule":
        # page 1 blank; page 2 only a thin rule under no text, so it is no
        # underline and must still reach the page (as a line shape); page 3
        # the same rule dashed, which only the page picture shows
        return document([b"", b"0 g 72 400 m 540 400 l S\n", b"0 g [4 2] 0 d 72 400 m 540 400 l S\n"])
    if kind == "curve":
        # a filled curve, which no shape draws: only the page picture shows it
        return document([text(b"F1", 12, 72, 700, b"Above a curve")
                         + b"0 0 1 rg 300 300 m 400 300 400 400 300 400 c f\n"])
    if kind == "giant-page":
        # 40000 points square: too large for a canvas of its own size; a
        # triangle in its bottom right quarter (no rectangle: no shape)
        return document([text(b"F1", 12, 72, 39900, b"Top of a giant page")
                         + b"1 0 0 rg 20000 0 m 40000 0 l 40000 20000 l f\n"], size=(40000, 40000))
    if kind == "no-pages":
        return document([])
    if kind == "plain":
        return document([text(b"F1", 12, 72, 700, b"Secret plain text")])
    if kind == "bad-image":
        # 50 pages; page 25 draws an image the core cannot read (7 bits per
        # component, a palette far longer than its data) between two lines
        image = stream(b"\x00" * 16, b"/Type /XObject /Subtype /Image /Width 4 /Height 4 "
                                      b"/ColorSpace [/Indexed /DeviceRGB 999 <00>] /BitsPerComponent 7 ")
        pages = [text(b"F1", 12, 72, 700, b"Page %d text" % n) for n in range(1, 51)]
        pages[24] += b"q 100 0 0 100 72 500 cm /Im1 Do Q\n" + text(b"F1", 12, 72, 400, b"After the image")
        return document(pages, xobjects=image)
    if kind.startswith("bad-inline-image:"):
        # one page with an inline image of the given bad parameters between
        # two lines of text
        params = kind.split(":", 1)[1].encode()
        return document([text(b"F1", 12, 72, 700, b"Before the image") +
                         b"q 100 0 0 100 72 500 cm BI " + params + b" ID \x00\x00\x00\x00 EI Q\n" +
                         text(b"F1", 12, 72, 400, b"After the image")])
    if kind.startswith("lost-object:"):
        # one object the core cannot read between two lines of text: a font
        # the page does not have, an XObject it does not have, a form
        # without its bounding box, a content stream cut short
        what = kind.split(":", 1)[1]
        form = stream(text(b"F1", 12, 0, 0, b"Form text"),
                      b"/Type /XObject /Subtype /Form /Resources << /Font << /F1 3 0 R >> >> ")
        middle, xobjects = {
            "font": (text(b"F9", 12, 72, 600, b"Lost text"), b""),
            "object": (b"q 1 0 0 1 72 500 cm /Nope Do Q\n", b""),
            "form": (b"q 1 0 0 1 72 500 cm /Im1 Do Q\n", form),
        }.get(what, (b"", b""))
        content = (text(b"F1", 12, 72, 700, b"Before the object") + middle
                   + text(b"F1", 12, 72, 400, b"After the object"))
        if what == "content":
            # deflated, and cut short: the end of the page is gone
            content = (zlib.compress(content)[:-20], b"/Filter /FlateDecode ")
        return document([content], xobjects=xobjects)
    if kind == "many-links":
        # more link annotations than the PDF core takes on one page: it
        # refuses the page whole unless they are cut
        link = b"<< /Type /Annot /Subtype /Link /Rect [72 690 200 712] /A << /S /URI /URI (http://example.com/) >> >>"
        return document([text(b"F1", 12, 72, 700, b"Text among links")], annots_per_page={0: [link] * 10005})
    if kind in ("page-tree-cycle", "page-listed-often"):
        # a cycle whose /Count says 3 pages, of which the core loads one;
        # one page listed 20000 times, which the core refuses whole
        pdf = bytearray(document([text(b"F1", 12, 72, 700, b"The only page")]))
        kid = re.search(rb"/Kids \[(\d+ 0 R)\] /Count 1", pdf)
        if kind == "page-tree-cycle":
            tree = b"/Kids [%s 2 0 R] /Count 3" % kid.group(1)
        else:
            tree = b"/Kids [%s] /Count 20000" % b" ".join([kid.group(1)] * 20000)
        return bytes(pdf[:kid.start()]) + tree + bytes(pdf[kid.end():])
    if kind == "corrupt":
        return b"%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 9 0 R\nthis is not a PDF any more\n"
    raise SystemExit("unknown fixture " + kind)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit("usage: make_pdfs.py KIND OUT.pdf")
    with open(sys.argv[2], "wb") as f:
        f.write(fixture(sys.argv[1]))
