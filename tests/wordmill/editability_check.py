#!/usr/bin/python3
"""wordmill --editable on the documents of a bars file, measured with the
shared editability measure (tables, flow, images; method in its header):
each document's scores must reach its bars.

  editability_check.py --wordmill PATH --measure editability.py
                       --bars FILE --corpus DIR [--corpus DIR...] [--keep DIR]

A bars line: a PDF's path under one of the corpus folders, an optional
page range FIRST-LAST (only those pages are converted and measured), then
the least tables, flow and images scores ("-": not checked); "#" starts a
comment.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

import fidelity


def read_bars(path):
    bars = []
    for line in open(path, encoding="utf-8"):
        line = line.split("#", 1)[0].split()
        if not line:
            continue
        name, rest = line[0], line[1:]
        pages = None
        if rest and "-" in rest[0] and rest[0][0].isdigit():
            pages = tuple(int(n) for n in rest.pop(0).split("-"))
        bars.append((name, pages, [None if v == "-" else float(v) for v in rest[:3]]))
    return bars


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--wordmill", required=True)
    ap.add_argument("--measure", required=True, help="the editability measure (editability.py)")
    ap.add_argument("--bars", required=True)
    ap.add_argument("--corpus", action="append", required=True)
    ap.add_argument("--keep")
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="wordmill-editability-")
    store = os.path.abspath(args.keep) if args.keep else work
    pdfs, rtfs = os.path.join(store, "pdf"), os.path.join(store, "rtf")
    os.makedirs(pdfs, exist_ok=True)
    os.makedirs(rtfs, exist_ok=True)
    faults = []
    try:
        bars = read_bars(args.bars)
        for name, pages, _ in bars:
            src = next((os.path.join(c, name) for c in args.corpus if os.path.exists(os.path.join(c, name))), None)
            if src is None:
                faults.append("%s: not in the corpus" % name)
                continue
            pdf = os.path.join(pdfs, fidelity.stem(name) + ".pdf")
            if pages:
                subprocess.run(["qpdf", "--empty", "--pages", src, "%d-%d" % pages, "--", pdf], check=True)
            else:
                shutil.copyfile(src, pdf)
            err = fidelity.convert_wordmill(args.wordmill, pdf, os.path.join(rtfs, fidelity.stem(name) + ".rtf"),
                                            ["--editable"])
            if err:
                faults.append("%s: %s" % (name, err))
        env = dict(os.environ, EDIT_LO_PROFILE=os.path.join(work, "profile"))
        out = os.path.join(work, "scores.json")
        r = subprocess.run([sys.executable, args.measure, "--batch", pdfs, rtfs, "--json", out], env=env,
                           capture_output=True, timeout=1800)
        sys.stdout.write(r.stdout.decode("utf-8", "replace"))
        if r.returncode != 0 or not os.path.exists(out):
            faults.append("the measure failed: %s" % r.stderr.decode("utf-8", "replace")[-500:])
        else:
            scores = json.load(open(out))["documents"]
            for name, _, least in bars:
                doc = scores.get(fidelity.stem(name), {})
                for kind, bar in zip(("tables", "flow", "images"), least):
                    got = doc.get(kind)
                    if bar is not None and (got is None or got < bar):
                        faults.append("%s: %s %s below %.2f" % (name, kind, got, bar))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in faults:
        print("FAIL " + f)
    print("%d documents, %d below their bars" % (len(read_bars(args.bars)), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
