/*
 * Turns the command line into values for the rest of the program: file names and password go into
 * the shared options(), the drawing switches into settings(). parse_cmd_line matches the arguments
 * against kOptionTable and acts on each by its number. main calls it first, then uses the helpers
 * below to read a password from standard input, fill in a missing output name and check the
 * destination.
 */
#include "wm_cmdline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "document_convertor.h"
#include "tk_error.h"
#include "tk_file.h"
#include "tk_fname.h"
#include "tk_trace.h"
#include "wm_settings.h"

wm_options& options() {
    static wm_options values;
    return values;
}

// The numbers are the case labels in parse_cmd_line, so a new row needs a case there. Matching is
// by prefix: "--pswd=" and "--pswd-stdin" stay apart only through the character after "pswd". The
// table is handed over without a length; the -1 row marks its end.
const tk_option kOptionTable[] = {
    {0, "output="}, {1, "--help"}, {2, "--no_graph"}, {3, "--no_pict"},
    {4, "--pswd="}, {5, "input="}, {6, "--xp"},       {7, "--version"},
    {8, "--pswd-stdin"}, {9, "--editable"}, {-1, ""},
};

// The page limits in this text are typed in by hand from kPageLimits in document_convertor.cpp,
// and exit code 3 from kExitConvertedWithWarnings; a change there has to be repeated here.
void usage() {
    fatal_error(
        "Usage: wordmill input=FILE.pdf [output=FILE.rtf]\n"
        "                [--pswd=PASSWORD | --pswd-stdin]\n"
        "                [--editable] [--no_graph] [--no_pict] [--xp] [--help]\n"
        "                [--version]\n"
        "\n"
        "Converts one PDF document into one RTF document that keeps the page\n"
        "layout: text in positioned frames, each page's graphics as a picture.\n"
        "\n"
        "  input=FILE      the PDF document to convert (required)\n"
        "  output=FILE     the RTF document to write; \"-\" writes to standard\n"
        "                  output; default: the input name with \".doc\"\n"
        "  --pswd=TEXT     password of an encrypted document (owner or user); any\n"
        "                  user can see a command line while it runs\n"
        "  --pswd-stdin    read that password from the first line of standard\n"
        "                  input instead; an empty line or input means none\n"
        "  --editable      keep the text easy to change instead: paragraphs that\n"
        "                  wrap by themselves in their column's width, ruled\n"
        "                  tables as tables; pages still start out as the PDF's\n"
        "  --no_graph      leave lines, fills and clipping out of the pictures\n"
        "  --no_pict       leave images out of the pictures\n"
        "  --xp            accepted for old command lines; changes nothing (page\n"
        "                  pictures are always shown at the page's size)\n"
        "  --help          show this text\n"
        "  --version       print the version and end\n"
        "\n"
        "Options match by prefix and may come in any order; the last value wins.\n"
        "\n"
        "A page stops after 20 s of drawing, 2000 forms, 200000 characters,\n"
        "10000 words or 200000 strokes and fills; it keeps what was drawn, a\n"
        "warning on standard error names it and the conversion goes on.\n"
        "\n"
        "Example:\n"
        "  wordmill input=report.pdf output=report.rtf --pswd-stdin < password.txt\n"
        "\n"
        "Exit codes: 0 success, 3 converted with parts of pages left out (warnings\n"
        "on standard error), 255 (-1) error, 1 picture encoding failure.");
}

bool parse_cmd_line(int argc, char** argv) {
    tk_trace(1, "parse_cmd_line");
    // The password never reaches the log in the clear.
    for (int i = 0; i < argc; ++i)
        tk_trace(1, "parameter #%d: %s", i, std::strncmp(argv[i], "--pswd=", 7) == 0 ? "--pswd=***" : argv[i]);
    tk_cmdli cursor(argc, argv, kOptionTable);
    while (cursor.valid()) {
        switch (cursor.option()) {
        case 0: options().output = cursor.value(); break;
        // No break is needed: usage() does not return, so control cannot run on into the next
        // case.
        case 1: usage();
        case 2:
            tk_trace(2, "Turn drawing primitives OFF");
            settings().drawPrimitives = false;
            break;
        case 3:
            tk_trace(2, "Turn pictures OFF");
            settings().drawPictures = false;
            break;
        case 4:
            options().password = cursor.value();
            // The last password option wins. Without this reset, "--pswd-stdin --pswd=x" would
            // still make main read standard input and overwrite x. In the opposite order case 8
            // sets the flag again and the line read replaces x.
            options().password_on_stdin = false;
            break;
        case 5: options().input = cursor.value(); break;
        case 6:
            // Old command lines still carry it; pictures are always shown
            // at the page's size now.
            tk_trace(2, "XP-optimized mode is ON");
            break;
        case 7:
            std::printf("wordmill %s\n", WM_VERSION);
            std::fflush(stdout);
            // Ends the process at once, so arguments after "--version" are not acted on.
            std::exit(0);
        case 8: options().password_on_stdin = true; break;
        case 9:
            tk_trace(2, "Editable mode is ON");
            settings().editable = true;
            break;
        default: break;
        }
        cursor.next();
    }
    // An unmatched argument does not stop the loop; the options after it still take effect, and
    // main shows the usage text on false.
    return cursor.unmatched_count() == 0;
}

std::string read_password_line(std::FILE* in) {
    std::string line;
    // The size is tested before getc, so at 4096 bytes no further byte is taken from the stream. c
    // is an int because a char could not tell EOF from a real byte 0xFF.
    for (int c; line.size() < 4096 && (c = std::getc(in)) != EOF && c != '\n';) line += static_cast<char>(c);
    return line;
}

std::string naming_file(const std::string& text, const std::string& name) { return text + "\nFile: " + name; }

void check_destination(const std::string& name) {
    if (tk_is_path_exist(name))
        throw tk_exception(naming_file("Destination name should specify a file, not folder.", name), 1);
    // A file that does not exist fails the first test and passes, since it is still to be created;
    // only one that can be read but not written is refused.
    if (tk_is_file_exist(name, tk_mode_read) && !tk_is_file_exist(name, tk_mode_read_write))
        throw tk_exception(naming_file("Destination name specifies an existing read-only file.", name), 1);
    if (!tk_is_path_exist(tk_fname(name).folder_part()))
        throw tk_exception(
            naming_file("Destination path does not exist.\nPlease verify the correct path was given.", name), 1);
}

std::string default_output_name(const std::string& input) {
    tk_fname name(input);
    name.set_extension(".doc");
    return name.full_name();
}
