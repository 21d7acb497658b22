// libFuzzer target: one PDF held in memory through pdf2swf's conversion
// (page rendering, glyph outlines, links, bitmap encoding, SWF writer).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "converter.h"
#include "options.h"

namespace {

int input_fd = -1;
std::string input_path;
std::string output_dir;
std::string output_path;

void remove_output_dir() { ::rmdir(output_dir.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The converter opens its input by name: an anonymous in-memory file
    // reached through /proc gives it one without touching the disk.
    input_fd = memfd_create("pdf2swf-fuzz-input", MFD_CLOEXEC);
    if (input_fd < 0) std::abort();
    input_path = "/proc/self/fd/" + std::to_string(input_fd);
    // In the current folder (fuzz/run.sh runs each target in its own work
    // folder): a child that crashes leaves its folder there, not in /tmp.
    char dir[] = "pdf2swf-out-XXXXXX";
    if (mkdtemp(dir) == nullptr) std::abort();
    output_dir = dir;
    output_path = output_dir + "/out.swf";
    std::atexit(remove_output_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(input_fd, 0) != 0 || pwrite(input_fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    pdf2swf::Options opt;
    opt.input = input_path;
    opt.output = output_path;
    opt.quiet = true;
    // Keeps each input fast; the page loop itself is the same for any count.
    opt.pages = "1-3";
    // A slow page is cut well inside libFuzzer's time limit per input, so
    // only content that escapes the page time limit shows as a timeout.
    opt.pageTime = 3;
    std::string error;
    pdf2swf::convert(opt, error);
    std::remove(output_path.c_str());
    return 0;
}
