#!/usr/bin/env python3
"""Converts every hostile case with wordmill and pdf2swf and checks that each
run ends in one of the converters' documented ways: never a signal, a hang,
unbounded memory, or a file left anywhere but the destination.

wordmill:  exit 0 with a complete RTF file, possibly after page errors
           ("Error:" / "Page N: ..." pairs on standard output); exit 3 the
           same, with pages cut at their work budget or images left out (one
           "wordmill: warning: page N: ..." line each on standard error); or
           exit 255 with "Error:" and one message line, or "Internal error:
           ", on standard output; or exit 255 with one line on standard error
           (a general exception); or exit 1 with the JPEG encoder's message
           on standard error. A failure leaves no RTF file.
pdf2swf:   exit 0, or 3 when pages lost content, with a whole SWF file
           (signature, version, length field matching the data) and, as it
           runs with -q, nothing on standard error (no message of the PDF
           core or the JPEG library); or a non-zero exit with "pdf2swf: ..."
           lines on standard error and no output file.
Cases whose page tree the core cannot read whole (cases.REPORTED) must not
end with exit 0 and nothing said. Cases that leave something out of a page
(cases.LEFT_OUT) must say so: the
converter's warning line for the page names what was left out (pdf2swf
then runs without -q, and its warning lines are its only standard error).

"""

import argparse
import concurrent.futures
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases as case_maker  # noqa: E402


class Result:
    def __init__(self, name, tool):
        self.name, self.tool = name, tool
        self.problem = None
        self.outcome = ""
        self.seconds = 0.0
        self.rss_mb = 0.0


def current_rss_mb(pid):
    try:
        with open("/proc/%d/statm" % pid) as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / float(1 << 20)
    except (OSError, ValueError, IndexError):
        return 0.0


def high_water_mb(pid):
    """The process's peak resident set since its exec (VmHWM), 0 when gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024.0
    except (OSError, ValueError, IndexError):
        pass
    return 0.0


def run_bounded(argv, cwd, env, timeout, mem_mb, rss_mb):
    """Runs argv; returns (status, stdout, stderr, seconds, peak RSS MB).
    status is the exit code, -signal, "timeout" or "memory" (resident set
    above rss_mb: the run is stopped there)."""
    def limits():
        os.setsid()
        if mem_mb:
            resource.setrlimit(resource.RLIMIT_AS, (mem_mb << 20, mem_mb << 20))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    out = tempfile.TemporaryFile()
    err = tempfile.TemporaryFile()
    start = time.monotonic()
    proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                            preexec_fn=limits)
    status = None
    peak = 0.0
    while True:
        pid, raw, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            status = os.waitstatus_to_exitcode(raw)
            break
        peak = max(peak, high_water_mb(proc.pid))
        over_time = time.monotonic() - start > timeout
        over_memory = rss_mb and current_rss_mb(proc.pid) > rss_mb
        if over_time or over_memory:
            os.killpg(proc.pid, signal.SIGKILL)
            pid, raw, usage = os.wait4(proc.pid, 0)
            status = "timeout" if over_time else "memory"
            break
        time.sleep(0.02)
    proc.returncode = 0  # reaped above
    seconds = time.monotonic() - start
    out.seek(0)
    err.seek(0)
    # The rusage peak counts the forked runner's own pages before the exec;
    # the sampled high-water mark does not (it misses only the last 20 ms).
    return status, out.read(), err.read(), seconds, peak or usage.ru_maxrss / 1024.0


SANITIZER_MARKS = (b"AddressSanitizer", b"LeakSanitizer", b"runtime error:", b"UndefinedBehaviorSanitizer")


def sanitizer_report(stderr):
    return any(m in stderr for m in SANITIZER_MARKS)


WORDMILL_PAGE_CUT = re.compile(rb"(?m)^wordmill: warning: page \d+: [^\n]*\n")
# What a converter left out of the whole document (font encodings it cut).
WORDMILL_DOCUMENT_CUT = re.compile(rb"(?m)^wordmill: warning: left out [^\n]*\n")
WORDMILL_WARNING = re.compile(rb"(?m)^wordmill: warning: [^\n]*\n")
PDF2SWF_WARNING = re.compile(rb"(?m)^pdf2swf: warning: [^\n]*\n")


def check_left_out(tool, expected, err):
    """The warning lines must name what the case leaves out; returns the
    problem, or None, and standard error without pdf2swf's warnings."""
    pattern = WORDMILL_WARNING if tool == "wordmill" else PDF2SWF_WARNING
    lines = pattern.findall(err)
    if tool == "pdf2swf":
        err = pattern.sub(b"", err)
    # A page cut at its budget before it came to the item has said so too
    # (a slow build can reach the page's time first).
    cut = any(b"the rest of" in line for line in lines)
    if expected and not cut and not any(expected.encode() in line for line in lines):
        return "no warning naming %r: %r" % (expected, b"".join(lines)[:300]), err
    return None, err


def check_wordmill(status, out, err, folder):
    cut = WORDMILL_PAGE_CUT.findall(err) + WORDMILL_DOCUMENT_CUT.findall(err)[:1]
    if len(cut) != len(set(cut)):
        return "a page warned twice of the same: %r" % err[:200]
    err = WORDMILL_DOCUMENT_CUT.sub(b"", WORDMILL_PAGE_CUT.sub(b"", err), count=1)
    rtf_path = os.path.join(folder, "out.rtf")
    rtf = open(rtf_path, "rb").read() if os.path.exists(rtf_path) else None
    complete = rtf is not None and rtf.startswith(b"{\\rtf") and rtf.endswith(b"}\r\n")
    lines = out.decode("latin-1").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    # Standard output: "Error:" / message pairs, the last may be an internal error.
    i, pairs, internal = 0, 0, False
    while i < len(lines):
        if lines[i].startswith("Internal error: "):
            internal = True
            i = len(lines)
            break
        if lines[i] != "Error:" or i + 1 >= len(lines) or not lines[i + 1]:
            return "unexpected standard output %r" % out[:200]
        i += 2
        pairs += 1
    page_errors = all(lines[k].startswith("Page ") for k in range(1, 2 * pairs, 2))
    if status in (0, 3):
        if internal or not page_errors:
            return "exit %d after a fatal report" % status
        if err:
            return "exit %d with standard error %r" % (status, err[:200])
        if (status == 3) != bool(cut):
            return "exit %d with %d warning lines" % (status, len(cut))
        if not complete:
            return "exit %d without a complete RTF file" % status
        return None
    if rtf is not None:
        return "failure (exit %r) left the RTF file behind" % status
    if status == 255:
        if internal or pairs:
            return None
        if err.count(b"\n") == 1 and not out:
            return None
        return "exit 255 without a report (stdout %r, stderr %r)" % (out[:200], err[:200])
    if status == 1 and err and not out:
        return None
    return "exit status %r" % status


def check_pdf2swf(status, out, err, folder):
    swf_path = os.path.join(folder, "out.swf")
    if status in (0, 3):
        if err:
            return "exit 0 with standard error %r" % err[:200]
        if not os.path.exists(swf_path):
            return "exit 0 without a movie"
        data = open(swf_path, "rb").read()
        if len(data) < 8 or data[:3] not in (b"FWS", b"CWS"):
            return "exit 0 with no SWF signature"
        length = struct.unpack("<I", data[4:8])[0]
        body = data[8:]
        if data[:1] == b"C":
            try:
                body = zlib.decompress(body)
            except zlib.error:
                return "exit 0 with a damaged compressed movie"
        if length != len(body) + 8:
            return "exit 0 with a movie of %d bytes whose header says %d" % (len(body) + 8, length)
        return None
    if status in (1, 2):
        if os.path.exists(swf_path):
            return "failure left the movie behind"
        text = err.decode("latin-1")
        if not text or not all(l.startswith("pdf2swf: ") or l.startswith(" ") or l.startswith("Usage")
                                or not l for l in text.split("\n")):
            return "failure without a pdf2swf message: %r" % err[:200]
        return None
    return "exit status %r" % status


def run_case(name, data, tools, args):
    results = []
    root = tempfile.mkdtemp(prefix="varnel-hostile-")
    try:
        src = os.path.join(root, "in.pdf")
        with open(src, "wb") as f:
            f.write(data)
        for tool, exe in tools:
            work = os.path.join(root, tool + "-work")
            tmp = os.path.join(root, tool + "-tmp")
            home = os.path.join(root, tool + "-home")
            for d in (work, tmp, home):
                os.mkdir(d)
            env = dict(os.environ, TMPDIR=tmp, HOME=home, XDG_CACHE_HOME=os.path.join(home, ".cache"))
            env.pop("VARNEL_TRACE_LOG", None)
            expected = case_maker.LEFT_OUT.get(name, {}).get(tool)
            # The sample that is encrypted is opened with its user password.
            password = "openpassword" if args.samples and "password" in name else None
            if tool == "wordmill":
                argv = [exe, "input=" + src, "output=out.rtf"] + (["--pswd=" + password] if password else [])
            else:
                argv = [exe, "-s", "framerate=0.5", "-z", src, "-o", "out.swf"] + (
                    ["-P", password] if password else [])
                if expected is None:
                    argv.insert(1, "-q")
            status, out, err, secs, rss = run_bounded(argv, work, env, args.timeout, args.mem_mb, args.rss_mb)
            r = Result(name, tool)
            r.seconds, r.rss_mb = secs, rss
            r.outcome = str(status)
            if status == "timeout":
                r.problem = "no end within %d s" % args.timeout
            elif status == "memory":
                r.problem = "resident memory above %d MB" % args.rss_mb
            elif status < 0:
                r.problem = "killed by signal %d" % -status
            elif sanitizer_report(err):
                r.problem = "sanitizer report: " + err.decode("latin-1")[:1500]
            else:
                if expected is not None:
                    r.problem, err = check_left_out(tool, expected, err)
                check = check_wordmill if tool == "wordmill" else check_pdf2swf
                r.problem = r.problem or check(status, out, err, work)
                if not r.problem and status == 0 and not out and not err and \
                        tool in case_maker.REPORTED.get(name, ()):
                    r.problem = "pages the core cannot read passed in silence"
            if r.problem is None and args.samples and status != 0:
                r.problem = "a sample document failed to convert (exit %d): %r %r" % (status, out[:300], err[:300])
            if r.problem is None and args.samples and (WORDMILL_PAGE_CUT.search(err) or
                                                       WORDMILL_DOCUMENT_CUT.search(err)):
                r.problem = "a sample page was cut at its work budget: %r" % err[:300]
            if r.problem is None:
                allowed = {"out.rtf"} if tool == "wordmill" else {"out.swf"}
                stray = [p for p in sorted(os.listdir(work)) if p not in allowed]
                stray += [os.path.join("TMPDIR", p) for p in sorted(os.listdir(tmp))]
                stray += [os.path.join("HOME", p) for p in sorted(os.listdir(home))]
                if stray:
                    r.problem = "files left behind: %s" % ", ".join(stray)
            if r.problem and args.keep:
                os.makedirs(args.keep, exist_ok=True)
                with open(os.path.join(args.keep, name + ".pdf"), "wb") as f:
                    f.write(data)
            results.append(r)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return results


def read_findings(paths):
    """Lines "case-name:tool  # why" -> {(case-name, tool)}."""
    found = set()
    for path in paths:
        for line in open(path):
            line = line.split("#")[0].strip()
            if line:
                name, _, tool = line.rpartition(":")
                found.add((name, tool))
    return found


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--wordmill")
    ap.add_argument("--pdf2swf")
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--per-file", type=int, default=20, help="mutations per sample file")
    ap.add_argument("--seed", default="2026")
    ap.add_argument("--timeout", type=int, default=60, help="seconds per conversion")
    ap.add_argument("--rss-mb", type=int, default=1024, help="resident-memory bound, 0 for none")
    ap.add_argument("--mem-mb", type=int, default=0,
                    help="address-space limit, a safety net for the machine; 0 for none (sanitizers)")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--only", action="append", default=[], help="run only cases whose name has this text")
    ap.add_argument("--skip", action="append", default=[], help="leave out the cases listed in this file")
    ap.add_argument("--findings", action="append", default=[], help="run only the cases listed in this file")
    ap.add_argument("--every", type=int, default=1, help="take every n-th mutation of the samples")
    ap.add_argument("--keep", help="folder to copy failing inputs into")
    ap.add_argument("--samples", action="store_true",
                    help="convert the sample PDFs unchanged instead; each must succeed")
    ap.add_argument("--verbose", action="store_true", help="one line per conversion")
    ap.add_argument("--inputs", action="append", default=[],
                    help="convert the files of this folder instead (fuzzer findings, for example)")
    args = ap.parse_args()

    tools = [(t, os.path.abspath(getattr(args, t))) for t in ("wordmill", "pdf2swf") if getattr(args, t)]
    skip = read_findings(args.skip)
    findings = read_findings(args.findings)
    if args.inputs:
        made = [(os.path.basename(p), open(p, "rb").read()) for d in args.inputs
                for p in sorted(os.path.join(d, n) for n in os.listdir(d))]
    elif args.samples:
        made = [("sample-" + os.path.splitext(n)[0], open(p, "rb").read()) for n, p in case_maker.sample_files(args.corpus)]
    else:
        made = case_maker.all_cases(args.corpus, args.per_file, args.seed)
    todo = []
    for index, (name, data) in enumerate(made):
        if args.only and not any(o in name for o in args.only):
            continue
        if name.startswith("mut-") and index % args.every and not findings:
            continue
        mine = [(t, exe) for t, exe in tools if (name, t) not in skip]
        if args.findings:
            mine = [(t, exe) for t, exe in mine if (name, t) in findings]
        if mine:
            todo.append((name, data, mine))

    failures, results = [], []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for rs in pool.map(lambda c: run_case(c[0], c[1], c[2], args), todo):
            for r in rs:
                results.append(r)
                if args.verbose:
                    print("%-60s %-8s exit %-7s %6.1f s %6.0f MB" % (r.name, r.tool, r.outcome, r.seconds, r.rss_mb),
                          flush=True)
                if r.problem:
                    failures.append(r)
                    print("FAIL %s (%s): %s" % (r.name, r.tool, r.problem), flush=True)

    for tool, _ in tools:
        mine = [r for r in results if r.tool == tool]
        if not mine:
            continue
        outcomes = {}
        for r in mine:
            outcomes[r.outcome] = outcomes.get(r.outcome, 0) + 1
        worst = max(mine, key=lambda r: r.rss_mb)
        slow = max(mine, key=lambda r: r.seconds)
        print("%s: %d inputs, exits %s, %d failed; peak RSS %.0f MB (%s), slowest %.1f s (%s)"
              % (tool, len(mine), dict(sorted(outcomes.items())), sum(1 for r in mine if r.problem),
                 worst.rss_mb, worst.name, slow.seconds, slow.name))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
