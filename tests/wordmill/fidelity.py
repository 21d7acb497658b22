#!/usr/bin/python3
"""Opens wordmill's RTF in a real word processor and measures what a user sees.

Every PDF is converted with wordmill; LibreOffice headless opens each RTF and
prints it to PDF. Source page N is
compared with page N of LibreOffice's PDF, never with the page that happens
to share most words: text that lands on another page is a fault, and words
on result pages beyond the source's page count are simply not found.

What is measured, per document and overall:

  pages    the page count of the result equals the source's (overall: how
           many documents do).
  found    share of the source words that stand on the same page number of
           the result. Words come from `pdftotext -bbox-layout` (source read
           in its crop box, where wordmill lays the page out), NFKC
           normalised, without combining marks and control codes (the
           codes of glyphs no character map names); a source word is
           matched to an unused result word of the same text on that page,
           nearest pairs first.
  in 6pt   share of the source words whose match has its left edge and its
           vertical centre each within 6 pt of the source word's.
  lines    share of the source's lines (pdftotext's lines, with one word or
           more) whose last word is matched on the same page to a result
           word that is itself the last word of a line of pdftotext's
           reading of the result: the line breaks after the same word.
  doubled  runs of two or more blanks (space or no-break space) between two
           non-blank characters in the RTF's text as a reader reads it
           (parsed here: LibreOffice's plain text export leaves out the
           frames that hold wordmill's text), so what a user would have
           to delete.
  ssim     mean SSIM of the pages rendered in grey at 72 dpi by pdftoppm
           (source with -cropbox), 8x8 windows with stride 1; a result page
           of another size is cut or padded with white to the source's
           size; a missing result page scores 0.
  ssim150  the same at 150 dpi, where thin rules, small type and the
           detail of pictures show (what a reader sees zoomed in).
  style    share of the found words (page N against page N) whose type
           style agrees with the source word's in all of: bold, italic,
           fixed pitch, size within 1 pt and fill colour within 64 of 255
           per component. The facts come from the PDF reader itself
           (wordmill_word_styles, given with --word-styles, prints each
           word of pdftotext's reading with its font's name, descriptor
           flags, weight and italic angle, its size and colour): bold is
           the ForceBold flag, a weight of 600 or more, glyphs filled and
           stroked in their own colour with a line of 1.5 % of the size or
           more, or a bold word in the font's name; italic the Italic
           flag or an italic angle (not in a math symbol font), or an
           italic word in the name; fixed
           pitch the FixedPitch flag or a fixed-pitch name (Courier, Mono,
           the TeX typewriter faces), compared only on words of two
           different characters or more, not counting East Asian wide ones,
           which stand one em apart in any face.
           A Type 3 font's size is not compared: its glyphs are drawn in
           units of the font's own, so the size the reader reports is a
           guess.
  boldkept share of the found source words that are bold whose result
           word is bold too.

Overall figures pool the words, lines and pages of all documents, so long
documents weigh more; ssim150 and style are means per document (each
document counts once, as a short document is as much a document as a long
one), and boldkept pools the bold words of all documents.

With --baseline-pdftotext the same measure is applied to pdftotext's plain
text of each PDF put through the same LibreOffice round trip (the .txt file
printed to PDF). A text file has no pages that correspond to the PDF's, so in
that mode "found" counts a word found anywhere in the document, and the
table header says so; "doubled" is counted in the text file itself. The
column "found doc" always gives the document-wide figure, so the two modes
can be compared on it.

  fidelity.py [--wordmill PATH [--wordmill-switch SWITCH]... | --baseline-pdftotext] [--jobs N]
              [--keep DIR] [--min-found F] [--min-placed F] [--min-lines F]
              [--min-ssim F] [--min-ssim150 F] [--word-styles PATH] [--min-style F]
              [--min-boldkept F] [--min-pages-equal F] [--max-doubled N] [--bars FILE]
              PDF-or-DIR...

--bars FILE sets bars per document: one line per PDF file name, then its
least share of words in 6 pt, least SSIM, and optionally least SSIM at
150 dpi and least style ("-" for none), and optionally a page range
FIRST-LAST, which measures only those pages of a long document (cut out
with pdfseparate and pdfunite); "#" starts a comment.

A directory stands for every PDF below it. The run exits 1 when a total
falls below (or, for --max-doubled, above) its threshold, or when wordmill
or LibreOffice fail on a file. --keep DIR leaves there the RTFs (or text
files), LibreOffice's PDFs (in libreoffice/) and one PNG per page showing
the source page beside the result page. --jobs N runs that many LibreOffice processes
side by side, each with a private profile.
"""
import argparse
import concurrent.futures
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata
from collections import defaultdict

import numpy as np
from PIL import Image

PASSWORDS = {"libreoffice-writer-password.pdf": "openpassword"}
PLACE_TOLERANCE = 6.0
SSIM_WINDOW = 8
DPI = 72
FINE_DPI = 150
# type style: sizes within this many points, colour components within this
# many steps of 255
SIZE_TOLERANCE = 1.0
COLOUR_TOLERANCE = 64
# LibreOffice's time per batch of files; a document that hangs it fails.
SOFFICE_TIMEOUT = 900

ATTRS = re.compile(r'(\w+)="([^"]*)"')
PAGE = re.compile(r"<page\b")
LINE = re.compile(r"<line\b")
WORD = re.compile(r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">(.*?)</word>')
# bidirectional controls that pdftotext puts around right-to-left runs
BIDI_CONTROLS = dict.fromkeys(list(range(0x202A, 0x202F)) + list(range(0x2066, 0x206A)) + [0x200E, 0x200F, 0xFEFF])
RTL = re.compile("[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF]")
DOUBLED = re.compile(r"[^\s\u00a0][ \u00a0]{2,}(?=[^\s\u00a0])")


class Word:
    __slots__ = ("text", "x", "y", "last", "match", "style")

    def __init__(self, text, x, y, last):
        self.text, self.x, self.y, self.last, self.match, self.style = text, x, y, last, None, None


def normalise(text):
    """NFKC, without bidirectional controls and combining marks (pdftotext
    splits a word at a mark that the writer placed as a glyph of its own),
    and without control codes: pdftotext reports a glyph that no character
    map names by its code (a TeX symbol font's box as U+0004), which is no
    character a document can hold; a word of them alone is no word."""
    text = unicodedata.normalize("NFKC", html.unescape(text)).translate(BIDI_CONTROLS)
    return "".join(c for c in text if unicodedata.category(c) not in ("Mn", "Cc")).strip()


def rtl_key(text):
    """A right-to-left word compares the same whichever way its letters
    come: pdftotext reads some writers' RTL runs in visual order, so the
    order is not something its word boxes can tell (the round-trip cases
    check the order on the text flow)."""
    return min(text, text[::-1]) if RTL.search(text) else text


def split_word(text, x0, x1, y):
    """pdftotext's word boxes may hold blanks (a right-to-left run with a
    left-to-right word in it): one (text, x0, x1, y) per blank-separated
    part, the box shared out by characters."""
    out = []
    per_char = (x1 - x0) / max(1, len(text))
    for m in re.finditer(r"\S+", text):
        out.append((m.group(), x0 + per_char * m.start(), x0 + per_char * m.end(), y))
    return out


def join_rtl(words):
    """Joins right-to-left fragments of one line that touch or overlap
    (pdftotext breaks RTL words at marks and at joins) into one word."""
    out = []
    for w in words:
        prev = out[-1] if out else None
        if prev and RTL.search(prev[0]) and RTL.search(w[0]) and w[1] - prev[2] < 0.5:
            out[-1] = (prev[0] + w[0], prev[1], w[2], prev[3])
        else:
            out.append(w)
    return out


RTF_TOKEN = re.compile(rb"\\([a-zA-Z]+)(-?\d+)? ?|\\'([0-9a-fA-F]{2})|\\(.)|([{}])|([^\\{}\r\n]+)|[\r\n]+",
                       re.S)
# groups whose text a reader does not show
RTF_HIDDEN = {b"fonttbl", b"colortbl", b"stylesheet", b"info", b"pict", b"fldinst", b"sp", b"sn", b"sv",
              b"listtable", b"listoverridetable", b"themedata", b"datastore", b"xmlnstbl", b"bkmkstart",
              b"bkmkend", b"object", b"objdata", b"nonshppict", b"generator", b"revtbl", b"rsidtbl"}
# control words that end a run of text the way a paragraph or a cell does
RTF_BREAKS = {b"par", b"line", b"cell", b"row", b"sect", b"page", b"tab", b"nestcell", b"column"}


def rtf_text(data):
    """The text a reader shows for an RTF document, one line per paragraph,
    line break, cell or tab: the groups of fonts, pictures, field
    instructions, shape properties and the ignorable destinations (\\*) are
    left out, \\uN and \\'hh become their characters and \\~ a no-break
    space. Text in frames and text boxes is kept, unlike LibreOffice's plain
    text export, which leaves frames out."""
    out = []
    hidden = [False]   # per group: inside a group whose text is not shown
    skip_next = 0       # fallback characters after \\uN still to skip
    uc = [1]
    charset = "cp1252"
    for m in RTF_TOKEN.finditer(data):
        word, num, hexa, sym, brace, text = m.groups()
        if brace == b"{":
            hidden.append(hidden[-1])
            uc.append(uc[-1])
            continue
        if brace == b"}":
            if len(hidden) > 1:
                hidden.pop()
                uc.pop()
            skip_next = 0
            continue
        if word is not None:
            if word in RTF_HIDDEN:
                hidden[-1] = True
            elif word == b"uc" and num is not None:
                uc[-1] = int(num)
            elif hidden[-1]:
                pass
            elif word == b"u" and num is not None:
                out.append(chr(int(num) % 65536))
                skip_next = uc[-1]
            elif word in RTF_BREAKS:
                out.append("\n")
            continue
        if sym is not None:
            if sym == b"*":
                hidden[-1] = True
            elif hidden[-1]:
                pass
            elif sym == b"~":
                out.append("\u00a0")
            elif sym in (b"\\", b"{", b"}"):
                out.append(sym.decode())
            elif sym in (b"\n", b"\r"):
                out.append("\n")
            continue
        if hidden[-1]:
            continue
        if hexa is not None:
            if skip_next:
                skip_next -= 1
            else:
                out.append(bytes([int(hexa, 16)]).decode(charset, "replace"))
            continue
        if text:
            if skip_next:
                n = min(skip_next, len(text))
                skip_next -= n
                text = text[n:]
            out.append(text.decode(charset, "replace"))
    return "".join(out)


def page_lines(pdf, password=None, cropbox=False):
    """The PDF's pages, each a list of lines, each a list of Words in
    pdftotext's reading order; the last Word of each line has .last set."""
    cmd = ["pdftotext", "-bbox-layout"]
    if password:
        cmd += ["-upw", password]
    if cropbox:
        cmd.append("-cropbox")
    out = subprocess.run(cmd + [pdf, "-"], capture_output=True, timeout=600)
    pages = []
    for chunk in PAGE.split(out.stdout.decode("utf-8", "replace"))[1:]:
        lines = []
        for part in LINE.split(chunk)[1:]:
            raw = []
            for m in WORD.finditer(part):
                x0, y0, x1, y1 = (float(m.group(i)) for i in range(1, 5))
                raw += split_word(normalise(m.group(5)), x0, x1, (y0 + y1) / 2)
            words = [Word(rtl_key(text), x0, y, False) for text, x0, _, y in join_rtl(raw)]
            if words:
                words[-1].last = True
                lines.append(words)
        pages.append(lines)
    return pages


def match(source, result):
    """Pairs source Words with result Words of the same text, nearest pairs
    first; sets .match on the paired source words."""
    pool = defaultdict(list)
    for w in result:
        pool[w.text].append(w)
    wanted = defaultdict(list)
    for w in source:
        wanted[w.text].append(w)
    for text, srcs in wanted.items():
        cands = pool.get(text)
        if not cands:
            continue
        if len(srcs) == 1 and len(cands) == 1:
            srcs[0].match = cands[0]
            continue
        pairs = sorted(((s.x - r.x) ** 2 + (s.y - r.y) ** 2, i, j)
                       for i, s in enumerate(srcs) for j, r in enumerate(cands))
        used_s, used_r = set(), set()
        for _, i, j in pairs:
            if i in used_s or j in used_r:
                continue
            used_s.add(i)
            used_r.add(j)
            srcs[i].match = cands[j]


def word_figures(src_pages, res_pages, per_page=True):
    """Returns dict of counts: words, found, placed, lines, lines_kept,
    found_doc (document-wide, always)."""
    flat = lambda lines: [w for line in lines for w in line]
    src_all = [flat(p) for p in src_pages]
    res_all = [flat(p) for p in res_pages]
    f = dict(words=0, found=0, placed=0, lines=0, lines_kept=0, found_doc=0)

    # document-wide: any page of the result
    everything = [w for p in src_all for w in p]
    match(everything, [w for p in res_all for w in p])
    f["found_doc"] = sum(1 for w in everything if w.match is not None)
    if per_page:
        for w in everything:
            w.match = None
        for n, words in enumerate(src_all):
            match(words, res_all[n] if n < len(res_all) else [])

    for page in src_pages:
        for line in page:
            f["lines"] += 1
            last = line[-1].match
            if last is not None and last.last:
                f["lines_kept"] += 1
            for w in line:
                f["words"] += 1
                if w.match is not None:
                    f["found"] += 1
                    if abs(w.match.x - w.x) <= PLACE_TOLERANCE and abs(w.match.y - w.y) <= PLACE_TOLERANCE:
                        f["placed"] += 1
    return f


# ---- type style -------------------------------------------------------------

FORCE_BOLD, ITALIC_FLAG, FIXED_FLAG = 1 << 18, 1 << 6, 1 << 0
SUBSET_TAG = re.compile(r"^[A-Z]{6}\+")
# weight and style words of font names; "black", "heavy", "demi" and URW's
# "Medi" (NimbusRomNo9L-Medi, its bold) only after the family (Arial-Black,
# not BlackChancery). Medium is a weight of 500: not bold.
BOLD_NAME = re.compile(r"bold|fett|[-,_ ].*(?:black|heavy|demi(?!light)|medi(?!um))")
ITALIC_NAME = re.compile(r"italic|oblique|kursiv|inclined|slanted")
FIXED_NAME = re.compile(r"courier|mono|typewriter|consola|lucidaconsole")
# TeX's faces: cm (Computer Modern), ec and sf (its European encodings)
# with their series and shape letters, e.g. CMBX10, CMSSBX10, CMB10,
# CMTI10, CMSL10, CMMI10, CMTT10, ECSX1000, SFBX1095.
TEX_BOLD = re.compile(r"^(?:cm|ec|sf)(?:ss|tt)?(?:bx|b|sx|mib|bsy|ssdc|bi)(?:ti|sl|o)?\d")
TEX_ITALIC = re.compile(r"^(?:cm|ec|sf)(?:bx|b|ss|ssbx|r|sx)?(?:ti|sl|it|si|mi|mib|i|o|u|sltt|itt|bi)\d")
TEX_FIXED = re.compile(r"^(?:cm|ec|sf)(?:tt|sltt|itt|tcsc|it|st|tc)\d")
# Math symbol fonts give the slant of their few letters as the italic
# angle and flag (CMSY10: -14), while their signs stand upright.
SYMBOL_NAME = re.compile(r"^cm(?:b?sy|ex)\d|^ms[ab]m|symbol")


def shows_pitch(text):
    """Whether the word can show fixed pitch: two different characters
    that are not East Asian wide ones. Wide characters stand one em apart in
    every face (and a reader sets them in whatever fallback face has them),
    and a single glyph, or one repeated, has the same width in any pitch
    (LibreOffice flags a subset of glyphs of one width as fixed pitch)."""
    return len({c for c in text if unicodedata.east_asian_width(c) not in "WF"}) >= 2


class Style:
    __slots__ = ("bold", "italic", "fixed", "size", "rgb")

    def __init__(self, bold, italic, fixed, size, rgb):
        self.bold, self.italic, self.fixed, self.size, self.rgb = bold, italic, fixed, size, rgb

    def agrees(self, other, text=""):
        return (self.bold == other.bold and self.italic == other.italic
                and (self.fixed == other.fixed or not shows_pitch(text))
                and (self.size is None or other.size is None or abs(self.size - other.size) <= SIZE_TOLERANCE)
                and all(abs(a - b) <= COLOUR_TOLERANCE for a, b in zip(self.rgb, other.rgb)))


def font_style(flags, weight, angle, stroked, name):
    """(bold, italic, fixed) from a font's descriptor facts and its name."""
    base = SUBSET_TAG.sub("", name).lower()
    bold = bool(flags & FORCE_BOLD) or weight >= 600 or stroked or bool(
        BOLD_NAME.search(base) or TEX_BOLD.match(base))
    italic = (bool(flags & ITALIC_FLAG) or abs(angle) >= 3) and not SYMBOL_NAME.search(base) or bool(
        ITALIC_NAME.search(base) or TEX_ITALIC.match(base))
    fixed = bool(flags & FIXED_FLAG) or bool(FIXED_NAME.search(base) or TEX_FIXED.match(base))
    return bold, italic, fixed


def word_styles(tool, pdf, password=None, cropbox=False):
    """{page index: [(x0, y0, x1, y1, Style)]} for the words of the PDF as
    the reader sets them (tool: wordmill_word_styles)."""
    cmd = [tool]
    if password:
        cmd += ["-upw", password]
    if cropbox:
        cmd.append("-cropbox")
    out = subprocess.run(cmd + [pdf], capture_output=True, timeout=600)
    pages = defaultdict(list)
    for line in out.stdout.decode("utf-8", "replace").splitlines():
        f = line.split("\t")
        if len(f) < 15:
            continue
        bold, italic, fixed = font_style(int(f[5]), int(f[6]), float(f[7]), f[12] == "1", f[14])
        size = None if f[13] == "1" else float(f[8])
        style = Style(bold, italic, fixed, size, (int(f[9]), int(f[10]), int(f[11])))
        pages[int(f[0]) - 1].append((float(f[1]), float(f[2]), float(f[3]), float(f[4]), style))
    return pages


def attach_styles(pages, styles):
    """Sets .style on each Word: the style of the reader's word whose box
    holds the Word's left edge and vertical centre (a Word may be a part
    of the reader's word)."""
    for n, lines in enumerate(pages):
        boxes = styles.get(n, [])
        for line in lines:
            for w in line:
                best = None
                for x0, y0, x1, y1, style in boxes:
                    if x0 - 0.5 <= w.x <= x1 + 0.5 and y0 - 0.5 <= w.y <= y1 + 0.5:
                        d = abs(w.x - x0) + abs(w.y - (y0 + y1) / 2)
                        if best is None or d < best[0]:
                            best = (d, style)
                w.style = best[1] if best else None


def style_figures(src_pages):
    """Counts over the found source words that have a style on both sides:
    styled, agreeing, bold and bold kept."""
    f = dict(styled=0, agree=0, bold=0, bold_kept=0)
    for page in src_pages:
        for line in page:
            for w in line:
                if w.match is None or w.style is None or w.match.style is None:
                    continue
                f["styled"] += 1
                f["agree"] += w.style.agrees(w.match.style, w.text)
                if w.style.bold:
                    f["bold"] += 1
                    f["bold_kept"] += w.match.style.bold
    return f


# ---- pictures ---------------------------------------------------------------

def render(pdf, outdir, prefix, password=None, cropbox=False, dpi=DPI):
    """Grey pages of the PDF at dpi, as a list of uint8 arrays."""
    os.makedirs(outdir, exist_ok=True)
    cmd = ["pdftoppm", "-r", str(dpi), "-gray"]
    if password:
        cmd += ["-upw", password]
    if cropbox:
        cmd.append("-cropbox")
    subprocess.run(cmd + [pdf, os.path.join(outdir, prefix)], capture_output=True, timeout=600)
    names = sorted((f for f in os.listdir(outdir) if f.startswith(prefix + "-") and f.endswith(".pgm")),
                   key=lambda f: int(f[len(prefix) + 1:-4]))
    pages = []
    for name in names:
        path = os.path.join(outdir, name)
        with Image.open(path) as im:
            pages.append(np.asarray(im.convert("L")))
        os.remove(path)
    return pages


def fit(img, shape):
    """img cut or padded with white to shape."""
    if img.shape == shape:
        return img
    out = np.full(shape, 255, dtype=np.uint8)
    h, w = min(shape[0], img.shape[0]), min(shape[1], img.shape[1])
    out[:h, :w] = img[:h, :w]
    return out


def box_mean(a, k):
    """Mean over every k x k window (valid part only), via a summed-area table."""
    s = np.zeros((a.shape[0] + 1, a.shape[1] + 1))
    s[1:, 1:] = a.cumsum(0).cumsum(1)
    return (s[k:, k:] - s[:-k, k:] - s[k:, :-k] + s[:-k, :-k]) / (k * k)


def ssim(a, b, k=SSIM_WINDOW):
    k = min(k, a.shape[0], a.shape[1])  # a page of a few points
    if k < 2:
        return 1.0 - float(np.abs(a.astype(np.int32) - b).mean()) / 255
    x, y = a.astype(np.float64), b.astype(np.float64)
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    mx, my = box_mean(x, k), box_mean(y, k)
    vx = box_mean(x * x, k) - mx * mx
    vy = box_mean(y * y, k) - my * my
    cxy = box_mean(x * y, k) - mx * my
    n = k * k
    vx, vy, cxy = vx * n / (n - 1), vy * n / (n - 1), cxy * n / (n - 1)
    m = ((2 * mx * my + c1) * (2 * cxy + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2))
    return float(m.mean())


def picture_figures(src, src_pw, result, tmp, keep_png=None, dpi=DPI):
    """List of SSIM scores at dpi, one per source page."""
    a = render(src, tmp, "s", src_pw, cropbox=True, dpi=dpi)
    b = render(result, tmp, "r", dpi=dpi) if result else []
    scores = []
    for n, page in enumerate(a):
        other = fit(b[n], page.shape) if n < len(b) else None
        scores.append(ssim(page, other) if other is not None else 0.0)
        if keep_png:
            right = other if other is not None else np.full(page.shape, 160, dtype=np.uint8)
            gap = np.zeros((page.shape[0], 4), dtype=np.uint8)
            Image.fromarray(np.hstack([page, gap, right])).save("%s-%03d.png" % (keep_png, n + 1))
    return scores


# ---- conversions --------------------------------------------------------------

def expand(paths):
    out = []
    for p in paths:
        if os.path.isdir(p):
            found = []
            for root, _, files in os.walk(p):
                found += [os.path.join(root, f) for f in files if f.lower().endswith(".pdf")]
            out += sorted(found)
        else:
            out.append(p)
    return out


BAR_NAMES = ("placed", "ssim", "ssim150", "style")
PAGE_RANGE = re.compile(r"^(\d+)-(\d+)$")


def read_bars(path):
    """{file name: ({figure: least}, (first, last) or None)}; the figures
    are those of BAR_NAMES, in that order, the later ones optional."""
    bars = {}
    with open(path, encoding="utf-8") as fh:
        for line in fh:
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            rng = PAGE_RANGE.match(fields[-1]) if len(fields) > 1 else None
            values = fields[1:-1] if rng else fields[1:]
            if not 2 <= len(values) <= len(BAR_NAMES):
                raise SystemExit("%s: bad bar line: %s" % (path, line.strip()))
            least = {name: float(v) for name, v in zip(BAR_NAMES, values) if v != "-"}
            bars[fields[0]] = (least, (int(rng.group(1)), int(rng.group(2))) if rng else None)
    return bars


def cut_pages(pdf, first, last, folder):
    """A copy of pages first..last of pdf in folder, under the same name."""
    parts = os.path.join(folder, "part")
    os.makedirs(parts, exist_ok=True)
    subprocess.run(["pdfseparate", "-f", str(first), "-l", str(last), pdf, os.path.join(parts, "p%d.pdf")],
                   check=True, capture_output=True)
    out = os.path.join(folder, os.path.basename(pdf))
    subprocess.run(["pdfunite"] + [os.path.join(parts, "p%d.pdf" % n) for n in range(first, last + 1)] + [out],
                   check=True, capture_output=True)
    shutil.rmtree(parts)
    return out


def stem(pdf):
    return os.path.splitext(os.path.basename(pdf))[0]


def batches(files, n):
    """files split into n groups of about equal size in bytes."""
    groups = [[0, []] for _ in range(max(1, n))]
    for f in sorted(files, key=os.path.getsize, reverse=True):
        g = min(groups, key=lambda g: g[0])
        g[0] += os.path.getsize(f)
        g[1].append(f)
    return [g[1] for g in groups if g[1]]


def soffice(files, target, outdir, profile, infilter=None):
    """Converts files with one LibreOffice process and a private profile."""
    cmd = ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore"]
    if infilter:
        cmd.append("--infilter=" + infilter)
    cmd += ["--convert-to", target, "--outdir", outdir] + files
    try:
        subprocess.run(cmd, capture_output=True, timeout=SOFFICE_TIMEOUT)
    except subprocess.TimeoutExpired:
        pass


def libreoffice(files, outdir, work, jobs, infilter=None, target="pdf"):
    """Every file printed to PDF (or converted to target) in outdir, with
    `jobs` LibreOffice processes side by side; a file that a batch left
    unconverted is tried once more on its own."""
    tasks = [(group, target) for group in batches(files, jobs)]

    def run(numbered):
        n, (group, target) = numbered
        profile = os.path.join(work, "profile-%d" % n)
        soffice(group, target, outdir, profile, infilter)
        missing = [f for f in group if not os.path.exists(os.path.join(outdir, stem(f) + "." + target))]
        for f in missing if len(group) > 1 else []:
            soffice([f], target, outdir, profile, infilter)
        shutil.rmtree(profile, ignore_errors=True)

    with concurrent.futures.ThreadPoolExecutor(max(1, jobs)) as pool:
        list(pool.map(run, enumerate(tasks)))


def convert_wordmill(wordmill, pdf, out, switches=()):
    cmd = [wordmill, "input=" + pdf, "output=" + out] + list(switches)
    pw = PASSWORDS.get(os.path.basename(pdf))
    if pw:
        cmd.append("--pswd=" + pw)
    r = subprocess.run(cmd, capture_output=True, timeout=600)
    if r.returncode != 0:
        return "wordmill exit %d %s" % (r.returncode, (r.stdout + r.stderr).decode("utf-8", "replace")[-300:])
    return None


def convert_pdftotext(pdf, out):
    cmd = ["pdftotext", "-enc", "UTF-8"]
    pw = PASSWORDS.get(os.path.basename(pdf))
    if pw:
        cmd += ["-upw", pw]
    r = subprocess.run(cmd + [pdf, out], capture_output=True, timeout=600)
    if r.returncode != 0:
        return "pdftotext exit %d" % r.returncode
    return None


# ---- the run ----------------------------------------------------------------------

def measure(pdf, result, text, keep, tmp, per_page, styles_tool=None):
    """Figures of one document. result: LibreOffice's PDF (None when
    missing); text: the plain text LibreOffice read, for doubled blanks;
    styles_tool: wordmill_word_styles, for the type style figures."""
    pw = PASSWORDS.get(os.path.basename(pdf))
    src = page_lines(pdf, pw, cropbox=True)
    res = page_lines(result) if result else []
    if styles_tool:
        attach_styles(src, word_styles(styles_tool, pdf, pw, cropbox=True))
        if result:
            attach_styles(res, word_styles(styles_tool, result))
    f = word_figures(src, res, per_page)
    f.update(style_figures(src) if styles_tool else dict(styled=0, agree=0, bold=0, bold_kept=0))
    f["src_pages"], f["res_pages"] = len(src), len(res)
    f["doubled"] = len(DOUBLED.findall(text)) if text is not None else 0
    png = os.path.join(keep, stem(pdf)) if keep else None
    f["ssim"] = picture_figures(pdf, pw, result, os.path.join(tmp, stem(pdf)), png)
    f["ssim150"] = picture_figures(pdf, pw, result, os.path.join(tmp, stem(pdf)), dpi=FINE_DPI)
    return f


def ratio(a, b):
    return a / b if b else 1.0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    mode = ap.add_mutually_exclusive_group(required=True)
    mode.add_argument("--wordmill", help="the wordmill program")
    mode.add_argument("--baseline-pdftotext", action="store_true",
                      help="measure pdftotext's text file through the same round trip")
    ap.add_argument("--wordmill-switch", action="append", default=[], metavar="SWITCH",
                    help="one more switch for wordmill (--editable); may be repeated")
    ap.add_argument("--jobs", type=int, default=1, help="LibreOffice processes side by side")
    ap.add_argument("--keep", help="folder that keeps the RTFs, LibreOffice's PDFs and page pictures")
    ap.add_argument("--word-styles", help="the wordmill_word_styles program, for the type style figures")
    for name in ("found", "placed", "lines", "ssim", "ssim150", "style", "boldkept", "pages-equal"):
        ap.add_argument("--min-" + name, type=float)
    ap.add_argument("--max-doubled", type=int)
    ap.add_argument("--bars", help="table of per-document bars (and page ranges)")
    ap.add_argument("pdfs", nargs="+", help="PDF files or folders of them")
    args = ap.parse_args()
    baseline = args.baseline_pdftotext
    if (args.min_style is not None or args.min_boldkept is not None) and not (args.word_styles or baseline):
        ap.error("--min-style and --min-boldkept need --word-styles")
    pdfs = expand(args.pdfs)
    names = [stem(p) for p in pdfs]
    dupes = {n for n in names if names.count(n) > 1}
    if dupes:
        raise SystemExit("files of the same name: %s" % ", ".join(sorted(dupes)))

    work = tempfile.mkdtemp(prefix="wordmill-fidelity-")
    bars = read_bars(args.bars) if args.bars else {}
    for i, pdf in enumerate(pdfs):
        pages = bars.get(os.path.basename(pdf), ({}, None))[1]
        if pages:
            folder = os.path.join(work, "pages-%d" % i)
            os.makedirs(folder)
            pdfs[i] = cut_pages(pdf, pages[0], pages[1], folder)
    keep = os.path.abspath(args.keep) if args.keep else None
    store = keep or os.path.join(work, "out")
    os.makedirs(store, exist_ok=True)
    failures = []
    try:
        ext = ".txt" if baseline else ".rtf"
        converted = {}

        def convert(pdf):
            out = os.path.join(store, stem(pdf) + ext)
            return pdf, out, (convert_pdftotext(pdf, out) if baseline else convert_wordmill(args.wordmill, pdf, out,
                                                                                           args.wordmill_switch))

        with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
            for pdf, out, err in pool.map(convert, pdfs):
                if err:
                    failures.append("%s: %s" % (os.path.basename(pdf), err))
                else:
                    converted[pdf] = out

        lodir = os.path.join(store, "libreoffice")
        os.makedirs(lodir, exist_ok=True)
        if converted:
            libreoffice(list(converted.values()), lodir, work, args.jobs,
                        infilter="Text (encoded):UTF8,LF,,," if baseline else None)

        scope = "document-wide" if baseline else "same page"
        print("words found: %s%s" % (scope, " (baseline: pdftotext's text through LibreOffice)" if baseline else ""))
        row = "%-30s %4d/%-4d %7d %6.3f %6.3f %6.3f %6.3f %6.3f %7s %6s %8s %7d %5s"
        print("%-30s %9s %7s %6s %6s %6s %6s %6s %7s %6s %8s %7s %5s" % (
            "file", "pages", "words", "found", "fnddoc", "in6pt", "lines", "ssim", "ssim150", "style", "boldkept",
            "doubled", ""))
        tot = defaultdict(float)
        all_ssim = []
        doc_ssim150, doc_style = [], []
        docs = equal = 0
        styles_tool = None if baseline else args.word_styles
        share = lambda a, b: "%.3f" % (a / b) if b else "-"
        for pdf, out in converted.items():
            name = stem(pdf)
            result = os.path.join(lodir, name + ".pdf")
            if not os.path.exists(result):
                failures.append("%s: LibreOffice did not print the %s to PDF" % (name, ext))
                result = None
            with open(out, "rb") as fh:
                data = fh.read()
            text = data.decode("utf-8", "replace") if baseline else rtf_text(data)
            f = measure(pdf, result, text, keep, work, not baseline, styles_tool)
            docs += 1
            same = f["src_pages"] == f["res_pages"]
            equal += same
            for k in ("words", "found", "found_doc", "placed", "lines", "lines_kept", "doubled", "bold",
                      "bold_kept"):
                tot[k] += f[k]
            all_ssim += f["ssim"]
            doc = {
                "placed": ratio(f["placed"], f["words"]),
                "ssim": ratio(sum(f["ssim"]), len(f["ssim"])),
                "ssim150": ratio(sum(f["ssim150"]), len(f["ssim150"])),
                "style": ratio(f["agree"], f["styled"]) if f["styled"] else None,
            }
            doc_ssim150.append(doc["ssim150"])
            if doc["style"] is not None:
                doc_style.append(doc["style"])
            least = bars.get(os.path.basename(pdf), ({}, None))[0]
            for figure, bar in least.items():
                # no style without the tool, or without found words
                if doc[figure] is not None and doc[figure] < bar:
                    failures.append("%s: %s %.3f < %.3f" % (name, figure, doc[figure], bar))
            print(row % (
                name[:30], f["src_pages"], f["res_pages"], f["words"], ratio(f["found"], f["words"]),
                ratio(f["found_doc"], f["words"]), doc["placed"], ratio(f["lines_kept"], f["lines"]), doc["ssim"],
                "%.3f" % doc["ssim150"], share(f["agree"], f["styled"]), share(f["bold_kept"], f["bold"]),
                f["doubled"], "" if same else "PAGES"))
            sys.stdout.flush()

        totals = {
            "found": ratio(tot["found"], tot["words"]),
            "placed": ratio(tot["placed"], tot["words"]),
            "lines": ratio(tot["lines_kept"], tot["lines"]),
            "ssim": ratio(sum(all_ssim), len(all_ssim)),
            "ssim150": ratio(sum(doc_ssim150), len(doc_ssim150)),
            "pages-equal": ratio(equal, docs),
        }
        if styles_tool:
            totals["style"] = ratio(sum(doc_style), len(doc_style))
            totals["boldkept"] = ratio(tot["bold_kept"], tot["bold"])
        print(row % (
            "TOTAL (pages: equal/docs)", equal, docs, tot["words"], totals["found"],
            ratio(tot["found_doc"], tot["words"]), totals["placed"], totals["lines"], totals["ssim"],
            "%.3f" % totals["ssim150"], share(sum(doc_style), len(doc_style)), share(tot["bold_kept"], tot["bold"]),
            tot["doubled"], ""))
        sys.stdout.flush()
        for name, value in totals.items():
            bar = getattr(args, "min_" + name.replace("-", "_"))
            if bar is not None and value < bar:
                failures.append("%s %.3f < %.3f" % (name, value, bar))
        if args.max_doubled is not None and tot["doubled"] > args.max_doubled:
            failures.append("doubled blanks %d > %d" % (tot["doubled"], args.max_doubled))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL:", f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
