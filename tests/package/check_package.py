#!/usr/bin/env python3
"""Checks of the Debian package that CPack makes from a build tree.

    build     cpack into OUT; the control fields and the files it installs
    lintian   no error, and no warning outside ALLOWED_WARNINGS
    metadata  the menu entry, AppStream file, icons and manual pages it installs
    unpacked  the package unpacked into a temporary root: every library
              resolves, and the programs run from there and convert a sample
"""
import argparse
import ctypes
import glob
import os
import re
import struct
import subprocess
import sys
import tempfile

APP_ID = "example.varnel.varnel"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
PROGRAMS = ("varnel", "wordmill", "pdf2swf")

# Packages the control file must name: found by dpkg-shlibdeps for the Qt
# program and the Poppler converters, and the fonts wordmill measures with.
REQUIRED_DEPENDS = ("libc6", "libqt6widgets6", "libqt6svg6", "libpoppler126", "libcairo2", "fonts-liberation2",
                    "fonts-dejavu-core", "fonts-urw-base35", "fonts-droid-fallback", "fonts-nanum", "poppler-data")

# The freedesktop menu's main categories.
MAIN_CATEGORIES = {"AudioVideo", "Audio", "Video", "Development", "Education", "Game", "Graphics", "Network",
                   "Office", "Science", "Settings", "System", "Utility"}

# Lintian warnings that stay, each with the reason.
ALLOWED_WARNINGS = {
}

# The converters varnel carries as resources (names as the job extracts them).
CARRIED_TOOLS = ("TRANSPAGE", "WORDMILL", "PDF2HTM", "PDF2TEXT", "PDF2SWF")
BRIDGE_EXPORTS = ("ConvertPdfToWord", "ConvertPdfToHtml", "ConvertPdfToText", "ConvertPdfToSwf",
                  "TranspageLastExitStatus", "TranspageSetPassword", "TranspageLastOutcome", "TranspageStop")
SAMPLE = "demo-table-lattice.pdf"


class Failure(Exception):
    pass


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def check(cond, message):
    if not cond:
        raise Failure(message)


def the_package(out):
    debs = glob.glob(os.path.join(out, "varnel_*.deb"))
    check(len(debs) == 1, f"expected one varnel_*.deb in {out}, found {debs}")
    return debs[0]


def unpack(deb, where):
    root = os.path.join(where, "root")
    r = run(["dpkg-deb", "-x", deb, root])
    check(r.returncode == 0, f"dpkg-deb -x failed: {r.stderr}")
    return root


def expected_files(libdir):
    files = [f"usr/bin/{p}" for p in PROGRAMS]
    files.append(f"{libdir}/libtranspage.so")
    files.append("usr/share/applications/varnel.desktop")
    files.append(f"usr/share/metainfo/{APP_ID}.metainfo.xml")
    files += [f"usr/share/icons/hicolor/{n}x{n}/apps/varnel.png" for n in ICON_SIZES]
    files.append("usr/share/icons/hicolor/scalable/apps/varnel.svg")
    files += [f"usr/share/man/man1/{p}.1.gz" for p in PROGRAMS]
    files += ["usr/share/doc/varnel/copyright", "usr/share/doc/varnel/changelog.gz"]
    return files


def cmd_build(a):
    os.makedirs(a.out, exist_ok=True)
    for old in glob.glob(os.path.join(a.out, "varnel_*.deb")):
        os.remove(old)
    r = run(["cpack", "-G", "DEB", "--config", os.path.join(a.build, "CPackConfig.cmake"), "-B", a.out])
    check(r.returncode == 0, f"cpack failed:\n{r.stdout}\n{r.stderr}")
    deb = the_package(a.out)
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    check(os.path.basename(deb) == f"varnel_{a.version}_{arch}.deb", f"unexpected package name {deb}")

    fields = {}
    for line in run(["dpkg-deb", "-f", deb]).stdout.splitlines():
        m = re.match(r"([A-Za-z-]+): (.*)", line)
        if m:
            fields[m.group(1)] = m.group(2)
    print("\n".join(f"{k}: {v}" for k, v in fields.items() if k != "Description"))
    check(fields.get("Package") == "varnel" and fields.get("Version") == a.version,
          f"control names {fields.get('Package')} {fields.get('Version')}")
    depends = {d.split()[0] for d in re.split(r"[,|]", fields.get("Depends", "")) if d.strip()}
    missing = [d for d in REQUIRED_DEPENDS if d not in depends]
    check(not missing, f"Depends lacks {missing}: {fields.get('Depends')}")

    listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
    paths = [line.split()[-1].lstrip("./").rstrip("/") for line in listing]
    outside = [p for p in paths if p and p != "usr" and not p.startswith("usr/")]
    check(not outside, f"files outside /usr: {outside}")
    libs = [p for p in paths if p.endswith("/varnel/libtranspage.so")]
    check(len(libs) == 1, f"the bridge library is not installed once in a private folder: {libs}")
    absent = [f for f in expected_files(os.path.dirname(libs[0])) if f not in paths]
    check(not absent, f"the package lacks {absent}")


def cmd_lintian(a):
    deb = the_package(a.out)
    r = run(["lintian", "--no-tag-display-limit", "--display-info", deb])
    print(r.stdout + r.stderr)
    errors, warnings = [], []
    for line in r.stdout.splitlines():
        m = re.match(r"([EWIXPO]): varnel[^:]*: (\S+)", line)
        if not m:
            continue
        if m.group(1) == "E":
            errors.append(line)
        elif m.group(1) == "W" and m.group(2) not in ALLOWED_WARNINGS:
            warnings.append(line)
    check(not errors, "lintian errors:\n" + "\n".join(errors))
    check(not warnings, "lintian warnings not accounted for:\n" + "\n".join(warnings))
    check(r.returncode in (0, 1) and "internal error" not in r.stderr.lower(), f"lintian failed: {r.stderr}")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def cmd_metadata(a):
    with tempfile.TemporaryDirectory() as tmp:
        root = unpack(the_package(a.out), tmp)
        desktop = os.path.join(root, "usr/share/applications/varnel.desktop")
        r = run(["desktop-file-validate", desktop])
        print("desktop-file-validate:", r.stdout + r.stderr or "clean")
        check(r.returncode == 0 and not re.search(r": (error|warning):", r.stdout + r.stderr),
              "desktop-file-validate reports problems")
        entry = dict(line.split("=", 1) for line in open(desktop) if "=" in line)
        for key, wanted in (("Exec", "varnel %F"), ("Icon", "varnel"), ("Terminal", "false")):
            check(entry.get(key, "").strip() == wanted, f"{key}={entry.get(key)}, wanted {wanted}")
        for key, wanted in (("Categories", "Office"), ("MimeType", "application/pdf")):
            check(wanted in entry.get(key, "").strip().split(";"), f"{key} lacks {wanted}")
        # Menus list an entry once per main category it names.
        main = [c for c in entry.get("Categories", "").strip().split(";") if c in MAIN_CATEGORIES]
        check(len(main) == 1, f"Categories names {len(main)} main categories: {main}")

        # validate-tree also checks that the metainfo, its launchable menu
        # entry and the icon fit together.
        for cmd in (["appstreamcli", "validate", "--no-net", "--explain",
                     os.path.join(root, f"usr/share/metainfo/{APP_ID}.metainfo.xml")],
                    ["appstreamcli", "validate-tree", "--no-net", "--explain", root]):
            r = run(cmd)
            print(" ".join(cmd[:2]) + ":", r.stdout + r.stderr)
            check(r.returncode == 0, f"{' '.join(cmd[:2])} failed")

        for n in ICON_SIZES:
            size = png_size(os.path.join(root, f"usr/share/icons/hicolor/{n}x{n}/apps/varnel.png"))
            check(size == (n, n), f"the {n}x{n} icon is {size[0]}x{size[1]}")

        # Each page is found by name, renders without a groff warning, and
        # names its program.
        env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_DISABLE_SECCOMP="1")
        for prog in PROGRAMS:
            r = run(["man", "--warnings", "-M", os.path.join(root, "usr/share/man"), prog], env=env)
            check(r.returncode == 0, f"man {prog} failed: {r.stderr}")
            check(not r.stderr.strip(), f"man {prog} warns:\n{r.stderr}")
            check(re.search(rf"^NAME\n\s+{prog}\s+-\s", r.stdout, re.M), f"man {prog} has no NAME line for it")
            check(a.version in r.stdout, f"man {prog} does not carry version {a.version}")


def elf_files(root):
    for d, _, names in os.walk(root):
        for n in names:
            p = os.path.join(d, n)
            if not os.path.islink(p):
                with open(p, "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        yield p


def cmd_unpacked(a):
    sample = os.path.join(a.corpus, "pdf2docx", SAMPLE)
    check(os.path.isfile(sample), f"sample {sample} missing")
    with tempfile.TemporaryDirectory() as tmp:
        root = unpack(the_package(a.out), tmp)
        env = dict(os.environ, HOME=tmp, TMPDIR=tmp, QT_QPA_PLATFORM="offscreen")
        env.pop("LD_LIBRARY_PATH", None)

        # No search path may lead back into the build tree, and every
        # library the installed files need is on the system.
        for elf in elf_files(root):
            dyn = run(["readelf", "-d", elf]).stdout
            paths = re.findall(r"\((?:RPATH|RUNPATH)\)\s+Library (?:rpath|runpath): \[(.*)\]", dyn)
            check(not paths, f"{elf} has a library search path {paths}")
            r = run(["ldd", elf], env=env)
            check(r.returncode == 0 and "not found" not in r.stdout, f"ldd {elf}:\n{r.stdout}{r.stderr}")

        lib = glob.glob(os.path.join(root, "usr/lib/**/varnel/libtranspage.so"), recursive=True)[0]
        bridge = ctypes.CDLL(lib)
        for name in BRIDGE_EXPORTS:
            check(hasattr(bridge, name), f"the installed bridge lacks {name}")

        # The converters travel inside varnel: the resource names (UTF-16
        # in Qt's resource tree) must survive stripping.
        varnel = os.path.join(root, "usr/bin/varnel")
        image = open(varnel, "rb").read()
        for tool in CARRIED_TOOLS:
            check(tool.encode("utf-16-be") in image, f"varnel does not carry {tool}")

        out = os.path.join(tmp, "out")
        os.makedirs(out)
        rtf = os.path.join(out, "sample.rtf")
        r = run([os.path.join(root, "usr/bin/wordmill"), f"input={sample}", f"output={rtf}"], env=env, timeout=300)
        check(r.returncode == 0, f"installed wordmill failed ({r.returncode}): {r.stdout}{r.stderr}")
        check(open(rtf, "rb").read(5) == b"{\\rtf", "installed wordmill wrote no RTF")

        pdf2swf = os.path.join(root, "usr/bin/pdf2swf")
        r = run([pdf2swf, "-V"], env=env)
        check(a.version in r.stdout, f"pdf2swf -V says {r.stdout!r}, the package is {a.version}")
        swf = os.path.join(out, "sample.swf")
        r = run([pdf2swf, "-q", "-z", sample, "-o", swf], env=env, timeout=300)
        check(r.returncode == 0 and open(swf, "rb").read(3) == b"CWS", f"installed pdf2swf failed: {r.stderr}")

        # The window's job, without a window: each kind through the carried
        # bridge and converter, once varnel has its batch mode
        # (the option's text is in the binary as Latin-1 or as UTF-16).
        if not any("--convert".encode(enc) in image for enc in ("latin-1", "utf-16-le")):
            print("varnel has no --convert yet: its jobs are not run from the unpacked root")
            return
        for kind, made in (("doc", f"{SAMPLE}.DOC"), ("rtf", f"{SAMPLE}.RTF"), ("txt", f"{SAMPLE}.TXT"),
                           ("html", SAMPLE.replace(".", "_") + "/Html.html"), ("swf", f"{SAMPLE}.SWF")):
            dest = os.path.join(out, kind)
            r = run([varnel, "--convert", "--kind", kind, "--out", dest, sample], env=env, timeout=300,
                    stdin=subprocess.DEVNULL)
            check(r.returncode == 0, f"varnel --convert --kind {kind}: {r.returncode}\n{r.stdout}{r.stderr}")
            check(os.path.getsize(os.path.join(dest, made)) > 0, f"varnel --convert --kind {kind} made no {made}")
        left = glob.glob(os.path.join(tmp, "varnel-job-*"))
        check(not left, f"varnel left its job folders {left}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("check", choices=("build", "lintian", "metadata", "unpacked"))
    a = ap.parse_args()
    try:
        globals()["cmd_" + a.check](a)
    except (Failure, subprocess.TimeoutExpired, OSError) as e:
        print(f"FAIL: {e}", file=sys.stderr)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
