#include "staged_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace transpage {
namespace {

std::string folder_of(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string last_component(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    return names;
}

// The converter writes plain files only; a folder inside is emptied first.
void remove_tree(const std::string& path) {
    if (::unlink(path.c_str()) == 0) return;
    for (const std::string& n : entries(path)) remove_tree(path + "/" + n);
    ::rmdir(path.c_str());
}

std::string make_temp(std::string tmpl, bool folder, const std::string& replaced = {}) {
    tmpl += "XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (folder) return ::mkdtemp(name.data()) ? std::string(name.data()) : std::string();
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return {};
    // The output keeps the permissions of the file it replaces, or gets
    // those of a file the converter would make.
    struct stat st {};
    if (!replaced.empty() && ::stat(replaced.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    ::close(fd);
    return name.data();
}

}  // namespace

std::string temporary_prefix(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder + "." + last_component(path) + ".part-";
}

staged_file::staged_file(const std::string& output) : output_(output) {
    if (last_component(output).empty()) return;
    // A link is followed: the file it names is replaced, the link stays.
    struct stat st {};
    if (::lstat(output.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        if (::realpath(output.c_str(), target) == nullptr) return;
        output_ = target;
    }
    // A device or FIFO (/dev/null) is written in place: a rename would put
    // a file where it stands.
    if (::stat(output_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        output_ = output;
        return;
    }
    temp_ = make_temp(temporary_prefix(output_), false, output_);
}

staged_file::~staged_file() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool staged_file::publish() {
    if (temp_.empty()) return true;
    bool ok = std::rename(temp_.c_str(), output_.c_str()) == 0;
    if (ok) temp_.clear();
    return ok;
}

staged_pages::staged_pages(const std::string& output_base) : base_(output_base) {
    if (last_component(output_base).empty()) return;
    base_folder_ = folder_of(output_base);
    if (is_folder(base_folder_)) {
        temp_ = make_temp(temporary_prefix(base_folder_ + "/" + last_component(output_base)), true);
    } else {
        // A new base folder: made beside where it goes, renamed into place.
        whole_ = true;
        temp_ = make_temp(temporary_prefix(base_folder_), true);
    }
}

staged_pages::~staged_pages() {
    if (!temp_.empty()) remove_tree(temp_);
}

std::string staged_pages::base() const { return temp_.empty() ? base_ : last_component(base_); }

bool staged_pages::publish() {
    if (temp_.empty()) return true;
    const std::vector<std::string> made = entries(temp_);
    if (made.empty()) return true;  // the destructor removes the empty folder
    if (whole_) {
        // mkdtemp makes a private folder; the pages get a folder as mkdir
        // would make it.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(temp_.c_str(), 0777 & ~mask);
        if (std::rename(temp_.c_str(), base_folder_.c_str()) != 0) return false;
        temp_.clear();
        return true;
    }
    for (const std::string& n : made)
        if (std::rename((temp_ + "/" + n).c_str(), (base_folder_ + "/" + n).c_str()) != 0) return false;
    return true;
}

}  // namespace transpage
