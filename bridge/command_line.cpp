/*
 * Builds the command for each converter: a free function appends pieces in the order its program
 * is given them, and text() or arguments() later renders that one list. The password itself is not
 * stored here. The builders only add a switch and set reads_password, which makes run() write the
 * calling thread's password to the child's standard input.
 */
#include "command_line.h"

namespace transpage {

command::command(const std::string& program) { pieces_.push_back({program, {}, false}); }

void command::add(const std::string& word) { pieces_.push_back({word, {}, false}); }

void command::add_path(const std::string& lead, const std::string& path) {
    pieces_.push_back({lead, path, true});
}

std::string command::text() const {
    std::string out;
    for (size_t i = 0; i < pieces_.size(); ++i) {
        const piece& p = pieces_[i];
        if (i != 0) out += ' ';
        out += p.lead;
        if (p.has_path) out += '"' + p.path + '"';
    }
    return out;
}

std::vector<std::string> command::arguments() const {
    std::vector<std::string> args;
    args.reserve(pieces_.size());
    for (const piece& p : pieces_) {
        std::string arg = p.lead;
        if (p.has_path) {
            // The lead decides: a bare "-a.pdf" becomes "./-a.pdf", while "input=" followed by
            // "-a.pdf" already starts with the lead and stays unchanged. The empty test must come
            // before front(), which is undefined on an empty string.
            if (p.lead.empty() && !p.path.empty() && p.path.front() == '-') arg += "./";
            arg += p.path;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

command word_command(const char* converter, const char* input, const char* output,
                     bool password_on_stdin, bool editable) {
    command c(converter);
    c.add_path("input=", input);
    c.add_path("output=", output);
    if (editable) c.add("--editable");
    if (password_on_stdin) c.add("--pswd-stdin");
    // Must agree with the switch above: without it the child would be told to read a password but
    // get /dev/null.
    c.reads_password = password_on_stdin;
    return c;
}

command html_command(const char* converter, const char* input, const char* output_base,
                     int first_page, int last_page) {
    command c(converter);
    // Only 0 and 0 together mean no range; 3 and 0 still gives "-f 3 -l 0".
    if (first_page == 0 && last_page == 0) {
        c.add("-q");
    } else {
        // The ranged form has no -q.
        c.add("-f");
        c.add(std::to_string(first_page));
        c.add("-l");
        c.add(std::to_string(last_page));
    }
    c.add("-zoom");
    c.add("1.5");
    c.add_path("", input);
    c.add_path("", output_base);
    return c;
}

command text_command(const char* converter, const char* input, const char* output,
                     int first_page, int last_page) {
    command c(converter);
    c.add("-q");
    if (first_page != 0 || last_page != 0) {
        c.add("-f");
        c.add(std::to_string(first_page));
        c.add("-l");
        c.add(std::to_string(last_page));
    }
    c.add_path("", input);
    c.add_path("", output);
    return c;
}

command swf_command(const char* converter, const char* input, const char* output,
                    int first_page, int last_page, int viewer_flags, bool password_on_stdin) {
    command c(converter);
    // The bits combine freely: 5 gives "-s animate" and "-t" without simpleviewer.
    if (viewer_flags & 1) {
        c.add("-s");
        c.add("animate");
    }
    if (viewer_flags & 2) {
        c.add("-s");
        c.add("simpleviewer");
    }
    if (viewer_flags & 4) c.add("-t");
    c.add("-s");
    c.add("framerate=0.5");
    if (first_page != 0 || last_page != 0) {
        c.add("-p");
        // The range is a single argument here, so pages 2 and 5 become "2-5".
        c.add(std::to_string(first_page) + "-" + std::to_string(last_page));
    }
    c.add("-q");
    c.add("-z");
    if (password_on_stdin) c.add("--password-stdin");
    c.reads_password = password_on_stdin;
    c.add_path("", input);
    c.add("-o");
    c.add_path("", output);
    return c;
}

}  // namespace transpage
