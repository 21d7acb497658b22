// File and folder tests and the program's own path.
#pragma once

#include <string>

// Mode 1 asks for reading and writing; any other value for reading only.
inline constexpr int tk_mode_read_write = 1;
inline constexpr int tk_mode_read = 16384;

// True when name is an existing file (not a folder) that opens in the mode.
// In mode 1 a file without any write permission bit counts as read-only,
// also for root, whose override would otherwise open it.
bool tk_is_file_exist(const std::string& name, int mode);
// True when name is a folder the process may enter; an empty name stands for
// the program's own folder. The current folder is never changed.
bool tk_is_path_exist(const std::string& name);
// Full path of the running program.
std::string tk_module_file_name();
