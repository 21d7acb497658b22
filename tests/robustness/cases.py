"""The hostile inputs of the robustness suite, made deterministically.

Two families:
  * hand-made documents that each aim at one guard (page and image sizes,
    infinite and huge numbers, deep nesting, long content, degenerate fonts,
    dashes and matrices);
  * seeded mutations of small sample PDFs (truncations, flipped bytes,
    damaged cross-reference data, absurd dictionary values, mangled content
    and form streams).
Every case is (name, bytes). The same seed gives the same cases.
"""

import os
import random
import re
import zlib

import pdfgen

BIG = "9" * 40          # overflows every integer type, stays a finite double
INF = "9" * 400         # the reader's number parser ends at infinity


def _text(size="12", extra=""):
    return "BT /F1 %s Tf %s 72 700 Td (Hostile page) Tj ET\n" % (size, extra)


def handmade():
    cases = []

    def add(name, data):
        cases.append(("made-" + name, data))

    # Page sizes: the canvas must stay bounded whatever the page claims.
    for name, box in [
        ("page-14400", "[0 0 14400 14400]"),
        ("page-1e6", "[0 0 1000000 1000000]"),
        ("page-big", "[0 0 %s %s]" % (BIG, BIG)),
        ("page-inf", "[0 0 %s %s]" % (INF, INF)),
        ("page-wide", "[0 0 3000000 10]"),
        ("page-empty", "[0 0 0 0]"),
        ("page-negative", "[0 0 -612 -792]"),
        ("page-inverted", "[612 792 0 0]"),
        ("page-offset", "[-%s -%s 0 0]" % (BIG, BIG)),
        ("page-short-box", "[0 0 612]"),
        ("page-box-not-numbers", "[/a (b) <<>> []]"),
    ]:
        add(name, pdfgen.page(_text() + "0 0 m 600 780 l S 10 10 200 200 re f\n", media_box=box))

    # Transformation matrices and numbers that overflow.
    for name, content in [
        ("ctm-zero", "0 0 0 0 0 0 cm " + _text() + "0 0 m 100 100 l S 0 0 50 50 re f"),
        ("ctm-big", "%s 0 0 %s 0 0 cm " % (BIG, BIG) + _text() + "0 0 m 1 1 l S 0 0 1 1 re f"),
        ("ctm-inf", "%s 0 0 %s 0 0 cm " % (INF, INF) + _text() + "0 0 m 1 1 l S 0 0 1 1 re f"),
        ("ctm-inf-minus-inf", "%s 0 0 %s 0 0 cm -%s 0 0 -%s 0 0 cm " % (INF, INF, INF, INF)
         + _text() + "0 0 m 1 1 l S 0 0 1 1 re f"),
        ("path-inf", "0 0 m %s %s l S -%s 0 m 0 %s l 5 5 l h f" % (INF, INF, INF, INF)),
        ("path-big", "0 0 m %s %s l S %s 0 %s %s re f" % (BIG, BIG, BIG, BIG, BIG)),
        ("curve-inf", "0 0 m %s 0 0 %s %s %s c S" % (INF, INF, INF, INF)),
        ("rect-huge", "-%s -%s %s %s re f -1e9 0 m" % (BIG, BIG, BIG, BIG)),
        ("clip-inf", "0 0 %s %s re W n 0 0 100 100 re f" % (INF, INF)),
        ("clip-empty", "0 0 0 0 re W n 0 0 612 792 re f " + _text()),
        ("line-width-huge", "%s w 0 0 m 612 792 l S" % BIG),
        ("line-width-inf", "%s w 0 0 m 612 792 l S" % INF),
        ("line-width-negative", "-%s w 0 0 m 612 792 l S -%s w 0 0 m 9 9 l S" % (BIG, INF)),
        ("dash-zero", "[0 0] 0 d 5 w 0 0 m 612 792 l S"),
        ("dash-tiny", "[0.000001] 0 d 50 w 0 0 m 612 792 l S"),
        ("dash-negative", "[-3 -4] 0 d 0 0 m 612 792 l S"),
        ("dash-long", "[%s] 0 d 0 0 m 612 792 l S" % " ".join(["1"] * 20000)),
        ("flatness", "%s i 0 0 m 100 0 100 100 0 100 c S" % INF),
        ("colour-inf", "%s %s %s rg %s g 0 0 100 100 re f" % (INF, INF, INF, BIG)),
        ("colour-missing", "rg 1 k 0 0 100 100 re f sc scn"),
    ]:
        add(name, pdfgen.page(content))

    # Text state: sizes, scales and spacing out of range.
    for name, content in [
        ("font-size-zero", _text("0")),
        ("font-size-negative", _text("-12")),
        ("font-size-big", _text(BIG)),
        ("font-size-inf", _text(INF)),
        ("font-scale-zero", _text(extra="0 Tz")),
        ("font-scale-big", _text(extra="%s Tz" % BIG)),
        ("char-space-big", _text(extra="%s Tc %s Tw" % (BIG, BIG))),
        ("rise-inf", _text(extra="%s Ts %s TL" % (INF, INF))),
        ("text-matrix-zero", "BT /F1 12 Tf 0 0 0 0 0 0 Tm (zero) Tj ET"),
        ("text-matrix-inf", "BT /F1 12 Tf %s 0 0 %s 0 0 Tm (inf) Tj ET" % (INF, INF)),
        ("text-far", "BT /F1 12 Tf 1 0 0 1 %s -%s Tm (far) Tj ET BT /F1 %s Tf 72 700 Td (big) Tj ET"
         % ("5" + "0" * 38, "5" + "0" * 38, "5" + "0" * 36)),
        ("text-no-font", "BT 72 700 Td (no font) Tj ET"),
        ("text-unknown-font", "BT /F9 12 Tf 72 700 Td (missing) Tj ET"),
        ("text-kerning-huge", "BT /F1 12 Tf 72 700 Td [(a) %s (b) -%s (c)] TJ ET" % (BIG, BIG)),
        ("text-long-string", "BT /F1 1 Tf 0 700 Td (%s) Tj ET" % ("W" * 200000)),
        ("text-many-words", "BT /F1 4 Tf " + "".join("%d %d Td (w) Tj " % (i % 7, -(i % 5))
                                                    for i in range(30000)) + "ET"),
        ("text-outside-bt", "/F1 12 Tf (outside) Tj ' \" T*"),
        ("text-render-modes", "".join("BT /F1 12 Tf %d Tr 72 %d Td (mode) Tj ET " % (m, 700 - 20 * m)
                                      for m in range(-1, 9))),
    ]:
        add(name, pdfgen.page(content))

    # Nesting and length.
    add("save-deep", pdfgen.page("q " * 200000 + _text() + "Q " * 200000))
    add("restore-unbalanced", pdfgen.page("Q " * 5000 + _text()))
    add("array-deep", pdfgen.page("[" * 100000 + "]" * 100000 + " " + _text()))
    add("dict-deep", pdfgen.page("<<" * 50000 + ">>" * 50000 + " " + _text()))
    add("bt-deep", pdfgen.page("BT " * 50000 + "/F1 12 Tf (deep) Tj " + "ET " * 50000))
    add("form-self", pdfgen.with_form("/Fm1 Do " + _text(), "0 0 10 10 re f /Fm1 Do", self_reference=True))
    add("ops-many", pdfgen.page("0 0 m 612 792 l S\n" * 300000))
    add("fills-many", pdfgen.page("".join("%d %d 40 40 re f\n" % (i % 600, (i * 7) % 780)
                                          for i in range(100000))))
    add("path-points-many", pdfgen.page("0 0 m " + " ".join("%d %d l" % (i % 612, (i * 13) % 792)
                                                            for i in range(200000)) + " h f"))

    # Pages whose drawing work has no natural end: each stops at the page's
    # work budget, keeps what was drawn and the conversion goes on.
    def fan_out(count):
        return "".join("q 0.9 0 0 0.9 %d %d cm /Fm1 Do Q " % (i * 7, i * 5) for i in range(count))
    leaf = "0 0 m 300 300 l S 10 10 20 20 re f"
    add("forms-fan-out", pdfgen.form_chain(_text() + "/Fm1 Do", [fan_out(10)] * 5 + [leaf]))
    add("forms-fan-out-deep", pdfgen.form_chain(_text() + "/Fm1 Do", ["/Fm1 Do /Fm1 Do /Fm1 Do"] * 24 + [leaf]))
    rng = random.Random("text-storm")
    add("text-storm", pdfgen.page("".join(
        "BT /F1 %.3f Tf %.2f Tc %.2f Tz %.3f %.3f %.3f %.3f %d %d Tm (%s) Tj ET\n"
        % (rng.choice([0.01, 0.5, 3, 7.3, 11, 40]), rng.uniform(-2, 2), rng.choice([50, 100, 500]),
           rng.uniform(-2, 2), rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-2, 2),
           rng.randrange(612), rng.randrange(792), "ab cd"[:rng.randrange(1, 6)])
        for _ in range(30000))))
    rng = random.Random("rule-storm")
    add("rule-storm", pdfgen.page(_text() * 50 + "".join(
        ("%d %d %.2f %.2f re f\n" if rng.random() < 0.5 else "%d %d m %.2f %.2f l S\n")
        % (rng.randrange(612), rng.randrange(792), rng.uniform(1, 300), rng.uniform(0.01, 2))
        for _ in range(20000))))
    add("image-storm", pdfgen.with_image("".join(
        "q %s 0 0 %s 306 396 cm 0.6 0.8 -0.8 0.6 0 0 cm /Im1 Do Q " % (s, s)
        for s in [1, 100, 14400, 0.001, 1e6] * 100),
        "/Type /XObject /Subtype /Image /Width 2000 /Height 2000 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
        b"\x30\x60\x90\x10" * (2000 * 2000), compress=True))

    # Images with masks, soft masks and odd sample sizes, drawn at such
    # matrices: each is cut down to what the page can show.
    def masked_images(pdf):
        image = "/Type /XObject /Subtype /Image "
        smask = pdf.stream(image + "/Width 64 /Height 48 /ColorSpace /DeviceGray /BitsPerComponent 8",
                           bytes(range(256)) * 12, compress=True)
        stencil = pdf.stream(image + "/Width 33 /Height 17 /ImageMask true", b"\x5a" * (5 * 17))
        return {
            "soft": "%d 0 R" % pdf.stream(image + "/Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 4 "
                                          "/SMask %d 0 R" % smask, b"\x9c\x3f\x07" * 64),
            "hard": "%d 0 R" % pdf.stream(image + "/Width 20 /Height 10 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                                          "/Mask %d 0 R" % stencil, b"\x20\x80\xe0" * 200),
            "deep": "%d 0 R" % pdf.stream(image + "/Width 3 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 16",
                                          bytes(range(36))),
            "grey": "%d 0 R" % pdf.stream(image + "/Width 7 /Height 5 /ColorSpace /DeviceGray /BitsPerComponent 2 "
                                          "/Decode [1 0]", b"\x1b\xe4" * 5),
        }
    draws = "".join("q %s 306 396 cm /%s Do Q " % (m, im)
                    for m in ["1000000 0 0 1000000", "8640 11520 -11520 8640", "-100000 0 0 100000", "90000 1 -30000 20000",
                              "0 -300000 300000 0"] * 5
                    for im in ["Soft", "Hard", "Deep", "Grey"])
    add("image-storm-masks", pdfgen.document([("[0 0 612 792]", draws.encode("latin-1"),
                                               "<< /XObject << /Soft {soft} /Hard {hard} /Deep {deep} "
                                               "/Grey {grey} >> >>")], masked_images))

    # Character maps naming codes far beyond their fonts, shared by 30 simple
    # fonts of one page, and a composite font's: the core sizes each font's
    # map by the largest code.
    pdf = pdfgen.Pdf()
    cmap = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Wide def /CMapType 2 def "
            "1 begincodespacerange <%s> <%s> endcodespacerange 2 beginbfchar <41> <0041> <FFFFF0> <00420043> "
            "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end")
    simple = pdf.stream("", cmap % ("00", "FF"), compress=True)
    fonts = [pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode %d 0 R >>" % simple)
             for _ in range(30)]
    fonts.append(pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /DescendantFonts "
                         "[<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) "
                         "/Ordering (Identity) /Supplement 0 >> >>] /ToUnicode %d 0 R >>"
                         % pdf.stream("", cmap % ("0000", "FFFF"), compress=True)))
    c = pdf.stream("", "".join("BT /F%d 11 Tf 72 %d Td (A wide map) Tj ET\n" % (i, 760 - 20 * i)
                               for i in range(len(fonts))))
    pages = pdf.reserve()
    kid = pdf.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << /Font << %s >> >> "
                  "/Contents %d 0 R >>" % (pages, " ".join("/F%d %d 0 R" % (i, f) for i, f in enumerate(fonts)), c))
    pdf.set(pages, "<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % kid)
    add("unicode-map-wide", pdf.build(pdf.add("<< /Type /Catalog /Pages %d 0 R >>" % pages)))

    # A content stream that inflates to a lot of nothing, then one real page.
    pdf = pdfgen.Pdf()
    font = pdf.add(pdfgen.HELVETICA)
    c = pdf.stream("", b" " * (64 << 20) + _text().encode(), compress=True)
    pages = pdf.reserve()
    kid = pdf.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 %d 0 R >> >> "
                  "/Contents %d 0 R >>" % (pages, font, c))
    pdf.set(pages, "<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % kid)
    add("content-inflates", pdf.build(pdf.add("<< /Type /Catalog /Pages %d 0 R >>" % pages)))

    # Images with absurd sizes and parameters.
    def image(name, dict_entries, data, draw="200 0 0 200 100 100 cm /Im1 Do", compress=False):
        add(name, pdfgen.with_image(draw + " " + _text(), "/Type /XObject /Subtype /Image " + dict_entries,
                                    data, compress=compress))

    rgb = "/ColorSpace /DeviceRGB /BitsPerComponent 8"
    image("image-huge-short-data", "/Width 30000 /Height 30000 " + rgb, b"\x80" * 300)
    image("image-huge-inflated", "/Width 20000 /Height 20000 " + rgb, b"\x40" * (20000 * 20000 * 3 // 64),
          compress=True)
    image("image-width-max", "/Width 2147483647 /Height 1 " + rgb, b"\x00" * 30)
    image("image-height-max", "/Width 1 /Height 2147483647 " + rgb, b"\x00" * 30)
    image("image-dims-big", "/Width %s /Height %s %s" % (BIG, BIG, rgb), b"\x00" * 30)
    image("image-zero", "/Width 0 /Height 0 " + rgb, b"")
    image("image-negative", "/Width -5 /Height -5 " + rgb, b"\x00" * 30)
    image("image-bpc-odd", "/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 3", b"\x00" * 30)
    image("image-bpc-16", "/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 16", b"\x10" * 96)
    image("image-no-colour-space", "/Width 4 /Height 4 /BitsPerComponent 8", b"\x10" * 48)
    image("image-indexed-hival", "/Width 4 /Height 4 /BitsPerComponent 8 "
          "/ColorSpace [/Indexed /DeviceRGB 100000 <00ff00>]", b"\xff" * 16)
    image("image-decode-bad", "/Width 2 /Height 2 %s /Decode [1 0 %s -%s]" % (rgb, INF, INF), b"\x10" * 12)
    image("image-dct-junk", "/Width 64 /Height 64 %s /Filter /DCTDecode" % rgb, b"\xff\xd8\xff\xe0junk" * 10)
    # A whole baseline JPEG whose scan data is all one bits, which no code
    # of its one-code tables matches: the JPEG library warns on its own.
    one_code = b"\x01" + b"\x00" * 15 + b"\x00"
    bad_huffman = (b"\xff\xd8" + b"\xff\xdb\x00\x43\x00" + b"\x01" * 64
                   + b"\xff\xc0\x00\x0b\x08\x00\x08\x00\x08\x01\x01\x11\x00"
                   + b"\xff\xc4\x00\x14\x00" + one_code + b"\xff\xc4\x00\x14\x10" + one_code
                   + b"\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00" + b"\xff\x00" * 32 + b"\xff\xd9")
    image("image-dct-bad-huffman", "/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 8 "
          "/Filter /DCTDecode", bad_huffman)
    image("image-dct-huge-header", "/Width 60000 /Height 60000 %s /Filter /DCTDecode" % rgb,
          b"\xff\xd8\xff\xc0\x00\x11\x08\xea\x60\xea\x60\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00\xff\xd9")
    image("image-scaled-up", "/Width 2 /Height 2 " + rgb, b"\x10" * 12, draw="%s 0 0 %s 0 0 cm /Im1 Do" % (BIG, BIG))
    image("image-scaled-inf", "/Width 2 /Height 2 " + rgb, b"\x10" * 12, draw="%s 0 0 %s 0 0 cm /Im1 Do" % (INF, INF))
    image("image-sheared", "/Width 50 /Height 50 " + rgb, b"\x70" * 7500,
          draw="0 300 -300 0.0001 300 100 cm /Im1 Do")
    image("image-singular", "/Width 50 /Height 50 " + rgb, b"\x70" * 7500, draw="0 0 0 0 10 10 cm /Im1 Do")
    image("mask-huge", "/Width 40000 /Height 40000 /ImageMask true", b"\x55" * 100)
    image("mask-huge-inflated", "/Width 30000 /Height 30000 /ImageMask true", b"\x55" * (30000 * 30000 // 8 // 16),
          compress=True)
    image("mask-dct", "/Width 8 /Height 8 /ImageMask true /Filter /DCTDecode", b"\xff\xd8\xff\xd9")
    image("mask-bad-bpc", "/Width 8 /Height 8 /ImageMask true /BitsPerComponent 8", b"\x55" * 64)
    add("inline-huge", pdfgen.page("q 300 0 0 300 0 0 cm BI /W 50000 /H 50000 /BPC 8 /CS /RGB ID " + "\x80" * 64
                                   + " EI Q " + _text()))
    add("inline-mask-huge", pdfgen.page("q 300 0 0 300 0 0 cm BI /W 60000 /H 60000 /IM true ID " + "\x55" * 64
                                        + " EI Q " + _text()))
    add("inline-no-end", pdfgen.page("q 10 0 0 10 0 0 cm BI /W 4 /H 4 /BPC 8 /CS /G ID " + "\x80" * 4000))

    # Fonts with degenerate metrics and a broken page tree.
    def font_case(name, font_dict, content=None):
        pdf = pdfgen.Pdf()
        font = pdf.add(font_dict)
        c = pdf.stream("", (content or _text()).encode())
        pages = pdf.reserve()
        kid = pdf.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 %d 0 R >> >> "
                      "/Contents %d 0 R >>" % (pages, font, c))
        pdf.set(pages, "<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % kid)
        add(name, pdf.build(pdf.add("<< /Type /Catalog /Pages %d 0 R >>" % pages)))

    font_case("font-widths-huge", "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar -100 "
              "/LastChar 2000000000 /Widths [%s] >>" % " ".join([BIG] * 300))
    font_case("font-descriptor-absurd", "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman "
              "/FontDescriptor << /Type /FontDescriptor /FontName /Times-Roman /Flags -1 /Ascent %s "
              "/Descent -%s /FontBBox [0 0 0 0] /ItalicAngle %s >> >>" % (INF, INF, INF))
    font_case("font-type3-zero-matrix", "<< /Type /Font /Subtype /Type3 /FontMatrix [0 0 0 0 0 0] "
              "/FontBBox [0 0 0 0] /CharProcs << >> /Encoding << /Differences [0 /a] >> /FirstChar 0 "
              "/LastChar 255 /Widths [%s] >>" % " ".join(["1000"] * 256))
    font_case("font-type0-empty", "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H "
              "/DescendantFonts [] >>", "BT /F1 12 Tf 72 700 Td <0001000200030004> Tj ET")
    font_case("font-embedded-junk", "<< /Type /Font /Subtype /TrueType /BaseFont /Junk "
              "/FontDescriptor << /Type /FontDescriptor /FontName /Junk /Flags 32 "
              "/FontFile2 << /Length 8 >> >> >>")

    pdf = pdfgen.Pdf()
    pages = pdf.reserve()
    pdf.set(pages, "<< /Type /Pages /Kids [%d 0 R] /Count 100000 >>" % pages)
    add("pages-loop", pdf.build(pdf.add("<< /Type /Catalog /Pages %d 0 R >>" % pages)))

    # A page-tree kid that is a number, not a reference: the page is missing.
    pdf = pdfgen.Pdf()
    pages = pdf.reserve()
    pdf.set(pages, "<< /Type /Pages /Kids [7] /Count 1 /MediaBox [0 0 612 792] >>")
    add("pages-kid-integer", pdf.build(pdf.add("<< /Type /Catalog /Pages %d 0 R >>" % pages)))

    pdf = pdfgen.Pdf()
    pages = pdf.reserve()
    c = pdf.stream("", _text().encode())
    kid = pdf.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                  "/Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 %s %s] /A << /S /URI /URI (file:///etc/passwd) >> >> "
                  "<< /Type /Annot /Subtype /Link /Rect [%s 0 -%s 5] /Dest [99999 /XYZ 0 0 0] >>] >>"
                  % (pages, c, INF, INF, BIG, BIG))
    pdf.set(pages, "<< /Type /Pages /Kids [%d 0 R %d 0 R] /Count 7 >>" % (kid, kid))
    add("pages-count-lies-links", pdf.build(pdf.add("<< /Type /Catalog /Pages %d 0 R >>" % pages)))
    cases += bounded_by_us()
    return cases


def _one_page(pdf, content, resources, extra_page=""):
    """Adds a page tree of one page to pdf and returns the whole file."""
    c = pdf.stream("", content)
    pages = pdf.reserve()
    kid = pdf.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources %s /Contents %d 0 R %s>>"
                  % (pages, resources, c, extra_page))
    pdf.set(pages, "<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % kid)
    return pdf.build(pdf.add("<< /Type /Catalog /Pages %d 0 R >>" % pages))


# What these cases leave out, as the page's one warning line (pdf2swf's only
# without -q): case -> {converter: text the line must hold}.
LEFT_OUT = {}


# Cases whose page tree the core cannot read whole: a converter must not
# pass them in silence (exit 0 with nothing said): case -> converters.
REPORTED = {}


def bounded_by_us():
    """Work that the PDF core would do without end unless the converters
    refuse it first: tiling patterns, huge masks, character maps, page trees
    and annotation arrays the core rejects, storms of thin strokes."""
    cases = []

    def add(name, data, left_out=None, pdf2swf=None):
        """left_out: what both converters' warning names; pdf2swf: what
        pdf2swf's names instead. "" expects nothing."""
        cases.append(("made-" + name, data))
        if left_out is not None:
            LEFT_OUT["made-" + name] = {"wordmill": left_out, "pdf2swf": left_out if pdf2swf is None else pdf2swf}

    text = _text().encode()
    axial = ("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /Function << /FunctionType 2 "
             "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>")

    # A tiling pattern of cells half a point apart, each drawing a form with
    # a shading: millions of cells over the page.
    pdf = pdfgen.Pdf()
    font = pdf.add(pdfgen.HELVETICA)
    form = pdf.stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Shading << /Sh1 %s >> >>"
                      % axial, "/Sh1 sh")
    pattern = pdf.stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 0.5 /YStep 0.5 "
                         "/Resources << /XObject << /Fm1 %d 0 R >> >>" % form, "/Fm1 Do")
    add("tiling-dense", _one_page(pdf, text + b"/Pattern cs /P1 scn 0 0 612 792 re f",
                                  "<< /Font << /F1 %d 0 R >> /Pattern << /P1 %d 0 R >> >>" % (font, pattern)),
        "a tiling pattern of 1998225 cells")

    # Patterns six deep, each cell filled with the next pattern: few cells
    # per fill, but their product is vast; also with cells a million points
    # wide, whose fills reach far past the page.
    for name, step in [("tiling-nested", "20"), ("tiling-nested-wide", "1e6")]:
        pdf = pdfgen.Pdf()
        font = pdf.add(pdfgen.HELVETICA)
        tiling = "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 %s %s] /XStep %s /YStep %s " % ((step,) * 4)
        inner = pdf.stream(tiling + "/Resources << >>", "0 0 1 rg 2 2 16 16 re f")
        for _ in range(6):
            inner = pdf.stream(tiling + "/Resources << /Pattern << /P1 %d 0 R >> >>" % inner,
                               "/Pattern cs /P1 scn 0 0 %s %s re f 1 0 0 rg 0 0 5 5 re f" % (step, step))
        add(name, _one_page(pdf, text + b"/Pattern cs /P1 scn 0 0 612 792 re f",
                            "<< /Font << /F1 %d 0 R >> /Pattern << /P1 %d 0 R >> >>" % (font, inner)),
            "tiling pattern", pdf2swf="")  # the rasteriser repeats one tile per level

    # A mesh of 20000 page-wide patches of random colours: one operator
    # that paints for longer than the page's time.
    rng = random.Random("mesh-storm")
    patches = bytearray()
    for _ in range(20000):
        patches.append(0)
        for _ in range(12):
            patches += rng.randrange(65536).to_bytes(2, "big") + rng.randrange(65536).to_bytes(2, "big")
        patches += bytes(rng.randrange(256) for _ in range(12))
    pdf = pdfgen.Pdf()
    font = pdf.add(pdfgen.HELVETICA)
    mesh = pdf.stream("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
                      "/BitsPerFlag 8 /Decode [0 612 0 792 0 1 0 1 0 1]", bytes(patches), compress=True)
    add("mesh-storm", _one_page(pdf, text + b"/Sh1 sh",
                                "<< /Font << /F1 %d 0 R >> /Shading << /Sh1 %d 0 R >> >>" % (font, mesh)))

    # Image masks of absurd sizes: one absurdly wide, and a JBIG2 page that
    # claims 50000 x 50000 pixels, drawn 50 times.
    def mask_page(name, mask_dict, data, draws, left_out=None):
        add(name, pdfgen.with_image("".join("q 300 0 0 %d 100 %d cm /Im1 Do Q " % (20 + i, 100 + i)
                                            for i in range(draws)) + _text(),
                                    "/Type /XObject /Subtype /Image /ImageMask true " + mask_dict, data), left_out)
    mask_page("mask-width-huge", "/Width 99999999 /Height 1", b"\x55" * 64, 1)
    page_info = (b"\x00\x00\x00\x00" + b"\x30" + b"\x00" + b"\x01" + b"\x00\x00\x00\x13"
                 + b"\x00\x00\xc3\x50" * 2 + b"\x00\x00\x00\x00" * 2 + b"\x00" + b"\x00\x00")
    end_of_page = b"\x00\x00\x00\x01" + b"\x31" + b"\x00" + b"\x01" + b"\x00\x00\x00\x00"
    mask_page("jbig2-huge", "/Width 50000 /Height 50000 /Filter /JBIG2Decode", page_info + end_of_page, 50,
              "an image of 50000 x 50000 samples and 49 more items")

    # Composite fonts whose embedded encoding maps every 4-byte code, and two
    # whose maps each name the other as their base.
    def type0_page(name, maps, content, left_out=None):
        pdf = pdfgen.Pdf()
        nums = [pdf.reserve() for _ in maps]
        for num, (use, body) in zip(nums, maps):
            data = body.encode()
            use_entry = "/UseCMap %d 0 R " % nums[use] if use is not None else ""
            pdf.set(num, ("<< /Type /CMap /CMapName /Hostile /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                          "/Supplement 0 >> %s/Length %d >>\nstream\n" % (use_entry, len(data))).encode() + data
                    + b"\nendstream")
        font = pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding %d 0 R /DescendantFonts "
                       "[<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Helvetica /CIDSystemInfo << /Registry "
                       "(Adobe) /Ordering (Identity) /Supplement 0 >> >>] >>" % nums[0])
        helv = pdf.add(pdfgen.HELVETICA)
        add(name, _one_page(pdf, content.encode() + b" " + text,
                            "<< /Font << /F1 %d 0 R /F2 %d 0 R >> >>" % (helv, font)), left_out)
    cmap = ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Hostile def "
            "1 begincodespacerange <%s> <%s> endcodespacerange %s endcmap CMapName currentdict /CMap "
            "defineresource pop end end")
    type0_page("cmap-full-range", [(None, cmap % ("00000000", "FFFFFFFF",
                                                  "1 begincidrange <00000000> <FFFFFFFF> 0 endcidrange"))],
               "BT /F2 12 Tf 72 600 Td <0000004100000042> Tj ET")
    type0_page("cmap-use-cycle", [(1, cmap % ("0000", "FFFF", "1 begincidrange <0000> <00FF> 0 endcidrange")),
                                  (0, cmap % ("0000", "FFFF", "1 begincidrange <0100> <01FF> 0 endcidrange"))],
               "BT /F2 12 Tf 72 600 Td <00410042> Tj ET", "1 font encodings that loop")

    # Pages of thin strokes with odd widths and dashes, one huge
    # self-crossing path, and odd text under a covering fill.
    rng = random.Random("thin-storm")
    add("thin-strokes", pdfgen.page(_text() + "".join(
        "%.3f w [%.3f %.3f] %.2f d %d %d m %d %d l S %d %d %.1f %.1f re S\n"
        % (rng.uniform(0.001, 0.4), rng.uniform(0.001, 0.05), rng.uniform(0.001, 0.05), rng.uniform(0, 3),
           rng.randrange(612), rng.randrange(792), rng.randrange(612), rng.randrange(792),
           rng.randrange(612), rng.randrange(792), rng.uniform(1, 600), rng.uniform(1, 700))
        for _ in range(2000))))
    rng = random.Random("self-crossing")
    add("path-self-crossing", pdfgen.page(_text() + "0.3 w 0 0 m " + " ".join(
        "%d %d l" % (rng.randrange(612), rng.randrange(792)) for _ in range(60000)) + " h B"),
        "", pdf2swf="a path whose edges cross")
    rng = random.Random("covered-text")
    add("text-under-fill", pdfgen.page("".join(
        "BT /F1 %.3f Tf %.2f Tc %.3f %.3f %.3f %.3f %d %d Tm (%s) Tj ET\n"
        % (rng.choice([0.01, 3, 40, 300]), rng.uniform(-2, 2), rng.uniform(-3, 3), rng.uniform(-3, 3),
           rng.uniform(-3, 3), rng.uniform(-3, 3), rng.randrange(612), rng.randrange(792), "Covered text " * 8)
        for _ in range(50)) + "0.9 g 0 0 612 792 re f " + _text()))

    # A page of text with more link annotations than the core takes: its
    # text stays, the links are left out.
    pdf = pdfgen.Pdf()
    font = pdf.add(pdfgen.HELVETICA)
    annots = pdf.add("[%s]" % " ".join("<< /Type /Annot /Subtype /Link /Rect [%d %d %d %d] /Border [0 0 0] "
                                       "/A << /S /URI /URI (http://example.com/%d) >> >>"
                                       % (i % 600, i % 780, i % 600 + 8, i % 780 + 8, i) for i in range(12000)))
    add("annots-too-many", _one_page(pdf, text, "<< /Font << /F1 %d 0 R >> >>" % font, "/Annots %d 0 R " % annots),
        "2000 of its links")

    # Page trees the core refuses: one page listed 20,000 times, and a cycle
    # whose /Count says five pages.
    pdf = pdfgen.Pdf()
    font = pdf.add(pdfgen.HELVETICA)
    c = pdf.stream("", text)
    pages = pdf.reserve()
    kid = pdf.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 %d 0 R >> >> "
                  "/Contents %d 0 R >>" % (pages, font, c))
    pdf.set(pages, "<< /Type /Pages /Kids [%s] /Count 20000 >>" % " ".join(["%d 0 R" % kid] * 20000))
    add("pages-kid-repeated", pdf.build(pdf.add("<< /Type /Catalog /Pages %d 0 R >>" % pages)))
    REPORTED["made-pages-kid-repeated"] = ("wordmill", "pdf2swf")
    pdf = pdfgen.Pdf()
    font = pdf.add(pdfgen.HELVETICA)
    c = pdf.stream("", text)
    pages, inner = pdf.reserve(), pdf.reserve()
    kid = pdf.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 %d 0 R >> >> "
                  "/Contents %d 0 R >>" % (inner, font, c))
    pdf.set(inner, "<< /Type /Pages /Parent %d 0 R /Kids [%d 0 R %d 0 R] /Count 5 >>" % (pages, kid, pages))
    pdf.set(pages, "<< /Type /Pages /Kids [%d 0 R] /Count 5 >>" % inner)
    add("pages-cycle-count-lies", pdf.build(pdf.add("<< /Type /Catalog /Pages %d 0 R >>" % pages)))
    REPORTED["made-pages-cycle-count-lies"] = ("wordmill",)  # pdf2swf's core reads the page five times
    return cases


def _numbers_after(data, key, value):
    return re.sub(rb"(/" + key + rb"\s*)(-?\d+(\.\d+)?)", lambda m: m.group(1) + value, data)


def _inflate_content(data, rng, mutate):
    """Inflates every Flate stream it can, mutates the content and writes it
    back unfiltered; offsets move, so the reader must rebuild its xref."""
    out = bytearray()
    pos = 0
    for m in re.finditer(rb"/Filter\s*/FlateDecode[^>]*>>\s*stream\r?\n", data):
        start = m.end()
        end = data.find(b"endstream", start)
        if end < 0:
            break
        try:
            plain = zlib.decompressobj().decompress(data[start:end])
        except zlib.error:
            continue
        if not plain or plain[:1] in b"\x00\x01" or b"\x00" in plain[:200]:
            continue  # fonts, images: leave them
        new = mutate(plain, rng)
        dict_start = data.rfind(b"<<", pos, m.start())
        if dict_start < 0:
            continue
        head = data[dict_start:m.end()].replace(b"/Filter", b"/Unused", 1)
        head = re.sub(rb"/Length\s+\d+(\s+\d+\s+R)?", b"/Length %d" % len(new), head)
        head = data[pos:dict_start] + head
        out += head + new + b"\n"
        pos = end
    out += data[pos:]
    return bytes(out)


def _poison_numbers(plain, rng):
    values = [INF.encode(), BIG.encode(), b"0", b"-" + BIG.encode(), b"0.0000000001"]
    def swap(m):
        return rng.choice(values) if rng.random() < 0.08 else m.group(0)
    return re.sub(rb"-?\d+(\.\d+)?", swap, plain)


def _edit_tokens(plain, rng):
    """A few token edits inside a content or form stream: a token dropped,
    doubled or swapped with another, or a run of tokens repeated many times
    (the page then draws the same text and paths over and over)."""
    tokens = plain.split()
    if not tokens:
        return plain
    for _ in range(rng.randint(1, 6)):
        i = rng.randrange(len(tokens))
        kind = rng.choice(["drop", "double", "swap", "repeat"])
        if kind == "drop":
            del tokens[i]
        elif kind == "double":
            tokens.insert(i, tokens[i])
        elif kind == "swap":
            j = rng.randrange(len(tokens))
            tokens[i], tokens[j] = tokens[j], tokens[i]
        else:
            run = tokens[i:i + rng.randint(1, 200)]
            times = min(rng.choice([10, 100, 1000]), (1 << 21) // (sum(len(t) + 1 for t in run) + 1) + 1)
            tokens[i:i] = run * times
        if not tokens:
            return plain
    return b" ".join(tokens)


def _big_numbers(plain, rng):
    """One to four numbers made huge, the digits of hex strings among them
    (character codes of text and of character maps)."""
    found = list(re.finditer(rb"(?<![\w.])-?\d+(\.\d+)?(?![\w.])", plain))
    if not found:
        return plain
    out = bytearray(plain)
    for i in sorted(rng.sample(range(len(found)), min(len(found), rng.randint(1, 4))), reverse=True):
        m = found[i]
        out[m.start():m.end()] = rng.choice([b"99999", b"9999999", b"123456789", b"-99999", b"65535"])
    return bytes(out)


def _nest_content(plain, rng):
    depth = rng.choice([1000, 20000])
    return b"q " * depth + plain + b" Q" * depth


def mutations(files, per_file, seed):
    """per_file mutations of every file, chosen by seed."""
    cases = []
    for path in files:
        data = open(path, "rb").read()
        base = os.path.splitext(os.path.basename(path))[0]
        rng = random.Random("%s:%s" % (seed, base))
        n = len(data)
        makers = [
            ("truncate", lambda r: data[:max(1, int(n * r.choice([0.02, 0.1, 0.3, 0.5, 0.7, 0.9, 0.98])))]),
            ("truncate-tail", lambda r: data[:n - r.randint(1, 64)]),
            ("flip1", lambda r: _flip(data, r, 1)),
            ("flip16", lambda r: _flip(data, r, 16)),
            ("flip256", lambda r: _flip(data, r, 256)),
            ("startxref", lambda r: re.sub(rb"startxref\s*\d+", b"startxref\n" + str(r.randint(0, n * 2)).encode(),
                                           data)),
            ("xref-gone", lambda r: data.replace(b"xref", b"xfer").replace(b"/XRef", b"/XFer")),
            ("xref-offsets", lambda r: re.sub(rb"\d{10} \d{5} n", lambda m: b"%010d 00000 n" % r.randint(0, n),
                                              data)),
            ("trailer-gone", lambda r: data.replace(b"trailer", b"trialer").replace(b"/Root", b"/Rout")),
            ("mediabox", lambda r: re.sub(rb"/MediaBox\s*\[[^\]]*\]",
                                          b"/MediaBox [0 0 " + r.choice([b"14400 14400", BIG.encode() + b" 9",
                                                                         b"-1 -1", b"1e9 1e9"]) + b"]", data)),
            ("image-size", lambda r: _numbers_after(_numbers_after(data, b"Width", r.choice([b"2147483647", b"99999",
                                                                                           b"0", b"-1"])),
                                                    b"Height", r.choice([b"2147483647", b"99999", b"0"]))),
            ("length", lambda r: _numbers_after(data, b"Length", r.choice([b"0", b"2147483647", b"-1", b"7"]))),
            ("count", lambda r: _numbers_after(data, b"Count", r.choice([b"0", b"2147483647", b"-1"]))),
            ("bpc", lambda r: _numbers_after(data, b"BitsPerComponent", r.choice([b"0", b"3", b"32", b"255"]))),
            ("font-size", lambda r: _inflate_content(data, r, lambda p, rr: re.sub(
                rb"(-?\d+(\.\d+)?)(\s+Tf)", lambda m: rr.choice([b"0", b"-1", BIG.encode(), INF.encode()]) + m.group(3), p))),
            ("content-numbers", lambda r: _inflate_content(data, r, _poison_numbers)),
            ("content-nesting", lambda r: _inflate_content(data, r, _nest_content)),
            ("splice", lambda r: _splice(data, r)),
            ("content-tokens", lambda r: _inflate_content(data, r, _edit_tokens)),
            ("content-big-numbers", lambda r: _inflate_content(data, r, _big_numbers)),
        ]
        picks = [makers[i % len(makers)] for i in range(per_file)]
        for i, (kind, make) in enumerate(picks):
            cases.append(("mut-%s-%s-%d" % (base, kind, i), make(rng)))
    return cases


def _flip(data, rng, count):
    b = bytearray(data)
    for _ in range(count):
        i = rng.randrange(len(b))
        b[i] ^= 1 << rng.randrange(8)
    return bytes(b)


def _splice(data, rng):
    a, b = sorted(rng.randrange(len(data)) for _ in range(2))
    c = rng.randrange(len(data))
    return data[:c] + data[a:b] + data[c:]


def sample_files(corpus_dir):
    """(name, path) of every sample PDF, in a stable order."""
    found = []
    subs = sorted(d for d in os.listdir(corpus_dir) if os.path.isdir(os.path.join(corpus_dir, d)))
    for sub in subs:
        folder = os.path.join(corpus_dir, sub)
        for name in sorted(os.listdir(folder)):
            if name.endswith(".pdf"):
                found.append((name, os.path.join(folder, name)))
    return found


def all_cases(corpus_dir, per_file=20, seed=2026, max_size=60000):
    """The hand-made cases and the mutations of the smaller samples (the
    encrypted one left out: its content is out of reach without the key)."""
    files = [p for n, p in sample_files(corpus_dir)
             if "password" not in n and os.path.getsize(p) <= max_size]
    return handmade() + mutations(files, per_file, seed)
