// wordmill: converts one PDF document into one RTF document.
#include <PDFDoc.h>

#include <exception>

#include "atomic_output.h"
#include "document_convertor.h"
#include "tk_error.h"
#include "tk_file.h"
#include "tk_trace.h"
#include "wm_cmdline.h"

int main(int argc, char** argv) {
    // Stopped from now on, the program leaves no unfinished destination.
    varnel::install_output_cleanup();
    auto log = tk_log::from_environment();
    bool failed = false;
    {
        document_convertor converter;
        error_handler handler;
        try {
            if (argc < 2 || argc > 7) usage();
            if (!parse_cmd_line(argc, argv)) usage();
            wm_options& opt = options();
            if (opt.password_on_stdin) opt.password = read_password_line(stdin);
            if (opt.input.empty()) fatal_error("You should specify source file");
            if (!tk_is_file_exist(opt.input, tk_mode_read))
                fatal_error(naming_file("Source file does not exist.\nPlease verify the correct file name was given.",
                                        opt.input));
            try {
                open_document(opt.input, opt.password).reset();
            } catch (const tk_exception& e) {
                tk_exception named(naming_file(e.what(), opt.input), e.level);
                named.code = e.code;
                throw named;
            }
            if (opt.output.empty()) opt.output = default_output_name(opt.input);
            check_destination(opt.output);
            converter.source = opt.input;
            converter.destination = opt.output;
            converter.password = opt.password;
            converter.run();
        } catch (const tk_exception& e) {
            handler.handle(e);
        } catch (const std::exception& e) {
            fatal_error(e.what());
        }
        failed = converter.failed();
    }
    // A conversion stopped by a general exception is a failure and leaves
    // no document; one that lost parts of pages says so by its status.
    if (failed) return -1;
    return page_warnings() > 0 ? kExitConvertedWithWarnings : 0;
}
