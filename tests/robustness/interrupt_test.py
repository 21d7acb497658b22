#!/usr/bin/env python3
"""Stopping a converter part way leaves nothing half-written: wordmill and
pdf2swf, stopped by SIGINT, SIGTERM, SIGHUP or SIGKILL at a few moments of a long
conversion, or running into a full disk (a file-size limit), leave no file
under the destination's name and no temporary file, and an older file of
that name stays as it was.

    interrupt_test.py WORDMILL PDF2SWF LONG_PDF [unittest args]
"""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

WORDMILL = PDF2SWF = LONG_PDF = None
OLDER = b"an older output that must survive\n"


def command(tool, src, dest):
    if tool == "wordmill":
        return [WORDMILL, "input=" + src, "output=" + dest]
    return [PDF2SWF, "-q", "-z", src, "-o", dest]


class Interrupts(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="varnel-interrupt-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.src = os.path.join(self.dir, "long.pdf")
        shutil.copy(LONG_PDF, self.src)
        self.out = os.path.join(self.dir, "out")
        os.mkdir(self.out)
        # the converters' own temporary files (the page picture) go here
        self.env = dict(os.environ, TMPDIR=os.path.join(self.dir, "tmp"))
        os.mkdir(self.env["TMPDIR"])

    def assertNothingLeft(self, dest, older, what):
        names = sorted(os.listdir(self.out))
        if older:
            self.assertEqual(names, [os.path.basename(dest)], what)
            with open(dest, "rb") as f:
                self.assertEqual(f.read(), OLDER, what)
        else:
            self.assertEqual(names, [], what)
        self.assertEqual(os.listdir(self.env["TMPDIR"]), [], what)

    def test_stop_signals_at_several_moments(self):
        for tool in ("wordmill", "pdf2swf"):
            # SIGKILL runs no handler: the output has no name until whole
            for sig, after, older in ((signal.SIGINT, 0.3, True), (signal.SIGTERM, 1.5, False),
                                      (signal.SIGHUP, 2.0, True), (signal.SIGKILL, 1.0, False),
                                      (signal.SIGKILL, 2.5, True)):
                what = "%s, %s after %.1f s" % (tool, sig.name, after)
                with self.subTest(what):
                    shutil.rmtree(self.out)
                    os.mkdir(self.out)
                    dest = os.path.join(self.out, "doc.out")
                    if older:
                        with open(dest, "wb") as f:
                            f.write(OLDER)
                    p = subprocess.Popen(command(tool, self.src, dest), env=self.env, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
                    time.sleep(after)
                    if p.poll() is not None:
                        # A fast machine finished first: the output is whole.
                        self.assertEqual(p.returncode, 0, what)
                        self.assertEqual(sorted(os.listdir(self.out)), ["doc.out"], what)
                        continue
                    p.send_signal(sig)
                    code = p.wait(timeout=120)
                    # still running when the signal came: it ends by that signal
                    self.assertEqual(code, -sig, what)
                    self.assertNothingLeft(dest, older, what)

    def test_full_disk_is_a_failure_that_leaves_nothing(self):
        def small_disk():
            resource.setrlimit(resource.RLIMIT_FSIZE, (200000, 200000))

        # pdf2swf writes its movie in one piece at the end: once is enough
        for tool, older in (("wordmill", True), ("wordmill", False), ("pdf2swf", True)):
            what = "%s, older file %s" % (tool, older)
            with self.subTest(what):
                shutil.rmtree(self.out)
                os.mkdir(self.out)
                dest = os.path.join(self.out, "doc.out")
                if older:
                    with open(dest, "wb") as f:
                        f.write(OLDER)
                r = subprocess.run(command(tool, self.src, dest), env=self.env, capture_output=True,
                                   preexec_fn=small_disk, timeout=300)
                self.assertNotIn(r.returncode, (0, 3), what)
                self.assertGreater(r.returncode, 0, what)  # a reported failure, not a signal
                self.assertNothingLeft(dest, older, what)


if __name__ == "__main__":
    WORDMILL, PDF2SWF, LONG_PDF = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
