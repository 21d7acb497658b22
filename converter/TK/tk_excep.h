// Exception family of the converter: every failure carries a level that
// decides whether the run goes on (0), ends (1) or is an internal error (2).
#pragma once

#include <exception>
#include <string>

class tk_exception : public std::exception {
public:
    tk_exception(const std::string& text, int level);
    ~tk_exception() override = default;
    const char* what() const noexcept override { return text_.c_str(); }

    int code = 0;
    int level = 0;

private:
    std::string text_;
};

// Raised by every assertion; the text carries the hex-coded source location.
class tk_mail_assertion : public tk_exception {
public:
    tk_mail_assertion(const char* source_file, int line);
    static std::string coded_location(const char* source_file, int line);
};

// Ends a conversion quietly; handled by the driver before tk_exception.
class tk_final_exception : public tk_exception {
public:
    tk_final_exception() : tk_exception("", 0) {}
};

// Reports an internal error the way error_handler does and ends the process
// with exit code -1; for places that cannot throw (destructors).
[[noreturn]] void tk_internal_error(const tk_exception& e) noexcept;

#if defined(__FILE_NAME__)
#define TK_SOURCE_NAME __FILE_NAME__
#else
#define TK_SOURCE_NAME __FILE__
#endif

// Assertions are never compiled out: a broken invariant is always reported.
#define TK_ASSERT(cond)                                              \
    do {                                                             \
        if (!(cond)) throw tk_mail_assertion(TK_SOURCE_NAME, __LINE__); \
    } while (0)
#define TK_FAIL() throw tk_mail_assertion(TK_SOURCE_NAME, __LINE__)
