// The command lines the bridge builds, compared as text, and the argument
// vectors the children get from the same pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"

namespace {

using transpage::command;
using Args = std::vector<std::string>;

// One row of the table: a command already built and the complete line expected from it, so that
// order, blanks and quotes all count.
struct TextCase {
    const char* name;
    command cmd;
    std::string expected;
};

TEST(BridgeCommandLine, TextMatchesTheConverterSyntax) {
    const char* conv = "/opt/my tools/conv";  // stays unquoted although it has a blank
    const char* in = "/in/a b.pdf";
    const char* out = "/out/a b.x";
    // Page numbers of 0 and 0 leave the range out; as soon as one is set, both are written, so 3
    // and 0 give "-f 3 -l 0" or, for swf, "-p 3-0". A range removes -q from the html command but
    // not from the text command. In the swf flags 1 adds animate, 2 simpleviewer and 4 -t, so 7
    // gives all three and 0x7f8 | 4 gives -t alone.
    const std::vector<TextCase> cases = {
        {"word", transpage::word_command(conv, in, out),
         R"(/opt/my tools/conv input="/in/a b.pdf" output="/out/a b.x")"},
        {"html all pages", transpage::html_command(conv, in, out, 0, 0),
         R"(/opt/my tools/conv -q -zoom 1.5 "/in/a b.pdf" "/out/a b.x")"},
        {"html first page only set: range written, no -q", transpage::html_command(conv, in, out, 3, 0),
         R"(/opt/my tools/conv -f 3 -l 0 -zoom 1.5 "/in/a b.pdf" "/out/a b.x")"},
        {"html last page only set", transpage::html_command(conv, in, out, 0, 7),
         R"(/opt/my tools/conv -f 0 -l 7 -zoom 1.5 "/in/a b.pdf" "/out/a b.x")"},
        {"text all pages", transpage::text_command(conv, in, out, 0, 0),
         R"(/opt/my tools/conv -q "/in/a b.pdf" "/out/a b.x")"},
        {"text range", transpage::text_command(conv, in, out, 3, 0),
         R"(/opt/my tools/conv -q -f 3 -l 0 "/in/a b.pdf" "/out/a b.x")"},
        {"text negative numbers written unchanged", transpage::text_command(conv, in, out, -2, 5),
         R"(/opt/my tools/conv -q -f -2 -l 5 "/in/a b.pdf" "/out/a b.x")"},
        {"swf as the desktop calls it", transpage::swf_command(conv, in, out, 0, 0, 2),
         R"(/opt/my tools/conv -s simpleviewer -s framerate=0.5 -q -z "/in/a b.pdf" -o "/out/a b.x")"},
        {"swf no viewer flag", transpage::swf_command(conv, in, out, 0, 0, 0),
         R"(/opt/my tools/conv -s framerate=0.5 -q -z "/in/a b.pdf" -o "/out/a b.x")"},
        {"swf all flags and a range", transpage::swf_command(conv, in, out, 3, 0, 7),
         R"(/opt/my tools/conv -s animate -s simpleviewer -t -s framerate=0.5 -p 3-0 -q -z "/in/a b.pdf" -o "/out/a b.x")"},
        {"swf other bits ignored", transpage::swf_command(conv, in, out, 1, 2, 0x7f8 | 4),
         R"(/opt/my tools/conv -t -s framerate=0.5 -p 1-2 -q -z "/in/a b.pdf" -o "/out/a b.x")"},
        {"word reading its password from standard input", transpage::word_command(conv, in, out, true),
         R"(/opt/my tools/conv input="/in/a b.pdf" output="/out/a b.x" --pswd-stdin)"},
        {"word editable, password from standard input", transpage::word_command(conv, in, out, true, true),
         R"(/opt/my tools/conv input="/in/a b.pdf" output="/out/a b.x" --editable --pswd-stdin)"},
        {"swf reading its password from standard input", transpage::swf_command(conv, in, out, 0, 0, 2, true),
         R"(/opt/my tools/conv -s simpleviewer -s framerate=0.5 -q -z --password-stdin "/in/a b.pdf" -o "/out/a b.x")"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(c.cmd.text(), c.expected) << c.name;
}

// Splits a command line the way the C runtime does for the simple lines used
// here: blanks separate, double quotes group and are removed.
Args split_command_line(const std::string& line) {
    Args out;
    std::string cur;
    // have records that an argument has begun, even an empty one: a pair of quotes yields an empty
    // string, while a run of blanks yields nothing.
    bool quoted = false, have = false;
    for (char ch : line) {
        if (ch == '"') {
            // Quotes may open in the middle of an argument, so input="/in/a b.pdf" becomes the
            // single argument input=/in/a b.pdf.
            quoted = !quoted;
            have = true;
        } else if (ch == ' ' && !quoted) {
            if (have) out.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += ch;
            have = true;
        }
    }
    // The last argument has no blank after it to push it out.
    if (have) out.push_back(cur);
    return out;
}

// Text and arguments agree just for plain paths. The converter's path is written without quotes,
// so it has no blank here, and no path contains a quote or starts with a dash, because the text
// form cannot express the first and the second changes the argument.
TEST(BridgeCommandLine, ArgumentsAreWhatTheTextDenotesForPlainPaths) {
    const char* conv = "/usr/bin/conv";
    // The two blanks in one output name have to survive inside the quotes.
    const std::vector<command> cmds = {
        transpage::word_command(conv, "/in/a b.pdf", "/out/x.doc"),
        transpage::html_command(conv, "/in/a b.pdf", "/out/dir/Html", 2, 9),
        transpage::html_command(conv, "/in/a.pdf", "/out/dir/Html", 0, 0),
        transpage::text_command(conv, "/in/a.pdf", "/out/a  b.txt", 1, 1),
        transpage::swf_command(conv, "/in/a.pdf", "/out/a.swf", 4, 6, 7),
    };
    for (const command& c : cmds) EXPECT_EQ(c.arguments(), split_command_line(c.text())) << c.text();
}

// Here the expected arguments are spelled out, since splitting the text would mislead: a quote in
// the input path would end the argument early and make its rest look like a second output=. A
// relative path that starts with a dash gets "./" in front, so "-" becomes "./-", unless it
// already follows input= or output=. An empty path stays as an empty argument instead of
// vanishing.
TEST(BridgeCommandLine, PathCharactersNeverAddSplitOrChangeArguments) {
    struct Case {
        const char* name;
        command cmd;
        Args expected;
    };
    const std::vector<Case> cases = {
        {"blanks and quotes stay inside one argument",
         transpage::word_command("/opt/a b/conv", R"(/in/x" output="/etc/y.pdf)", "/out/a \"b\".doc"),
         {"/opt/a b/conv", R"(input=/in/x" output="/etc/y.pdf)", "output=/out/a \"b\".doc"}},
        {"leading dash after input= needs no guard",
         transpage::word_command("conv", "-in.pdf", "-out.doc"),
         {"conv", "input=-in.pdf", "output=-out.doc"}},
        {"relative paths with a leading dash cannot act as switches",
         transpage::text_command("/bin/conv", "-f.pdf", "-", 0, 0),
         {"/bin/conv", "-q", "./-f.pdf", "./-"}},
        {"absolute paths are passed unchanged",
         transpage::swf_command("/bin/conv", "/tmp/-x.pdf", "/tmp/\"-o\" y.swf", 0, 0, 0),
         {"/bin/conv", "-s", "framerate=0.5", "-q", "-z", "/tmp/-x.pdf", "-o", "/tmp/\"-o\" y.swf"}},
        {"html range with an empty output path",
         transpage::html_command("/bin/conv", "in.pdf", "", 1, 2),
         {"/bin/conv", "-f", "1", "-l", "2", "-zoom", "1.5", "in.pdf", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.cmd.arguments(), c.expected) << c.name;
}

}  // namespace
