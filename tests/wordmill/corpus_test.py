#!/usr/bin/env python3
"""wordmill on every PDF of the sample corpus: no crash, no hang, exit code 0,
nothing on the consoles, and an RTF document with one section and one body
paragraph per page (its pictures and shapes stacked in order), balanced groups
and the closing brace.

Usage: corpus_test.py WORDMILL CORPUS_DIR
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

PASSWORDS = {"libreoffice-writer-password.pdf": "openpassword"}
# A page's body paragraph: its pictures (the page picture, then the PDF's
# images that stand alone), each a PNG or JPEG in a picture shape behind the
# text, then its rules and boxes as line and rectangle shapes.
PICTURE = (rb"\{\\shp\{\\\*\\shpinst\\shpleft-?\d+\\shptop-?\d+\\shpright-?\d+\\shpbottom-?\d+\n"
           rb"[^\n]*\\shpfblwtxt1\\shpz\d+\n[^\n]*fBehindDocument[^\n]*\n"
           rb"\{\\sp\{\\sn posrelh\}\{\\sv 1\}\}\{\\sp\{\\sn posrelv\}\{\\sv 1\}\}\n"
           rb"(?:\{\\sp\{\\sn fFlipH\}\{\\sv [01]\}\}\{\\sp\{\\sn fFlipV\}\{\\sv [01]\}\}\n)?"
           rb"\{\\sp\{\\sn pib\}\{\\sv \{\\pict\\(?:png|jpeg)blip"
           rb"\\picw\d+ \\pich\d+\n\\picwgoal\d+ \\pichgoal\d+\n\\picscalex100 \\picscaley100\n"
           rb"(?:[0-9a-f]{2})+\n\}\}\}\}\}")
SHAPE = rb"\{\\shp\{\\\*\\shpinst\\shpleft[^\n]*\n[^\n]*\\shpfblwtxt1\\shpz\d+\n[^\n]*\}\}\n"
BODY = re.compile(rb"\{\\pard\\plain\\fs2\\sl-20\\slmult0 ((?:" + PICTURE + rb")*(?:" + SHAPE + rb")*)\\par\}")


def page_count(pdf, password):
    args = ["pdfinfo"] + (["-upw", password] if password else []) + [pdf]
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    return int(re.search(r"^Pages:\s+(\d+)", out, re.M).group(1))


def group_depth_ok(rtf):
    depth, i = 0, 0
    while i < len(rtf):
        c = rtf[i]
        if c == 0x5C:
            i += 2
            continue
        if c == 0x7B:
            depth += 1
        elif c == 0x7D:
            depth -= 1
            if depth < 0 or (depth == 0 and i != len(rtf) - 3):
                return False
        i += 1
    return depth == 0


def check(wordmill, pdf, work):
    name = os.path.basename(pdf)
    out = os.path.join(work, name + ".rtf")
    args = [wordmill, "input=" + pdf, "output=" + out]
    if name in PASSWORDS:
        args.append("--pswd=" + PASSWORDS[name])
    try:
        r = subprocess.run(args, capture_output=True, timeout=300)
    except subprocess.TimeoutExpired:
        return "hangs"
    if r.returncode != 0 or r.stdout or r.stderr:
        return "exit %d, stdout %r, stderr %r" % (r.returncode, r.stdout[:200], r.stderr[:200])
    with open(out, "rb") as f:
        rtf = f.read()
    os.unlink(out)
    pages = page_count(pdf, PASSWORDS.get(name))
    problems = []
    if not rtf.startswith(b"{\\rtf \\ansi\\ansicpg1252\\deff0\\viewkind1\\margt750\\margb620\r\n{\\fonttbl"):
        problems.append("prolog")
    # a section per page: a break between pages, none after the last
    if rtf.endswith(b"\\sect\\sectd\\pard\\plain\r\n}\r\n") or not rtf.endswith(b"}\r\n"):
        problems.append("ending")
    if rtf.count(b"\\sect\\sectd\\pard\\plain\r\n") != max(pages - 1, 0):
        problems.append("section breaks")
    bodies = BODY.findall(rtf)
    if len(bodies) != pages:
        problems.append("page bodies")
    # stacked in the order written: each above the one before
    for body in bodies:
        z = [int(n) for n in re.findall(rb"\\shpz(\d+)\n", body)]
        if z != sorted(set(z)):
            problems.append("stacking %r" % z[:10])
            break
    if rtf.count(b"{\\colortbl;") != 1:
        problems.append("colour table")
    if not group_depth_ok(rtf):
        problems.append("unbalanced groups")
    return ", ".join(problems)


def main():
    wordmill, corpus = sys.argv[1], sys.argv[2]
    pdfs = sorted(glob.glob(os.path.join(corpus, "**", "*.pdf"), recursive=True))
    if not pdfs:
        print("no PDFs under", corpus)
        return 1
    work = tempfile.mkdtemp(prefix="wordmill-corpus-")
    failures = 0
    try:
        for pdf in pdfs:
            problem = check(wordmill, pdf, work)
            print("%-40s %s" % (os.path.basename(pdf), problem or "ok"))
            failures += bool(problem)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
