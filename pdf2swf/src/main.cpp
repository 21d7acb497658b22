// pdf2swf: converts one PDF document into one SWF movie, a frame per page.
#include "converter.h"
#include "options.h"
#include "atomic_output.h"

#include <cstdio>
#include <exception>
#include <new>

// The exit status is 0 for a conversion without losses, for help and for version, 1 when convert()
// returns false or throws a std::exception, 2 for a bad command line, and 3 for a movie written
// with losses.
int main(int argc, char **argv)
{
    // Stopped from now on, the program leaves no partial movie.
    varnel::install_output_cleanup();
    pdf2swf::Options opt;
    std::string error;
    switch (pdf2swf::parseCommandLine(argc, argv, opt, error)) {
    case pdf2swf::ParseStatus::Help:
        std::fputs(pdf2swf::usageText(argv[0]).c_str(), stdout);
        return 0;
    case pdf2swf::ParseStatus::Version:
        std::printf("pdf2swf %s (Varnel)\n", PDF2SWF_VERSION);
        return 0;
    case pdf2swf::ParseStatus::Error:
        std::fprintf(stderr, "pdf2swf: %s\n%s", error.c_str(), pdf2swf::usageText(argv[0]).c_str());
        return 2;
    case pdf2swf::ParseStatus::Run:
        break;
    }
    // Read only once parsing has returned Run, so help, version and command line errors never wait
    // on standard input. The line replaces a password given earlier with -P.
    if (opt.passwordStdin) opt.password = pdf2swf::readPasswordLine(stdin);
    if (!opt.quiet)
        for (const std::string &w : opt.warnings) std::fprintf(stderr, "pdf2swf: warning: %s\n", w.c_str());
    // bad_alloc derives from std::exception, so its handler has to come first to report the
    // input's name.
    try {
        if (!pdf2swf::convert(opt, error)) {
            std::fprintf(stderr, "pdf2swf: %s\n", error.c_str());
            return 1;
        }
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "pdf2swf: out of memory while converting '%s'\n", opt.input.c_str());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pdf2swf: %s\n", e.what());
        return 1;
    }
    return pdf2swf::pagesWithLosses() > 0 ? pdf2swf::kExitConvertedWithWarnings : 0;
}
