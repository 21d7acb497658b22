// Keeps one password per thread, so threads converting at the same time do not share it; each new
// setting wipes the previous one first.
#define TRANSPAGE_BUILDING 1
#include "password.h"

#include <cstring>

#include "transpage.h"

namespace transpage {
namespace {

thread_local std::string password;

// The old text is overwritten before its memory goes back to the heap.
void forget() {
    // Volatile keeps the compiler from dropping these writes as dead stores.
    volatile char* p = password.data();
    for (size_t i = 0; i < password.size(); ++i) p[i] = 0;
    password.clear();
}

}  // namespace

const std::string& thread_password() { return password; }

bool set_thread_password(const char* text) {
    forget();
    if (text == nullptr) return true;
    const size_t n = std::strlen(text);
    // run() ends the password with a line feed, so one inside would cut it short.
    if (n > kMaxPasswordBytes || std::memchr(text, '\n', n) != nullptr) return false;
    password.assign(text, n);
    return true;
}

}  // namespace transpage

extern "C" TRANSPAGE_API int TranspageSetPassword(const char* Password) {
    try {
        return transpage::set_thread_password(Password) ? 1 : 0;
    } catch (...) {
        transpage::set_thread_password(nullptr);
        return 0;
    }
}
