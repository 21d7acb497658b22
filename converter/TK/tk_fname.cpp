/*
 * Makes a name absolute, cuts it into public parts and joins them again on request; the file
 * itself need not exist.
 */
#include "tk_fname.h"

#include <limits.h>
#include <unistd.h>

#include <filesystem>

#include "tk_excep.h"
#include "tk_file.h"

namespace {
// Longest absolute name accepted; the platform's own path limit.
constexpr size_t kMaxAbsolute = PATH_MAX - 1;

// Only the last dot counts: "/docs/a.tar.gz" gives "/docs/", "a.tar" and ".gz", and "/docs/.rc"
// gives an empty base with extension ".rc".
void split(const std::string& absolute, tk_fname& out) {
    size_t slash = absolute.rfind('/');
    out.folder = absolute.substr(0, slash + 1);
    std::string last = absolute.substr(slash + 1);
    size_t dot = last.rfind('.');
    if (dot == std::string::npos) {
        out.base = last;
        out.extension.clear();
    } else {
        out.base = last.substr(0, dot);
        out.extension = last.substr(dot);
    }
}
}  // namespace

tk_fname::tk_fname(const char* name) {
    TK_ASSERT(name != nullptr);
    if (*name == '\0') {
        split(tk_module_file_name(), *this);
        base.clear();
        return;
    }
    std::filesystem::path p(name);
    std::error_code ec;
    if (p.is_relative()) p = std::filesystem::current_path(ec) / p;
    // Resolves "." and ".." by text alone, without following symbolic links.
    std::string absolute = p.lexically_normal().string();
    TK_ASSERT(absolute.size() <= kMaxAbsolute);
    split(absolute, *this);
}

// Callers may set the parts directly, so missing separators are added here.
std::string tk_fname::full_name() const {
    std::string out = drive;
    if (!drive.empty() && drive.back() != ':') out += ':';
    out += folder;
    if (!folder.empty() && folder.back() != '/') out += '/';
    out += base;
    if (!extension.empty() && extension.front() != '.') out += '.';
    out += extension;
    return out;
}

std::string tk_fname::folder_part() const { return drive + folder; }

// Takes "pdf" and ".pdf" alike; empty text removes the extension.
void tk_fname::set_extension(const std::string& ext) {
    if (ext.empty()) extension.clear();
    else extension = ext.front() == '.' ? ext : "." + ext;
}
