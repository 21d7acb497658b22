// The PDF core decodes DCT images with libjpeg and the library's standard
// error manager, whose warnings ("Corrupt JPEG data: bad Huffman code") go
// straight to standard error, past the core's silenced error channel.
//
// This definition of jpeg_std_error is linked into the program, so the
// dynamic linker binds the core's calls to it. It sets up the library's own
// standard manager and then drops the messages of decompressors. Messages
// of compressors (the page picture's encoder) are printed as before.
#include "core_jpeg_messages.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

using std_error_function = jpeg_error_mgr* (*)(jpeg_error_mgr*);

void (*library_output_message)(j_common_ptr) = nullptr;
unsigned long dropped = 0;

void output_message(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) {  // a diagnostic of the core's decoding
        ++dropped;
        return;
    }
    library_output_message(cinfo);
}

}  // namespace

unsigned long dropped_core_jpeg_messages() { return dropped; }

extern "C" jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* err) {
    static const auto library = reinterpret_cast<std_error_function>(dlsym(RTLD_NEXT, "jpeg_std_error"));
    if (library == nullptr) {
        std::fputs("libjpeg's jpeg_std_error is missing\n", stderr);
        std::abort();
    }
    library(err);
    library_output_message = err->output_message;
    err->output_message = output_message;
    return err;
}
