// Writes the pictures of every page of a PDF as <outdir>/page-NNN.png or
// .jpg (the page picture) and page-NNN-K.png or .jpg (its images that stand
// alone): the vector graphics and images the converter captures, without
// text and without the rules and boxes it writes as shapes.
//
//   page_picture [--password=PW] [--repeat=N] input.pdf outdir [first [last]]
//
// --repeat paints and encodes each page N times (for timing).
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/goo/GooString.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "BmpProc.h"
#include "PBMOutputDev.h"
#include "page_picture.h"

namespace {
bool save(const EncodedPicture& pic, const std::string& base) {
    const std::string name = base + (pic.format == EncodedPicture::Format::png ? ".png" : ".jpg");
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "page_picture: cannot write %s\n", name.c_str());
        return false;
    }
    std::fwrite(pic.bytes.data(), 1, pic.bytes.size(), f);
    std::fclose(f);
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    std::optional<GooString> password;
    int repeat = 1;
    int argi = 1;
    for (; argi < argc && std::strncmp(argv[argi], "--", 2) == 0; ++argi) {
        if (std::strncmp(argv[argi], "--password=", 11) == 0)
            password = GooString(argv[argi] + 11);
        else if (std::strncmp(argv[argi], "--repeat=", 9) == 0)
            repeat = std::max(1, std::atoi(argv[argi] + 9));
    }
    if (argc - argi < 2) {
        std::fprintf(stderr, "usage: page_picture [--password=PW] [--repeat=N] input.pdf outdir [first [last]]\n");
        return 2;
    }
    const char* input = argv[argi];
    const std::string outdir = argv[argi + 1];
    globalParams = std::make_unique<GlobalParams>();
    setErrorCallback([](ErrorCategory, Goffset, const char*) {});
    PDFDoc doc(std::make_unique<GooString>(input), password, password);
    if (!doc.isOk()) {
        std::fprintf(stderr, "page_picture: cannot open %s (error %d)\n", input, doc.getErrorCode());
        return 1;
    }
    const int pages = doc.getNumPages();
    const int first = argc - argi > 2 ? std::max(1, std::atoi(argv[argi + 2])) : 1;
    const int last = argc - argi > 3 ? std::min(pages, std::atoi(argv[argi + 3])) : pages;
    PBMOutputDev dev;
    for (int page = first; page <= last; ++page) {
        const std::string base = outdir + "/page-" + std::to_string(1000 + page).substr(1);
        for (int r = 0; r < repeat; ++r) {
            doc.displayPage(&dev, page, 72, 72, 0, false, true, false);
            if (auto picture = pagePicture(page_canvas(), dev.touchedArea(), dev.scale()))
                if (!save(picture->picture, base)) return 1;
            int k = 0;
            for (const PlacedPicture& image : dev.pictures())
                if (!save(image.picture, base + "-" + std::to_string(++k))) return 1;
        }
    }
    return 0;
}
