// Splits a file name into drive, folder, base name and extension, after
// making it absolute. On POSIX the drive is always empty and "/" separates.
#pragma once

#include <string>

class tk_fname {
public:
    // A null name is an internal error; an empty name takes the drive, folder
    // and extension of the program's own path with an empty base name.
    explicit tk_fname(const char* name);
    explicit tk_fname(const std::string& name) : tk_fname(name.c_str()) {}

    std::string full_name() const;
    std::string folder_part() const;  // drive and folder, with a trailing separator
    void set_extension(const std::string& ext);

    std::string extension;  // with its leading dot, or empty
    std::string drive;      // always empty here
    std::string base;       // last component without its extension
    std::string folder;     // leading and trailing separators: "/docs/"
};
