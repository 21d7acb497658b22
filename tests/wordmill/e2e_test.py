#!/usr/bin/env python3
"""wordmill end to end: the command line, its messages and exit codes, and
the RTF written for small generated PDFs (fonts, colours, underline, link,
bullets, Greek and CJK text, vertical text, pages, encryption).

Usage: e2e_test.py WORDMILL [unittest arguments]
"""
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, HERE)
import make_pdfs  # noqa: E402

WORDMILL = None

# Header: fonts, the colours the document uses, the one paragraph style.
FONTS = (b"{\\rtf \\ansi\\ansicpg1252\\deff0\\viewkind1\\margt750\\margb620\r\n"
          b"{\\fonttbl{\\f11\\fswiss\\fcharset0 Arial Narrow;}{\\f10\\fswiss\\fcharset0 Arial;}"
          b"{\\f12\\fswiss\\fcharset0 Franklin Gothic;}{\\f12\\fswiss\\fcharset0 Verdana;}"
          b"{\\f20\\froman\\fcharset0 Times New Roman;}{\\f21\\froman\\fcharset0 Garamond;}"
          b"{\\f22\\froman\\fcharset0 Palatino Linotype;}{\\f30\\fmodern\\fcharset0 Courier New;}"
          b"{\\f31\\fmodern\\fcharset0 Lucida Console;}{\\f40\\ftech\\fcharset2 Symbol;}"
         b"{\\f50\\fscript\\fcharset0 Minion;}{\\f60 Haettenschweiler;}"
         b"{\\f64\\fnil\\fcharset134 Droid Sans Fallback;}{\\f65\\fnil\\fcharset129 NanumGothic;}}\r\n")
STYLES = b"{\\stylesheet{\\s0 Normal;}}\r\n"
PROLOG = re.compile(re.escape(FONTS) + rb"\{\\colortbl;((?:\\red\d+\\green\d+\\blue\d+;)*)\}\r\n" + re.escape(STYLES))
SECTION_BREAK = b"\\sect\\sectd\\pard\\plain\r\n"
# A page's body paragraph: it anchors the page's frames and holds its picture.
BODY = b"{\\pard\\plain\\fs2\\sl-20\\slmult0 "
# A picture shape behind the text: the page picture (\\shpz0) or an image
# of the PDF, placed on the page in twips, holding a PNG or JPEG in hex.
PICTURE = re.compile(
    rb"\{\\shp\{\\\*\\shpinst\\shpleft(?P<left>\d+)\\shptop(?P<top>\d+)\\shpright(?P<right>\d+)"
    rb"\\shpbottom(?P<bottom>\d+)\n"
    rb"\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz(?P<z>\d+)\n"
    rb"\{\\sp\{\\sn shapeType\}\{\\sv 75\}\}\{\\sp\{\\sn fBehindDocument\}\{\\sv 1\}\}\{\\sp\{\\sn fLine\}\{\\sv 0\}\}\n"
    # Placed from the page's corner (1) by the properties readers take when told to ignore \shpbx/\shpby.
    rb"\{\\sp\{\\sn posrelh\}\{\\sv 1\}\}\{\\sp\{\\sn posrelv\}\{\\sv 1\}\}\n"
    rb"(?:\{\\sp\{\\sn fFlipH\}\{\\sv (?P<flipH>[01])\}\}\{\\sp\{\\sn fFlipV\}\{\\sv (?P<flipV>[01])\}\}\n)?"
    rb"\{\\sp\{\\sn pib\}\{\\sv \{\\pict\\(?P<kind>png|jpeg)blip\\picw(?P<w>\d+) \\pich(?P<h>\d+)\n"
    rb"\\picwgoal(?P<gw>\d+) \\pichgoal(?P<gh>\d+)\n"
    rb"\\picscalex(?P<sx>\d+) \\picscaley(?P<sy>\d+)\n"
    rb"(?P<data>[^\n]*)\n\}\}\}\}\}")


def picture_size(m):
    """The pixel size a picture's own bytes give: PNG header or JPEG frame."""
    data = bytes.fromhex(m.group("data").decode())
    if m.group("kind") == b"png":
        assert data.startswith(b"\x89PNG\r\n\x1a\n"), data[:8]
        return int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")
    assert data.startswith(b"\xff\xd8") and data.endswith(b"\xff\xd9")
    sof = re.search(rb"\xff[\xc0\xc1\xc2]..\x08(..)(..)", data, re.S)
    return int.from_bytes(sof.group(2), "big"), int.from_bytes(sof.group(1), "big")


def after_header(rtf):
    """The document after its header."""
    return rtf[PROLOG.match(rtf).end():]


def colours(rtf):
    """The colour table's entries, (r, g, b) in order: index 1 first."""
    table = PROLOG.match(rtf).group(1)
    return [tuple(int(n) for n in m) for m in re.findall(rb"\\red(\d+)\\green(\d+)\\blue(\d+);", table)]


# Character formatting a run of text carries, as control words with their
# values (a bare \\b is 1); \\plain resets them.
CHARACTER_WORDS = {b"b", b"i", b"f", b"fs", b"cf", b"charscalex"}
RTF_TOKEN = re.compile(rb"\\([a-zA-Z]+)(-?\d+)? ?|\\'([0-9a-fA-F]{2})|\\(.)|([{}])|([^\\{}\r\n]+)|[\r\n]+", re.S)
# groups whose text a reader does not show
RTF_HIDDEN = {b"fonttbl", b"colortbl", b"stylesheet", b"pict", b"fldinst", b"sp", b"sn", b"sv"}


def formatted_words(rtf):
    """[(word, {control word: value})] for the words of the RTF's text in
    order, with the character formatting in force where each starts."""
    words = []
    stack = [{}]
    hidden = [False]
    current = None  # the word being read, and its formatting
    for m in RTF_TOKEN.finditer(rtf):
        word, num, _, sym, brace, text = m.groups()
        if brace or word or sym:
            current = None if (brace or (word and word != b"u")) else current
        if brace == b"{":
            stack.append(dict(stack[-1]))
            hidden.append(hidden[-1])
        elif brace == b"}" and len(stack) > 1:
            stack.pop()
            hidden.pop()
        elif word in RTF_HIDDEN or sym == b"*":
            hidden[-1] = True
        elif word == b"plain":
            stack[-1] = {}
        elif word in CHARACTER_WORDS:
            stack[-1][word.decode()] = int(num) if num is not None else 1
        elif text and not hidden[-1]:
            for part in re.split(rb"(\s+)", text):
                if not part.strip():
                    current = None
                elif current is None:
                    current = [part.decode("cp1252"), dict(stack[-1])]
                    words.append(current)
                else:
                    current[0] += part.decode("cp1252")
    return [tuple(w) for w in words]


class Run:
    def __init__(self, proc, out_path):
        self.code = proc.returncode
        self.stdout = proc.stdout
        self.stderr = proc.stderr
        self.rtf = b""
        if out_path and os.path.exists(out_path):
            with open(out_path, "rb") as f:
                self.rtf = f.read()


class WordmillCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="wordmill-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def pdf(self, kind, name=None):
        p = self.path(name or kind + ".pdf")
        with open(p, "wb") as f:
            f.write(make_pdfs.fixture(kind))
        return p

    def run_wm(self, *args, out=None, env=None, cwd=None, stdin=b""):
        proc = subprocess.run([WORDMILL, *args], capture_output=True, timeout=120, env=env,
                              cwd=cwd or self.dir, input=stdin)
        return Run(proc, out)

    def convert(self, kind, *extra):
        src = self.pdf(kind)
        out = self.path(kind + ".rtf")
        r = self.run_wm("input=" + src, "output=" + out, *extra, out=out)
        self.assertEqual(r.code, 0, r.stdout + r.stderr)
        self.assertEqual(r.stdout, b"")
        self.assertEqual(r.stderr, b"")
        return r.rtf

    def assertWellFormed(self, rtf):
        self.assertTrue(PROLOG.match(rtf), rtf[:300])
        self.assertTrue(rtf.endswith(b"}\r\n"), rtf[-100:])
        depth = 0
        i = 0
        while i < len(rtf):
            c = rtf[i:i + 1]
            if c == b"\\":
                i += 2
                continue
            if c == b"{":
                depth += 1
            elif c == b"}":
                depth -= 1
                self.assertGreaterEqual(depth, 0, rtf[max(0, i - 80):i + 1])
                if depth == 0:
                    self.assertEqual(i, len(rtf) - 3, "document group closed early")
            i += 1
        self.assertEqual(depth, 0)


class CommandLine(WordmillCase):
    def test_usage_cases(self):
        src = self.pdf("plain")
        cases = [
            [],
            ["input=" + src] + ["--xp"] * 6,       # seven arguments
            ["--help"],
            ["--helpful"],
            ["input=" + src, "--help"],
            ["input=" + src, "bogus"],
            ["Input=" + src],
        ]
        for args in cases:
            with self.subTest(args=args):
                r = self.run_wm(*args)
                self.assertEqual(r.code, 255)
                self.assertEqual(r.stdout, b"")
                self.assertIn(b"Usage: wordmill input=", r.stderr)
                self.assertIn(b"--no_graph", r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["plain.pdf"])

    def test_version(self):
        r = self.run_wm("--version")
        self.assertEqual((r.code, r.stderr), (0, b""))
        self.assertRegex(r.stdout, rb"^wordmill \d+\.\d+(\.\d+)?\n$")

    def test_source_errors(self):
        missing_text = b"Source file does not exist.\nPlease verify the correct file name was given.\n"
        cases = [
            (["input="], b"You should specify source file\n"),
            # the file named on a line after the message text
            (["input=" + self.path("missing.pdf"), "output=" + self.path("x.rtf")],
             missing_text + b"File: " + self.path("missing.pdf").encode() + b"\n"),
            (["input=" + self.dir], missing_text + b"File: " + self.dir.encode() + b"\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = self.run_wm(*args)
                self.assertEqual((r.code, r.stdout, r.stderr), (255, b"", message))
        self.assertFalse(os.path.exists(self.path("x.rtf")))

    def test_destination_errors(self):
        src = self.pdf("plain")
        readonly = self.path("ro.rtf")
        with open(readonly, "w") as f:
            f.write("keep")
        os.chmod(readonly, stat.S_IRUSR)
        cases = [
            (self.dir, b"Destination name should specify a file, not folder."),
            (readonly, b"Destination name specifies an existing read-only file."),
            (self.path("nowhere/x.rtf"),
             b"Destination path does not exist. Please verify the correct path was given."),
        ]
        for dest, message in cases:
            with self.subTest(dest=dest):
                r = self.run_wm("input=" + src, "output=" + dest)
                self.assertEqual(r.code, 255)
                self.assertEqual(r.stdout, b"Error:\n" + message + b" File: " + dest.encode() + b"\n")
        with open(readonly) as f:
            self.assertEqual(f.read(), "keep")

    def test_unreadable_document(self):
        src = self.pdf("corrupt")
        out = self.path("c.rtf")
        r = self.run_wm("input=" + src, "output=" + out)
        self.assertEqual(r.code, 255)
        self.assertEqual(r.stdout, b"Error:\nThe program cannot read PDF document. It might be corrupted or "
                                   b"does not comply with Adobe PDF format. File: " + src.encode() + b"\n")
        self.assertEqual(r.stderr, b"")  # the PDF core's own complaints stay silent
        self.assertFalse(os.path.exists(out))

    def test_default_output_name(self):
        for name, expected in [("report.pdf", "report.doc"), ("README", "README.doc"),
                               ("a.b.pdf", "a.b.doc")]:
            with self.subTest(name=name):
                self.pdf("plain", name)
                r = self.run_wm("input=" + name)  # relative to the working folder
                self.assertEqual(r.code, 0, r.stdout)
                with open(self.path(expected), "rb") as f:
                    self.assertTrue(PROLOG.match(f.read()))

    def test_standard_output_and_repeated_options(self):
        self.pdf("plain", "a.pdf")
        b = self.pdf("three-pages", "b.pdf")
        r = self.run_wm("input=a.pdf", "input=" + b, "output=-", "--xpress", "--no_graph", "--no_pict")
        self.assertEqual(r.code, 0, r.stderr)
        self.assertWellFormed(r.stdout)
        self.assertEqual(r.stdout.count(SECTION_BREAK), 2)  # the last input wins: three pages
        # --xpress is taken for --xp, which old command lines carry and which changes nothing
        # nothing painted: no page has a picture
        self.assertEqual(r.stdout.count(b"\\pict"), 0)
        self.assertFalse(os.path.exists(self.path("-")))

    def test_write_failure_is_an_error(self):
        # a full disk: the document cannot be finished, and that is no success
        src = self.pdf("three-pages")
        r = self.run_wm("input=" + src, "output=/dev/full")
        self.assertEqual(r.code, 255)
        self.assertTrue(r.stdout.startswith(b"Error:\n"), r.stdout)
        self.assertIn(b"Cannot write destination file", r.stdout)
        # a device is written in place, never replaced by a file
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/full").st_mode))

    def test_pictures_need_no_temporary_folder(self):
        # pictures are made in memory: a missing temporary folder costs nothing
        src = self.pdf("lone-rule")
        out = self.path("t.rtf")
        env = dict(os.environ, TMPDIR=self.path("no-such-folder"))
        r = self.run_wm("input=" + src, "output=" + out, out=out, env=env)
        self.assertEqual((r.code, r.stdout, r.stderr), (0, b"", b""))
        self.assertWellFormed(r.rtf)
        self.assertIsNotNone(PICTURE.search(r.rtf))


class Encryption(WordmillCase):
    def encrypted(self, *qpdf_args):
        plain = self.pdf("plain")
        out = self.path("enc-%s.pdf" % "-".join(qpdf_args))
        subprocess.run(["qpdf", "--allow-weak-crypto", "--encrypt", "user", "owner", *qpdf_args, "--", plain, out],
                       check=True, capture_output=True)
        return out

    def test_passwords(self):
        for variant in (["40"], ["128", "--use-aes=y"], ["256"]):
            src = self.encrypted(*variant)
            for password, ok in (("user", True), ("owner", True), ("wrong", False), (None, False)):
                with self.subTest(variant=variant, password=password):
                    out = self.path("e.rtf")
                    if os.path.exists(out):
                        os.unlink(out)
                    args = ["input=" + src, "output=" + out] + (["--pswd=" + password] if password else [])
                    r = self.run_wm(*args, out=out)
                    if ok:
                        self.assertEqual(r.code, 0, r.stdout)
                        self.assertIn(b"Secret plain text", r.rtf)
                    else:
                        self.assertEqual((r.code, r.stdout), (255, b"Error:\nIncorrect password File: " + src.encode() + b"\n"))
                        self.assertFalse(os.path.exists(out))  # refused before the destination is made

    def test_password_is_masked_in_the_trace_log(self):
        src = self.encrypted("256")
        out, log = self.path("e.rtf"), self.path("trace.log")
        env = dict(os.environ, VARNEL_TRACE_LOG=log, VARNEL_TRACE_LEVEL="1")
        r = self.run_wm("input=" + src, "output=" + out, "--pswd=user", out=out, env=env)
        self.assertEqual(r.code, 0, r.stdout)
        with open(log, "rb") as f:
            trace = f.read()
        self.assertIn(b"--pswd=***", trace)
        self.assertNotIn(b"--pswd=user", trace)


    def test_password_from_standard_input(self):
        src = self.encrypted("256")
        refused = b"Error:\nIncorrect password File: " + src.encode() + b"\n"
        # (standard input, switches, converts): the first line only is the
        # password; of the two switches the last given wins.
        cases = (
            (b"user\n", ["--pswd-stdin"], True),
            (b"owner", ["--pswd-stdin"], True),
            (b"user\nwrong\n", ["--pswd-stdin"], True),
            (b"wrong\n", ["--pswd-stdin"], False),
            (b"", ["--pswd-stdin"], False),
            (b"\nuser\n", ["--pswd-stdin"], False),
            (b"user\n", ["--pswd=wrong", "--pswd-stdin"], True),
            (b"wrong\n", ["--pswd-stdin", "--pswd=user"], True),
        )
        for stdin, switches, ok in cases:
            with self.subTest(stdin=stdin, switches=switches):
                out = self.path("e.rtf")
                if os.path.exists(out):
                    os.unlink(out)
                r = self.run_wm("input=" + src, "output=" + out, *switches, out=out, stdin=stdin)
                if ok:
                    self.assertEqual(r.code, 0, r.stdout)
                    self.assertIn(b"Secret plain text", r.rtf)
                else:
                    self.assertEqual((r.code, r.stdout), (255, refused))
                    self.assertFalse(os.path.exists(out))


class Document(WordmillCase):
    def test_no_pages(self):
        rtf = self.convert("no-pages")
        self.assertEqual(rtf, FONTS + b"{\\colortbl;}\r\n" + STYLES + b"}\r\n")

    def test_three_pages_order(self):
        rtf = self.convert("three-pages")
        self.assertWellFormed(rtf)
        size = b"\\pgwsxn12240\\pghsxn15840\\margtsxn0\\margbsxn0\r\n"
        # a break between pages, none after the last: no blank page at the end
        pages = after_header(rtf).split(SECTION_BREAK)
        self.assertEqual(len(pages), 3)
        self.assertTrue(pages[2].endswith(b"\\par}\r\n}\r\n"), pages[2][-40:])
        for n, page in enumerate(pages, start=1):
            self.assertTrue(page.startswith(size), page[:80])
            # the page's text, then its body paragraph: the paragraph after
            # the frames anchors them to this page; nothing but text is
            # painted, so it holds no picture
            text = page.index(b"Page %d text" % n)
            body = page.rindex(BODY)
            self.assertLess(text, body)
            self.assertEqual(page[body + len(BODY):], b"\\par}\r\n" if n < 3 else b"\\par}\r\n}\r\n")
        self.assertEqual(rtf.count(b"{\\colortbl;"), 1)
        self.assertEqual(colours(rtf), [])  # black text only: the automatic colour

    def test_unreadable_image_costs_only_itself(self):
        # 50 pages, the image of page 25 cannot be read: every page is
        # written, page 25 with its text after the image, and one warning
        # line says so; the status tells this from a clean conversion
        src = self.pdf("bad-image")
        out = self.path("bad.rtf")
        r = self.run_wm("input=" + src, "output=" + out, out=out)
        self.assertEqual(r.code, 3)
        self.assertEqual(r.stdout, b"")
        self.assertEqual(r.stderr, b"wordmill: warning: page 25: an image that cannot be read is left out\n")
        self.assertWellFormed(r.rtf)
        pages = after_header(r.rtf).split(SECTION_BREAK)
        self.assertEqual(len(pages), 50)
        for n, page in enumerate(pages, start=1):
            self.assertIn(b"Page %d text" % n, page)
        self.assertIn(b"After the image", pages[24])

    def test_unreadable_inline_images_cost_only_themselves(self):
        cases = ["/W 0 /H 2 /BPC 8 /CS /G", "/W -5 /H 2 /BPC 8 /CS /G", "/W 2 /H 2 /BPC 32 /CS /G",
                 "/W 2 /H 2 /BPC 8 /CS /NoSuchSpace"]
        for params in cases:
            with self.subTest(params=params):
                src = self.path("inline.pdf")
                with open(src, "wb") as f:
                    f.write(make_pdfs.fixture("bad-inline-image:" + params))
                out = self.path("inline.rtf")
                r = self.run_wm("input=" + src, "output=" + out, out=out)
                self.assertEqual((r.code, r.stdout), (3, b""))
                self.assertEqual(r.stderr, b"wordmill: warning: page 1: an image that cannot be read is left out\n")
                self.assertWellFormed(r.rtf)
                self.assertIn(b"Before the image", r.rtf)
                self.assertIn(b"After the image", r.rtf)

    def test_unreadable_fonts_forms_and_content_cost_only_themselves(self):
        # what the core cannot read is left out with one line naming the
        # page and what was lost; the text around it is written
        for what, warning, kept in [
                ("font", b"text in a font that cannot be read is left out", [b"Before", b"After"]),
                ("object", b"an image or form that cannot be found is left out", [b"Before", b"After"]),
                ("form", b"a form that cannot be read is left out", [b"Before", b"After"]),
                ("content", b"content that cannot be read is left out", [b"Before"])]:
            with self.subTest(what=what):
                src = self.path("lost.pdf")
                with open(src, "wb") as f:
                    f.write(make_pdfs.fixture("lost-object:" + what))
                out = self.path("lost.rtf")
                r = self.run_wm("input=" + src, "output=" + out, out=out)
                self.assertEqual((r.code, r.stdout), (3, b""))
                self.assertEqual(r.stderr, b"wordmill: warning: page 1: " + warning + b"\n")
                self.assertWellFormed(r.rtf)
                for word in kept:
                    self.assertIn(word + b" the object", r.rtf)

    def test_page_over_its_budget_is_cut_with_a_warning(self):
        src = self.pdf("over-budget")
        out = self.path("cut.rtf")
        r = self.run_wm("input=" + src, "output=" + out, out=out)
        self.assertEqual(r.code, 3)  # converted with warnings
        self.assertEqual(r.stdout, b"")
        self.assertEqual(r.stderr, b"wordmill: warning: page 1: over 10000 words, the rest of the page is left out\n")
        self.assertWellFormed(r.rtf)
        pages = after_header(r.rtf).split(SECTION_BREAK)
        self.assertEqual(len(pages), 2)
        self.assertIn(b"Before the cut", pages[0])
        self.assertNotIn(b"After the cut", pages[0])
        self.assertIn(b"Page two text", pages[1])

    def test_pages_the_core_refuses_are_reported(self):
        unreadable = (b"Error:\nThe program cannot read PDF document. It might be corrupted or "
                      b"does not comply with Adobe PDF format.\n")
        for kind, code, stdout, text in [
            # pages counted but not loadable: page errors, the rest converts
            ("page-tree-cycle", 0, b"Error:\nPage 2: The page cannot be read; it is left out.\n"
                                   b"Error:\nPage 3: The page cannot be read; it is left out.\n", True),
            # a tree that lists pages of which none loads: no empty document
            ("page-listed-often", 255, unreadable, False),
        ]:
            with self.subTest(kind):
                src = self.pdf(kind)
                out = self.path(kind + ".rtf")
                r = self.run_wm("input=" + src, "output=" + out, out=out)
                self.assertEqual(r.code, code, r.stdout + r.stderr)
                self.assertEqual(r.stdout, stdout)
                self.assertEqual(r.stderr, b"")
                self.assertEqual(b"The only page" in r.rtf, text)

    def test_page_with_too_many_links_keeps_its_text(self):
        src = self.pdf("many-links")
        out = self.path("links.rtf")
        r = self.run_wm("input=" + src, "output=" + out, out=out)
        self.assertEqual(r.code, 3, r.stdout + r.stderr)  # converted with warnings
        self.assertEqual(r.stdout, b"")
        self.assertEqual(r.stderr, b"wordmill: warning: page 1: left out 5 of its links\n")
        self.assertWellFormed(r.rtf)
        self.assertIn(b"Text among links", r.rtf)
        self.assertIn(b"http://example.com/", r.rtf)

    def test_page_picture_holds_the_painted_part_at_150_dpi(self):
        rtf = self.convert("curve")
        m = PICTURE.search(rtf)
        self.assertIsNotNone(m)
        self.assertEqual(m.group("z"), b"0")
        left, top, right, bottom = (int(m.group(k)) for k in ("left", "top", "right", "bottom"))
        w, h = int(m.group("w")), int(m.group("h"))
        # the curve's box, (300, 392) to (375, 492) points from the top, in
        # twips; shown at its own size: 150 pixels an inch
        for got, want in zip((left, top, right, bottom), (6000, 7840, 7500, 9840)):
            self.assertAlmostEqual(got, want, delta=20)
        self.assertEqual((int(m.group("gw")), int(m.group("gh"))), (right - left, bottom - top))
        self.assertEqual((m.group("sx"), m.group("sy")), (b"100", b"100"))
        self.assertAlmostEqual(w, (right - left) / 1440 * 150, delta=1.5)
        self.assertAlmostEqual(h, (bottom - top) / 1440 * 150, delta=1.5)
        self.assertEqual(picture_size(m), (w, h))

    def test_giant_page_picture_is_shrunk_but_shown_at_its_place(self):
        rtf = self.convert("giant-page")
        self.assertWellFormed(rtf)
        self.assertIn(b"\\pgwsxn800000\\pghsxn800000", rtf)
        self.assertIn(b"Top of a giant page", rtf)
        m = PICTURE.search(rtf)
        self.assertIsNotNone(m)
        # the triangle at (20000, 20000)-(40000, 40000) points from the top:
        # a quarter of its points in pixels, stretched back to its place
        box = [int(m.group(k)) for k in ("left", "top", "right", "bottom")]
        for got, want in zip(box, (400000, 400000, 800000, 800000)):
            self.assertAlmostEqual(got, want, delta=400)  # 5 canvas pixels
        w, h = int(m.group("w")), int(m.group("h"))
        self.assertEqual((int(m.group("gw")), int(m.group("gh"))), (box[2] - box[0], box[3] - box[1]))
        self.assertEqual(((box[2] - box[0]) // 80, (box[3] - box[1]) // 80), (w, h))
        self.assertEqual(picture_size(m), (w, h))

    def test_rule_that_is_no_underline_is_kept(self):
        rtf = self.convert("lone-rule")
        self.assertWellFormed(rtf)
        pages = rtf.split(b"\\sect\\sectd")
        # page 1 blank and page 2 with the rule as a shape have no picture
        self.assertEqual([len(PICTURE.findall(page)) for page in pages], [0, 0, 1])
        # page 2: a line shape from (72, 392) to (540, 392) points, behind
        # the text, the first of the page's stack
        line = (b"\\shpleft1440\\shptop7840\\shpright10800\\shpbottom7840\n"
                b"\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz1\n"
                b"{\\sp{\\sn shapeType}{\\sv 20}}{\\sp{\\sn fBehindDocument}{\\sv 1}}")
        self.assertEqual([page.count(line) for page in pages], [0, 1, 0])
        # page 3: the dashed rule is in the picture, cut to the rule's extent
        self.assertNotIn(b"shapeType}{\\sv 20}", pages[2])
        m = PICTURE.search(pages[2])
        self.assertLessEqual(abs(int(m.group("left")) - 1440), 20)
        self.assertLessEqual(abs(int(m.group("right")) - 10800), 20)
        self.assertLessEqual(int(m.group("bottom")) - int(m.group("top")), 40)

    def test_links_close_with_their_paragraph_and_only_safe_schemes_are_fields(self):
        rtf = self.convert("links")
        self.assertWellFormed(rtf)
        field = b"{\\field{\\*\\fldinst {\\b HYPERLINK }{\\b \"http://example.com/two\"}}\n{\\fldrslt{"
        # the link goes on into the next paragraph as a field of its own there
        self.assertEqual(rtf.count(field), 2)
        for part in rtf.split(field)[1:]:
            # each field ends before the brace that ends its paragraph's frame
            self.assertLess(part.index(b"\n}}}"), part.index(b"\\par"), part[:200])
        for words in (b"Start of a long link", b"continued in a new paragraph", b"Script link text"):
            self.assertIn(words, rtf)
        self.assertNotIn(b"javascript", rtf)
        self.assertEqual(rtf.count(b"HYPERLINK"), 2)

    def test_type_styles(self):
        rtf = self.convert("type-styles")
        self.assertWellFormed(rtf)
        # exactly the colours of the text, in the order of their first use
        self.assertEqual(colours(rtf), [make_pdfs.DARK_GREY, make_pdfs.NAVY])
        grey, navy = 1, 2
        first = {}
        for word, fmt in formatted_words(rtf):
            first.setdefault(word, fmt)
        want = {
            # TeX's sans bold extended: bold, a sans face, 14 points
            "Section": dict(b=1, f=10, fs=28),
            # bold by the font descriptor's flag and weight alone
            "Descriptor": dict(b=1, fs=24),
            "Dark": dict(b=0, cf=grey),
            "Navy": dict(b=0, cf=navy),
            # 80 % wide glyphs keep their 12 points and are written 80 % wide
            "Narrow": dict(b=0, fs=24, cf=0, charscalex=80),
            "Plain": dict(b=0, fs=24, cf=0, charscalex=100),
            "Stroked": dict(b=1),
            "Outlined": dict(b=0),
        }
        for word, fmt in want.items():
            got = first.get(word)
            self.assertIsNotNone(got, word)
            for key, value in fmt.items():
                default = 100 if key == "charscalex" else 0
                self.assertEqual(got.get(key, default), value, "%s: %s in %s" % (word, key, got))

    def test_feature_control_words(self):
        rtf = self.convert("features")
        self.assertWellFormed(rtf)
        text = rtf[rtf.index(b"{\\colortbl"):]
        checks = {
            "plain Arial": rb"\\f10 \\fs\d+ \\cf0 \\kerning0 Plain Helvetica text",
            "bold": rb"\{\\b Bold\}",
            "italic Times": rb"\{\\i \\f20 Italic\}",
            "red": rb"\{\\cf%d Red\}" % (colours(rtf).index((255, 0, 0)) + 1),
            "underline": rb"(\{\\ul [A-Za-z]\}){10}",
            "link": rb"\{\\field\{\\\*\\fldinst \{\\b HYPERLINK \}\{\\b \"http://example\.com/a\?b=1\"\}\}\n"
                    rb"\{\\fldrslt\{[^}]*Visit",
            # the blank after the bullet is placed: set smaller or spaced
            "bullet": rb"\{\\f0\\fs\d+ \\bullet \}(\{\\fs\d+(\\expndtw\d+)?  \}| )?First item",
            # Greek letters as themselves, no SYMBOL fields
            "greek": rb"\{\\f63 \\u945\\'3f\}\{\\f63 \\u946\\'3f\}\{\\f63 \\u947\\'3f\}",
            "cjk": rb"\{\\f63 \\u20013\\'3f\}\{\\f63 \\u25991\\'3f\}",
            "astral": rb"\{\\f63 \\u55357\\'3f\\u56832\\'3f\}",
            # place, properties and text all inside the shape instruction
            "vertical": rb"\{\\shp\{\\\*\\shpinst\\shpleft\d+\\shptop\d+\\shpright\d+\\shpbottom\d+\n"
                        rb"[^{}]*(\{\\sp\{\\sn \w+\}\{\\sv \d+\}\}\s*)*"
                        rb"\{\\sp\{\\sn txflTextFlow\}\{\\sv [23]\}\}\{\\shptxt [^}]*Vertical",
        }
        for name, pattern in checks.items():
            with self.subTest(feature=name):
                self.assertIsNotNone(re.search(pattern, text, re.S), "no %r in the page text" % pattern)
        self.assertEqual(text.count(b"\\bullet"), 2)
        # the bullet character itself is not written as text
        self.assertNotIn(b"\\u8226", text)


if __name__ == "__main__":
    WORDMILL = os.path.abspath(sys.argv.pop(1))
    unittest.main()
