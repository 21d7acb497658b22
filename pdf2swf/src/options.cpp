/*
 * Turns the command line into an Options object and a page range text into a sorted list of page
 * numbers. The parser matches each argument against a table of options and stores values straight
 * into the caller's object, sending numbers and name=value settings through small checking
 * helpers. The first error ends the parse with a message, and what was stored before it stays.
 * Help, version and the demand for input and output files are settled only after the last
 * argument. The page range is checked there for form alone, with a page count of 0, which yields
 * no pages.
 */
#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

namespace pdf2swf {

namespace {

// Accepts a whole decimal number from -1000000 to 1000000 and leaves `out` alone on failure.
// strtol skips leading blanks, so " 5" passes, while "5x" fails because `end` stops at the x. The
// limits also keep the cast to int from overflowing.
bool toInt(const std::string &s, int &out)
{
    // Needed because strtol on an empty string leaves `end` at the terminator, which the test
    // below would take for a valid 0.
    if (s.empty()) return false;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (errno || *end || v < -1000000 || v > 1000000) return false;
    out = static_cast<int>(v);
    return true;
}

// Works as toInt does but sets no limits: strtod also reads "inf" and "nan", so the caller has to
// check the range.
bool toDouble(const std::string &s, double &out)
{
    if (s.empty()) return false;
    char *end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    if (errno || *end) return false;
    out = v;
    return true;
}

// A numeric setting, stored when `inRange` accepts it (NaN never is).
template <class InRange>
bool numberSetting(const std::string &value, const char *what, InRange inRange, double &out, std::string &error)
{
    double v;
    if (!toDouble(value, v) || !inRange(v)) {
        error = std::string("invalid ") + what + " '" + value + "'";
        return false;
    }
    out = v;
    return true;
}

// Splits at the first '='; without one the whole text is the name and the value is empty. An empty
// value fails for the numeric settings but switches simpleviewer and animate on, and only exactly
// "0" switches them off. An unknown name adds a warning and still counts as success.
bool applySetting(const std::string &setting, Options &opt, std::string &error)
{
    auto eq = setting.find('=');
    std::string name = setting.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : setting.substr(eq + 1);
    if (name == "framerate") return numberSetting(value, "frame rate", [](double v) { return v > 0 && v <= 255; }, opt.frameRate, error);
    if (name == "zoom") return numberSetting(value, "zoom", [](double v) { return v >= 1 && v <= 2400; }, opt.zoom, error);
    if (name == "pagetime") return numberSetting(value, "page time", [](double v) { return v >= 0 && v <= 1e6; }, opt.pageTime, error);
    if (name == "simpleviewer") {
        opt.simpleViewer = value.empty() || value != "0";
        if (opt.simpleViewer) opt.stopEachPage = true; // the reader turns the pages
    } else if (name == "animate") {
        opt.animate = value.empty() || value != "0";
    } else {
        opt.warnings.push_back("unknown setting '" + name + "' ignored");
    }
    return true;
}

} // namespace

std::string usageText(const char *program)
{
    std::string p = program && *program ? program : "pdf2swf";
    return "Usage: " + p + " [options] file.pdf -o file.swf\n"
           "Options:\n"
           "  -h, --help              show this help and exit\n"
           "  -V, --version           show the version and exit\n"
           "  -o, --output FILE       write the movie to FILE\n"
           "  -p, --pages RANGE       pages to convert, e.g. 3, 3-5, 1,4,6,9-11 (0 as last page: up to the end)\n"
           "  -P, --password PW       password of an encrypted PDF (any user can see a command line)\n"
           "      --password-stdin    read that password from the first line of standard input\n"
           "  -q, --quiet             print only errors\n"
           "  -v, --verbose           print progress\n"
           "  -z, --zlib              compress the movie (CWS)\n"
           "  -t, --stop              stop on every page; the movie does not turn pages by itself\n"
           "  -j, --jpegquality N     JPEG quality of page bitmaps, 1-100 (default 85)\n"
           "  -T, --flashversion N    SWF version to write, 3-43 (default 10)\n"
           "  -s, --set NAME[=VALUE]  framerate=FPS (default 1), simpleviewer, animate, zoom=DPI (default 72),\n"
           "                          pagetime=SECONDS a page's drawing may take (default 20, 0: no limit);\n"
           "                          a page also stops after 2000 forms, 200000 characters or 200000 paths\n";
}

// Later options override earlier ones. `opt` should arrive with an empty input, since a name
// already there makes the first file argument count as a second.
ParseStatus parseCommandLine(int argc, const char *const *argv, Options &opt, std::string &error)
{
    struct Spec {
        char shortName;
        const char *longName;
        bool takesValue;
    };
    static const Spec specs[] = {
        {'h', "help", false},        {'V', "version", false},  {'o', "output", true},
        {'p', "pages", true},        {'P', "password", true},  {'q', "quiet", false},
        {'v', "verbose", false},     {'z', "zlib", false},     {'t', "stop", false},
        {'j', "jpegquality", true},  {'T', "flashversion", true}, {'s', "set", true},
        {'\0', "password-stdin", false}, // long form only: no argument has '\0' second
    };

    // Only noted during the loop, so a bad argument still wins: "-h --bogus" is an error. With
    // both set, help goes before version.
    bool help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" is too short to be an option and is taken as the input file name.
        if (arg.size() < 2 || arg[0] != '-') {
            if (!opt.input.empty()) {
                error = "more than one input file given ('" + opt.input + "', '" + arg + "')";
                return ParseStatus::Error;
            }
            opt.input = arg;
            continue;
        }
        const Spec *spec = nullptr;
        std::string value;
        bool haveValue = false;
        if (arg.rfind("--", 0) == 0) {
            std::string name = arg.substr(2);
            auto eq = name.find('=');
            // Cuts at the first '=', so "--output=a=b" names the file "a=b". "--output=" counts as
            // having a value, an empty one, and does not consume the next argument.
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
                haveValue = true;
            }
            for (const Spec &s : specs)
                if (name == s.longName) spec = &s;
        } else {
            for (const Spec &s : specs)
                if (arg[1] == s.shortName) spec = &s;
            if (spec && arg.size() > 2) {
                if (!spec->takesValue) spec = nullptr; // e.g. "-qz" is not understood
                else { value = arg.substr(2); haveValue = true; }
            }
        }
        if (!spec) {
            error = "unknown option '" + arg + "'";
            return ParseStatus::Error;
        }
        if (spec->takesValue && !haveValue) {
            if (i + 1 >= argc) {
                error = "option '" + arg + "' needs a value";
                return ParseStatus::Error;
            }
            // Takes the next argument even if it begins with '-', which lets "-p -5" mean pages 1
            // to 5. Advancing `i` keeps the loop from reading it again as an option.
            value = argv[++i];
        } else if (!spec->takesValue && haveValue) {
            error = "option '" + arg + "' takes no value";
            return ParseStatus::Error;
        }
        switch (spec->shortName) {
        case 'h': help = true; break;
        case 'V': version = true; break;
        case 'o': opt.output = value; break;
        case 'p': opt.pages = value; break;
        case 'P':
            // The last of -P and --password-stdin decides where the password comes from.
            opt.password = value;
            opt.passwordStdin = false;
            break;
        case '\0': opt.passwordStdin = true; break;
        case 'q': opt.quiet = true; opt.verbose = false; break;
        case 'v': opt.verbose = true; opt.quiet = false; break;
        case 'z': opt.zlib = true; break;
        case 't': opt.stopEachPage = true; break;
        case 'j':
            if (!toInt(value, opt.jpegQuality) || opt.jpegQuality < 1 || opt.jpegQuality > 100) {
                error = "invalid JPEG quality '" + value + "'";
                return ParseStatus::Error;
            }
            break;
        case 'T':
            if (!toInt(value, opt.flashVersion) || opt.flashVersion < 3 || opt.flashVersion > 43) {
                error = "invalid flash version '" + value + "' (3 to 43)";
                return ParseStatus::Error;
            }
            break;
        case 's':
            if (!applySetting(value, opt, error)) return ParseStatus::Error;
            break;
        }
    }
    if (help) return ParseStatus::Help;
    if (version) return ParseStatus::Version;
    if (opt.input.empty()) {
        error = "no input file given";
        return ParseStatus::Error;
    }
    if (opt.output.empty()) {
        error = "no output file given (-o file.swf)";
        return ParseStatus::Error;
    }
    // With a page count of 0 no page is collected, yet "5-" is accepted and "5-3" is refused.
    if (!opt.pages.empty() && !parsePageRange(opt.pages, 0)) {
        error = "invalid page range '" + opt.pages + "'";
        return ParseStatus::Error;
    }
    return ParseStatus::Run;
}

// Reads up to a newline, the end of input or 4096 characters. The newline is consumed but not
// kept, and the size is tested before getc so that no character is taken beyond the limit.
std::string readPasswordLine(std::FILE *in)
{
    std::string line;
    for (int c; line.size() < 4096 && (c = std::getc(in)) != EOF && c != '\n';) line += static_cast<char>(c);
    return line;
}

// Returns nullopt for malformed text, but an empty list when the form is right and no page lies
// within the document. The set sorts and drops duplicates: "4,1,3-4" with 10 pages gives 1, 3, 4.
std::optional<std::vector<int>> parsePageRange(const std::string &text, int pageCount)
{
    std::set<int> pages;
    size_t pos = 0;
    if (text.empty()) return std::nullopt;
    // The `<=` lets a trailing comma produce one more, empty item, so "1," is refused.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (item.empty()) return std::nullopt;
        int first, last;
        auto dash = item.find('-');
        if (dash == std::string::npos) {
            if (!toInt(item, first) || first < 1) return std::nullopt;
            last = first;
        } else {
            // Splits at the first dash only. In "1-2-3" the second half is "2-3", which toInt
            // refuses.
            std::string a = item.substr(0, dash), b = item.substr(dash + 1);
            if (a.empty()) first = 1;
            else if (!toInt(a, first) || first < 1) return std::nullopt;
            if (b.empty()) last = 0;
            else if (!toInt(b, last) || last < 0) return std::nullopt;
            // An open end takes the page count without being compared with `first`, so "12-" in a
            // 10-page document selects nothing and is no error.
            if (last == 0) last = pageCount;
            else if (last < first) return std::nullopt;
        }
        // Stopping at the page count keeps a range such as 1-1000000 from inserting more numbers
        // than there are pages.
        for (int p = first; p <= std::min(last, pageCount); ++p) pages.insert(p);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return std::vector<int>(pages.begin(), pages.end());
}

} // namespace pdf2swf
