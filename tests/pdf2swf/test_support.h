// Helpers for the pdf2swf end-to-end tests: temporary folders, running the
// program, and tiny hand-made PDFs for cases the sample corpus lacks.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

// Gives a test a folder of its own, a way to run a program and collect its output, and PDF bytes
// to feed it. makePdf returns those bytes, writeFile stores them, and run quotes the command line
// for the shell and reads both output streams back with slurp. A TempDir deletes its folder with
// everything in it when it goes out of scope, so it must outlive the paths taken from it. run uses
// fixed file names inside the folder, so two runs at the same time need separate ones.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp overwrites the X characters in place, so it needs a writable string, and it
        // creates the folder in the same step.
        std::string tmpl = (fs::temp_directory_path() / "pdf2swf-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir()
    {
        // With an error_code, a failed removal is ignored instead of throwing out of the
        // destructor, which would end the program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would delete the folder while the original still used it.
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const fs::path &path() const { return path_; }
    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// Nothing is special to the shell between single quotes except the quote itself, which is written
// by closing, adding an escaped quote and reopening: it's becomes 'it'\''s'.
inline std::string quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

// A file that cannot be opened yields an empty string.
inline std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs `program args...`, capturing both streams into files of `scratch`;
// with `input`, standard input holds those bytes.
inline RunResult run(const std::string &program, const std::vector<std::string> &args, const TempDir &scratch,
                     const std::string *input = nullptr)
{
    std::string cmd = quote(program);
    for (const std::string &a : args) cmd += " " + quote(a);
    std::string out = scratch.file("stdout.txt"), err = scratch.file("stderr.txt"), in = scratch.file("stdin.txt");
    cmd += " >" + quote(out) + " 2>" + quote(err);
    if (input) {
        // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
        // closed before the shell reads it.
        std::ofstream(in, std::ios::binary) << *input;
        cmd += " <" + quote(in);
    }
    int status = std::system(cmd.c_str());
    if (input) fs::remove(in);
    RunResult r;
    // The exit code is only meaningful after a normal exit; -1 lies outside the range 0 to 255 of
    // real codes.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

// Builds a PDF with one page per content stream (612 x 792 points), the
// standard Helvetica as /F1, and optional extra annotation dictionaries per
// page (written verbatim; "@PAGE<n>@" is replaced by page n's reference).
inline std::string makePdf(const std::vector<std::string> &contents, const std::vector<std::vector<std::string>> &annots = {})
{
    std::vector<std::string> objs; // objs[i] is object i+1
    const int n = static_cast<int>(contents.size());
    // 1 catalog, 2 pages, 3 font, then per page: page, content, annots...
    std::vector<int> pageIds;
    // Ids are fixed before any object is written, because /Kids and @PAGE<n>@ refer ahead. With
    // one annotation on the first of two pages, the pages get 4 and 7. Objects must later be
    // pushed in this same order.
    int next = 4;
    for (int i = 0; i < n; ++i) {
        pageIds.push_back(next);
        next += 2 + static_cast<int>(i < static_cast<int>(annots.size()) ? annots[i].size() : 0);
    }
    objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int id : pageIds) kids += std::to_string(id) + " 0 R ";
    objs.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < n; ++i) {
        int id = pageIds[i];
        std::vector<std::string> pageAnnots = i < static_cast<int>(annots.size()) ? annots[i] : std::vector<std::string>{};
        std::string annotRefs;
        for (size_t k = 0; k < pageAnnots.size(); ++k) annotRefs += std::to_string(id + 2 + static_cast<int>(k)) + " 0 R ";
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                       std::to_string(id + 1) + " 0 R" + (annotRefs.empty() ? "" : " /Annots [" + annotRefs + "]") + " >>");
        objs.push_back("<< /Length " + std::to_string(contents[i].size()) + " >>\nstream\n" + contents[i] + "\nendstream");
        for (std::string a : pageAnnots) {
            for (int p = 0; p < n; ++p) {
                std::string key = "@PAGE" + std::to_string(p + 1) + "@";
                // The closing @ in the key keeps page 1 from matching inside @PAGE10@.
                for (size_t at; (at = a.find(key)) != std::string::npos;) a.replace(at, key.size(), std::to_string(pageIds[p]) + " 0 R");
            }
            objs.push_back(a);
        }
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objs.size(); ++i) {
        // Taken before the object is appended, so the offset points at its number.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes, which the blank before the newline
        // completes.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

inline void writeFile(const std::string &path, const std::string &data)
{
    std::ofstream(path, std::ios::binary) << data;
}

} // namespace testsupport
