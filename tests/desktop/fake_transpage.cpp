// A stand-in for the bridge library with the same four exports, for job tests
// that must control what a "conversion" does: inputs whose name holds
// "broken" fail without output, inputs whose name holds "hold" wait until a
// file named "release" appears in the output folder, and inputs named
// "locked-WORD.pdf" convert only while the thread's password is WORD.
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {
thread_local int lastStatus = 0;
thread_local std::string password;

bool Exists(const char* p)
{
    struct stat st;
    return p && ::stat(p, &st) == 0;
}

int Convert(const char* converter, const char* input, const char* output, bool editable = false)
{
    if (!Exists(converter) || !Exists(input))
        return 0;
    const std::string in(input), out(output);
    if (in.find("hold") != std::string::npos) {
        const std::string release = out.substr(0, out.rfind('/') + 1) + "release";
        for (int i = 0; i < 3000 && !Exists(release.c_str()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const size_t locked = in.rfind("locked-");
    const bool refused = locked != std::string::npos && in.substr(locked + 7) != password + ".pdf";
    if (in.find("broken") != std::string::npos || refused) {
        lastStatus = 1;
        return 1;
    }
    if (FILE* f = std::fopen(output, "w")) {
        std::fputs(editable ? "converted editable\n" : "converted\n", f);
        std::fclose(f);
    }
    lastStatus = 0;
    return 1;
}
}  // namespace

extern "C" {
int ConvertPdfToWord(const char* c, const char* i, const char* o) { return Convert(c, i, o); }
int ConvertPdfToWordEx(const char* c, const char* i, const char* o, int options)
{
    return Convert(c, i, o, (options & 1) != 0);
}
int ConvertPdfToHtml(const char* c, const char* i, const char* o, int, int, int)
{
    return Convert(c, i, (std::string(o) + ".html").c_str()) ? lastStatus : 0;
}
int ConvertPdfToText(const char* c, const char* i, const char* o, int, int) { return Convert(c, i, o); }
int ConvertPdfToSwf(const char* c, const char* i, const char* o, int, int, int, int) { return Convert(c, i, o); }
int TranspageLastExitStatus() { return lastStatus; }
int TranspageSetPassword(const char* p)
{
    password = p ? p : "";
    return 1;
}
}
