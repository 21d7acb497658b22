#!/usr/bin/env python3
"""Opens wordmill's RTF in a real word processor and measures what survived.

Every PDF is converted with wordmill, the RTF files are converted to PDF by
LibreOffice headless (one private profile per run), and the words of the
source and of LibreOffice's PDF are read with `pdftotext -bbox`. Each source
page is paired with the result page that shares most of its words; a source
word counts as found when the same word stands on that page;
it counts as in place when the nearest such word's left edge and vertical
centre lie within 6 pt of the source's.

Prints one row per file: words in the source, words found, and the share of
the source words that stand within 6 pt of their place.

  fidelity.py --wordmill PATH [--min-found F] [--min-placed F] PDF...

With --min-found/--min-placed the run fails when the totals fall below the
given shares (0..1), or when wordmill or LibreOffice fail on a file.
"""
import argparse
import html
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata
from collections import Counter, defaultdict

PASSWORDS = {"libreoffice-writer-password.pdf": "openpassword"}
PLACE_TOLERANCE = 6.0
WORD = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>')


def page_words(pdf, password=None):
    """List of pages, each a list of (text, x, ycentre)."""
    pw = ["-upw", password] if password else []
    # wordmill lays a page out in its crop box, as viewers show it
    out = subprocess.run(["pdftotext", *pw, "-cropbox", "-bbox", pdf, "-"], capture_output=True, timeout=300)
    pages = []
    for chunk in out.stdout.decode("utf-8", "replace").split("<page ")[1:]:
        words = []
        for m in WORD.finditer(chunk):
            text = unicodedata.normalize("NFKC", html.unescape(m.group(5))).strip()
            if text:
                x0, y0, y1 = float(m.group(1)), float(m.group(2)), float(m.group(4))
                words.append((text, x0, (y0 + y1) / 2))
        pages.append(words)
    return pages


def best_page(words, result_pages, used):
    """The result page that shares the most words with the source page.

    LibreOffice may lay a source page out over more than one page (a page
    picture it cannot float behind the text takes a page of its own), so the
    page that holds a source page's text is looked up rather than assumed."""
    want = Counter(t for t, _, _ in words)
    best, best_n = None, 0
    for n, page in enumerate(result_pages):
        if n in used:
            continue
        have = Counter(t for t, _, _ in page)
        common = sum((want & have).values())
        if common > best_n:
            best, best_n = n, common
    return best


def compare(source_pages, result_pages):
    total = found = placed = 0
    used = set()
    for words in source_pages:
        pool = defaultdict(list)
        n = best_page(words, result_pages, used)
        if n is not None:
            used.add(n)
            for text, x, y in result_pages[n]:
                pool[text].append([x, y, False])
        for text, x, y in words:
            total += 1
            best, best_d = None, None
            for cand in pool.get(text, []):
                if cand[2]:
                    continue
                d = math.hypot(cand[0] - x, cand[1] - y)
                if best_d is None or d < best_d:
                    best, best_d = cand, d
            if best is not None:
                best[2] = True
                found += 1
                if best_d <= PLACE_TOLERANCE:
                    placed += 1
    return total, found, placed


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--wordmill", required=True)
    ap.add_argument("--min-found", type=float)
    ap.add_argument("--min-placed", type=float)
    ap.add_argument("pdfs", nargs="+")
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="wordmill-fidelity-")
    failures = []
    try:
        rtfs = {}
        for pdf in args.pdfs:
            name = os.path.basename(pdf)
            rtf = os.path.join(work, os.path.splitext(name)[0] + ".rtf")
            cmd = [args.wordmill, "input=" + pdf, "output=" + rtf]
            if name in PASSWORDS:
                cmd.append("--pswd=" + PASSWORDS[name])
            r = subprocess.run(cmd, capture_output=True, timeout=600)
            if r.returncode != 0:
                failures.append("%s: wordmill exit %d %s" % (name, r.returncode, r.stdout + r.stderr))
                continue
            rtfs[pdf] = rtf

        outdir = os.path.join(work, "lo")
        profile = "file://" + os.path.join(work, "profile")
        if rtfs:
            subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore",
                            "--convert-to", "pdf", "--outdir", outdir, *rtfs.values()],
                           capture_output=True, timeout=1800)

        print("%-34s %8s %8s %7s %8s" % ("file", "source", "found", "found%", "in 6pt%"))
        sums = [0, 0, 0]
        for pdf, rtf in rtfs.items():
            name = os.path.basename(pdf)
            result = os.path.join(outdir, os.path.splitext(os.path.basename(rtf))[0] + ".pdf")
            if not os.path.exists(result):
                failures.append("%s: LibreOffice did not convert the RTF" % name)
                continue
            src = page_words(pdf, PASSWORDS.get(name))
            total, found, placed = compare(src, page_words(result))
            for i, v in enumerate((total, found, placed)):
                sums[i] += v
            print("%-34s %8d %8d %6.1f%% %7.1f%%" % (name[:34], total, found, pct(found, total),
                                                    pct(placed, total)))
        print("%-34s %8d %8d %6.1f%% %7.1f%%" % ("TOTAL", sums[0], sums[1], pct(sums[1], sums[0]),
                                                pct(sums[2], sums[0])))
        sys.stdout.flush()
        if args.min_found is not None and sums[0] and sums[1] / sums[0] < args.min_found:
            failures.append("found %.3f < %.3f" % (sums[1] / sums[0], args.min_found))
        if args.min_placed is not None and sums[0] and sums[2] / sums[0] < args.min_placed:
            failures.append("in place %.3f < %.3f" % (sums[2] / sums[0], args.min_placed))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL:", f, file=sys.stderr)
    return 1 if failures else 0


def pct(a, b):
    return 100.0 * a / b if b else 100.0


if __name__ == "__main__":
    sys.exit(main())
