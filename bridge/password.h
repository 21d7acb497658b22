// The document password the calling thread has set for its next
// conversions. It reaches the converter through its standard input only.
#pragma once

#include <string>

namespace transpage {

// Empty when none is set.
const std::string& thread_password();

// False (and the thread's password cleared) for a text the converters
// cannot receive as one line: a line feed in it, or more than
// kMaxPasswordBytes bytes.
constexpr size_t kMaxPasswordBytes = 1024;
bool set_thread_password(const char* text);

}  // namespace transpage
