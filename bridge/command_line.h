// The converters' command lines. A command is a list of pieces; the same
// pieces give the command-line text and the child's argument vector, so the
// two cannot disagree and a path always stays one argument.
#pragma once

#include <string>
#include <vector>

namespace transpage {

struct piece {
    std::string lead;  // written as is: program path, switch, number, "input="
    std::string path;  // a file name written after lead in double quotes
    bool has_path = false;
};

class command {
public:
    // Program path first, written as is and without quotes.
    explicit command(const std::string& program);
    void add(const std::string& word);                               // " word"
    void add_path(const std::string& lead, const std::string& path);  // " lead\"path\""

    // The command line: pieces separated by one blank.
    std::string text() const;
    // What the text denotes when blanks separate and double quotes group and
    // are removed, but taken from the pieces. A relative path that would start
    // the argument with '-' gets "./" in front so it cannot act as a switch.
    std::vector<std::string> arguments() const;

    // The converter reads the thread's password from its standard input.
    bool reads_password = false;

private:
    std::vector<piece> pieces_;
};

// With `password_on_stdin` the converter is told to read the document's
// password from its standard input (the password itself never stands in a
// command line, which every user may read). `editable` asks for text that
// is easy to change rather than every line in place.
command word_command(const char* converter, const char* input, const char* output,
                     bool password_on_stdin = false, bool editable = false);
command html_command(const char* converter, const char* input, const char* output_base,
                     int first_page, int last_page);
command text_command(const char* converter, const char* input, const char* output,
                     int first_page, int last_page);
command swf_command(const char* converter, const char* input, const char* output,
                    int first_page, int last_page, int viewer_flags,
                    bool password_on_stdin = false);

}  // namespace transpage
