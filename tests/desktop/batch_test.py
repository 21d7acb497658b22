#!/usr/bin/env python3
"""varnel --convert end to end: the real program with its carried bridge and
converters on corpus files, without a display.

    batch_test.py VARNEL WORDMILL CORPUS_DIR [unittest args]
"""
import os
import pty
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wordmill"))
import make_pdfs  # noqa: E402

VARNEL = WORDMILL = CORPUS = None
MINIMAL = "sample-files/minimal-document.pdf"
FOUR_PAGES = "sample-files/pdflatex-4-pages.pdf"
ENCRYPTED = "sample-files/libreoffice-writer-password.pdf"
LONG = "sample-files/GeoTopo-komprimiert.pdf"


def headless_env():
    """The environment of a job scheduler's node: no display at all."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    return env


class Batch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="varnel-batch-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.out = os.path.join(self.dir, "out")
        self.tmp = os.path.join(self.dir, "tmp")
        os.mkdir(self.tmp)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def corpus(self, name, as_name=None, folder=""):
        os.makedirs(self.path(folder), exist_ok=True)
        dest = self.path(folder, as_name or os.path.basename(name))
        shutil.copy(os.path.join(CORPUS, name), dest)
        return dest

    def long_pdf(self, name, folder):
        """A conversion that takes seconds on any machine: the corpus's
        longest document four times over (qpdf)."""
        os.makedirs(self.path(folder), exist_ok=True)
        dest = self.path(folder, name)
        src = os.path.join(CORPUS, LONG)
        subprocess.run(["qpdf", "--empty", "--pages", src, src, src, src, "--", dest], check=True)
        return dest

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def varnel(self, *args, timeout=600, cwd=None):
        # A temporary folder of its own, to see that each job cleans up.
        env = headless_env()
        env["TMPDIR"] = self.tmp
        return subprocess.run([VARNEL, *args], capture_output=True, timeout=timeout, env=env,
                              stdin=subprocess.DEVNULL, cwd=cwd)

    def failure_lines(self, r):
        return sorted(r.stderr.decode().splitlines())

    def test_help_and_version_print_and_exit(self):
        for args, expect in ((["--help"], "Usage: varnel"), (["-h"], "Usage: varnel"),
                             (["--version"], "varnel "), (["a.pdf", "--version"], "varnel ")):
            with self.subTest(args=args):
                r = self.varnel(*args)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertTrue(r.stdout.decode().startswith(expect), r.stdout)
        r = self.varnel("--help")
        for word in (b"--convert", b"--kind doc|rtf|txt|html|swf", b"--out DIR", b"FILE|FOLDER"):
            self.assertIn(word, r.stdout)

    def test_window_without_a_display_names_the_batch_mode(self):
        pdf = self.corpus(MINIMAL)
        for args in ([pdf], []):
            with self.subTest(args=args):
                r = self.varnel(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(b"no display", r.stderr)
                self.assertIn(b"varnel --convert", r.stderr)

    def test_usage_errors_exit_2(self):
        pdf = self.corpus(MINIMAL)
        cases = [
            (["--convert", "--out", self.out, pdf], "--convert needs --kind"),
            (["--convert", "--kind", "pdf", "--out", self.out, pdf], "unknown kind pdf"),
            (["--convert", "--kind", "rtf", pdf], "--convert needs --out DIR"),
            (["--convert", "--kind", "rtf", "--out", self.out], "needs at least one FILE or FOLDER"),
            (["--convert", "--kind", "rtf", "--out", self.out, "--fast", pdf], "unknown option --fast"),
            (["--convert", "--kind"], "--kind needs a value"),
            (["--kind", "rtf", "--out", self.out, "--convert", "--bogus"], "unknown option --bogus"),
            (["--convert", "--kind", "txt", "--editable", "--out", self.out, pdf], "--editable is for the kinds doc and rtf"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = self.varnel(*args)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, b"")
                self.assertIn(message.encode(), r.stderr)
                self.assertIn(b"Try 'varnel --help'", r.stderr)
        self.assertFalse(os.path.exists(self.out))

    def test_each_kind_converts_files_and_folders(self):
        # A folder (its PDFs only, in any letter case) and a file beside it.
        self.corpus(MINIMAL, folder="in")
        self.corpus(FOUR_PAGES, "Four.PDF", folder="in")
        self.write("in/readme.txt", b"not taken")
        single = self.corpus(MINIMAL, "single copy.pdf")
        cases = [
            ("doc", ".DOC", b"{\\rtf"), ("rtf", ".RTF", b"{\\rtf"), ("txt", ".TXT", b""),
            ("swf", ".SWF", b"WS"), ("html", None, b"<!DOCTYPE html"),
        ]
        for kind, suffix, magic in cases:
            with self.subTest(kind=kind):
                out = self.path("out-" + kind)
                r = self.varnel("--convert", "--kind", kind, "--out", out, self.path("in"), single)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
                names = ["minimal-document.pdf", "Four.PDF", "single copy.pdf"]
                for name in names:
                    target = (os.path.join(out, name + suffix) if suffix else
                              os.path.join(out, name.replace(".", "_"), "Html.html"))
                    with open(target, "rb") as f:
                        head = f.read(4096)
                    self.assertTrue(head, target)
                    self.assertTrue(head.startswith(magic) or magic in head, (target, head[:40]))
                expected = sorted(n + suffix for n in names) if suffix else sorted(n.replace(".", "_") for n in names)
                self.assertEqual(sorted(os.listdir(out)), expected)

    def test_same_output_as_wordmill_alone(self):
        src = self.corpus(FOUR_PAGES)
        # --editable reaches wordmill through the bridge, and only then.
        for switches in ([], ["--editable"]):
            with self.subTest(switches=switches):
                out = self.path("out" + "".join(switches))
                r = self.varnel("--convert", "--kind", "rtf", *switches, "--out", out, src)
                self.assertEqual(r.returncode, 0, r.stderr)
                alone = self.path("alone.rtf")
                subprocess.run([WORDMILL, "input=" + src, "output=" + alone] + switches, check=True,
                               capture_output=True)
                with open(alone, "rb") as a, open(os.path.join(out, "pdflatex-4-pages.pdf.RTF"), "rb") as b:
                    self.assertEqual(a.read(), b.read())

    def test_failures_one_line_each_with_reason_exit_1(self):
        good = self.corpus(MINIMAL, folder="in")
        garbage = self.write("in/garbage.pdf", b"this is not a PDF\n")
        empty = self.write("in/empty.pdf", b"")
        locked = self.corpus(ENCRYPTED, folder="in")
        with open(os.path.join(CORPUS, FOUR_PAGES), "rb") as f:
            whole = f.read()
        truncated = self.write("in/truncated.pdf", whole[: len(whole) // 3])
        missing = self.path("missing.pdf")
        # the same file name from another folder would overwrite the first
        twin = self.corpus(MINIMAL, folder="other")
        r = self.varnel("--convert", "--kind", "rtf", "--out", self.out, self.path("in"), missing, twin)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, b"")
        self.assertEqual(self.failure_lines(r), sorted([
            "varnel: %s: not a PDF or damaged" % garbage,
            "varnel: %s: not a PDF or damaged" % empty,
            "varnel: %s: not a PDF or damaged" % truncated,
            "varnel: %s: needs a password" % locked,
            "varnel: %s: file not found" % missing,
            "varnel: %s: same output name as %s" % (twin, good),
        ]))
        self.assertTrue(os.path.getsize(os.path.join(self.out, "minimal-document.pdf.RTF")) > 0)
        self.assertEqual(os.listdir(self.tmp), [])  # the job's tool files are gone

    def test_password_file_in_both_forms(self):
        # Two copies of the encrypted file, named on the command line by
        # paths relative to the current folder, and a plain file.
        plain = self.corpus(MINIMAL, folder="in")
        first = self.corpus(ENCRYPTED, "locked.pdf", folder="in")
        second = self.corpus(ENCRYPTED, "locked2.pdf", folder="other")
        right = b"openpassword"
        cases = [
            # (name, kind, password file, exit status, {file: reason})
            ("one for all", "rtf", right + b"\n", 0, {}),
            ("one for all, no line feed", "swf", right, 0, {}),
            ("table, CR LF", "doc",
             b"locked.pdf\t" + right + b"\r\nother/locked2.pdf\tguess\r\n", 1, {second: "wrong password"}),
            ("path before name", "rtf",
             b"locked2.pdf\tguess\n\nother/locked2.pdf\t" + right + b"\nlocked.pdf\t" + right + b"\n", 0, {}),
            ("wrong for all", "rtf", b"guess\n", 1, {first: "wrong password", second: "wrong password"}),
            ("none for one", "rtf", b"nothing.pdf\tx\nother/locked2.pdf\t" + right + b"\n", 1,
             {first: "needs a password"}),
            ("text takes none", "txt", right + b"\n", 1, {first: "needs a password", second: "needs a password"}),
        ]
        suffix = {"rtf": ".RTF", "doc": ".DOC", "swf": ".SWF", "txt": ".TXT"}
        for name, kind, content, status, failed in cases:
            with self.subTest(name):
                passwords = self.write("passwords", content)
                out = self.path("out-" + name)
                r = self.varnel("--convert", "--kind", kind, "--out", out, "--password-file", passwords,
                                "in/locked.pdf", "other/locked2.pdf", plain, cwd=self.dir)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(self.failure_lines(r),
                                 sorted("varnel: %s: %s" % (f, why) for f, why in failed.items()))
                for src in (plain, first, second):
                    target = os.path.join(out, os.path.basename(src) + suffix[kind])
                    self.assertEqual(os.path.exists(target), src not in failed, target)
                self.assertNotIn(right, r.stderr)
        self.assertEqual(os.listdir(self.tmp), [])

    def test_password_file_that_cannot_be_used_starts_nothing(self):
        pdf = self.corpus(ENCRYPTED)
        cases = [
            ("missing", None, 2, b"password file"),
            ("two lines, no tab", b"one\ntwo\n", 2, b"expected one line"),
            ("empty", b"", 2, b"expected one line"),
            ("table line without a tab", b"a.pdf\tpw\nb.pdf pw\n", 2, b"line 2 is not NAME<TAB>PASSWORD"),
        ]
        for name, content, status, message in cases:
            with self.subTest(name):
                passwords = self.path("absent") if content is None else self.write("passwords", content)
                r = self.varnel("--convert", "--kind", "rtf", "--out", self.out, "--password-file", passwords, pdf)
                self.assertEqual(r.returncode, status)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(self.out))
    def test_subfolders_are_mirrored_under_out(self):
        # the same file name in two folders is no clash: each has its own
        self.corpus(MINIMAL, folder="in")
        self.corpus(MINIMAL, folder="in/sub")
        self.corpus(FOUR_PAGES, folder="in/sub/deeper")
        os.makedirs(self.path("in", "empty-sub"))
        self.write("in/empty-sub/readme.txt", b"no PDF here")
        r = self.varnel("--convert", "--kind", "txt", "--out", self.out, self.path("in"))
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        found = sorted(os.path.relpath(os.path.join(d, f), self.out) for d, _, fs in os.walk(self.out) for f in fs)
        self.assertEqual(found, ["minimal-document.pdf.TXT", "sub/deeper/pdflatex-4-pages.pdf.TXT",
                                 "sub/minimal-document.pdf.TXT"])

    def test_no_pdf_found_is_an_error(self):
        os.makedirs(self.path("in", "sub"))
        self.write("in/sub/notes.txt", b"not a PDF")
        r = self.varnel("--convert", "--kind", "rtf", "--out", self.out, self.path("in"))
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"no PDF files to convert", r.stderr)

    def test_losses_are_reported_as_converted_with_warnings(self):
        bad = self.write("bad image.pdf", make_pdfs.fixture("bad-inline-image:/W 0 /H 2 /BPC 8 /CS /G"))
        good = self.corpus(MINIMAL)
        for kind, suffix in (("rtf", ".RTF"), ("swf", ".SWF")):
            with self.subTest(kind=kind):
                r = self.varnel("--convert", "--kind", kind, "--out", self.out, bad, good)
                self.assertEqual(r.returncode, 0)
                self.assertEqual(r.stderr.decode().splitlines(), ["varnel: %s: converted with warnings" % bad])
                self.assertTrue(os.path.getsize(os.path.join(self.out, "bad image.pdf" + suffix)) > 0)

    def test_failed_conversions_leave_nothing_in_out(self):
        # no empty HTML folder, no partial text or RTF, no temporary file
        garbage = self.write("garbage.pdf", b"%PDF-1.4\nnot really\n")
        for kind in ("html", "txt", "rtf"):
            with self.subTest(kind=kind):
                r = self.varnel("--convert", "--kind", kind, "--out", self.out, garbage)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(os.listdir(self.out), [])

    def test_stop_signal_ends_the_job_without_leftovers(self):
        # Ctrl+C reaches the whole process group, converters included;
        # SIGTERM comes to varnel alone, which must stop its converters
        for name in ("a/one.pdf", "b/two.pdf", "three.pdf"):
            self.long_pdf(os.path.basename(name), os.path.join("in", os.path.dirname(name)))
        for sig, whole_group, code in ((signal.SIGINT, True, 130), (signal.SIGTERM, False, 143)):
            with self.subTest(signal=sig.name):
                shutil.rmtree(self.out, True)
                env = headless_env()
                env["TMPDIR"] = self.tmp
                p = subprocess.Popen([VARNEL, "--convert", "--kind", "rtf", "--out", self.out, self.path("in")],
                                     env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True)
                time.sleep(1.5)
                if whole_group:
                    os.killpg(p.pid, sig)
                else:
                    p.send_signal(sig)
                out, err = p.communicate(timeout=120)
                self.assertEqual(p.returncode, code, err)
                self.assertIn(b"Stopped: converted 0 of 3 files", err)
                # no partial RTF, no temporary file, no empty mirrored folder
                self.assertEqual(os.listdir(self.out) if os.path.isdir(self.out) else [], [])
                self.assertEqual(os.listdir(self.tmp), [])  # the job folder is gone

    def test_killed_outright_leaves_no_file_and_the_next_job_sweeps_its_folder(self):
        # SIGKILL runs no handler: the converter's output has no name until
        # it is complete, and the job folder is swept by the next job
        self.long_pdf("long.pdf", "in")
        env = headless_env()
        env["TMPDIR"] = self.tmp
        p = subprocess.Popen([VARNEL, "--convert", "--kind", "rtf", "--out", self.out, self.path("in")],
                             env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)
        time.sleep(1.5)
        os.killpg(p.pid, signal.SIGKILL)
        p.wait(timeout=60)
        self.assertEqual([f for _, _, fs in os.walk(self.out) for f in fs], [])
        self.assertEqual(len(os.listdir(self.tmp)), 1)  # the killed job's folder
        r = self.varnel("--convert", "--kind", "rtf", "--out", self.path("out2"), self.corpus(MINIMAL))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(os.listdir(self.tmp), [])

    def test_output_folder_unwritable_starts_nothing(self):
        pdf = self.corpus(MINIMAL)
        locked = self.path("locked")
        os.mkdir(locked, 0o555)
        for out in (locked, os.path.join(pdf, "below-a-file")):
            with self.subTest(out=out):
                r = self.varnel("--convert", "--kind", "txt", "--out", out, pdf)
                self.assertEqual(r.returncode, 2)
                self.assertIn(b"cannot be created or written", r.stderr)
        self.assertEqual(os.listdir(locked), [])

    def test_home_folder_and_missing_out_folder(self):
        pdf = self.corpus(MINIMAL)
        env = headless_env()
        env["HOME"] = self.dir
        r = subprocess.run([VARNEL, "--convert", "--kind", "txt", "--out", "~/made/here", pdf],
                           capture_output=True, env=env, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(self.path("made", "here", "minimal-document.pdf.TXT")))

    def test_progress_line_on_a_terminal(self):
        pdf = self.corpus(MINIMAL)
        garbage = self.write("garbage.pdf", b"nope")
        pid, fd = pty.fork()
        if pid == 0:
            os.execve(VARNEL, [VARNEL, "--convert", "--kind", "txt", "--out", self.out, pdf, garbage],
                      headless_env())
        seen = b""
        while True:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 1)
        text = seen.decode()
        self.assertIn("[2/2] converted 1, failed 1", text)
        self.assertIn("varnel: %s: not a PDF or damaged" % garbage, text)
        self.assertIn("Converted 1 of 2 files into", text)


if __name__ == "__main__":
    VARNEL, WORDMILL, CORPUS = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
