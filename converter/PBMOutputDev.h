// The graphics device the RTF output device owns: makes a white page
// canvas at each page start and paints images and image masks into it.
#pragma once

#include <string>

#include "XOutputDev.h"

class PBMOutputDev : public XOutputDev {
public:
    // dumpPrefix names the stream dumps of DCT-coded image masks; they are
    // written only when settings().maskDumpFolder names a folder.
    explicit PBMOutputDev(const char* dumpPrefix);
    ~PBMOutputDev() override;

    void startPage(int pageNum, GfxState* state, XRef* xref) override;
    // saveState ... eoClip: as XOutputDev.

    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                   GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                   bool inlineImg) override;
    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                       bool invert, bool interpolate, bool inlineImg) override;

    // A quarter turn of a 32-bit raster of width x height (rows as stored):
    // pixel (x, y) goes to (height - 1 - y, x) of the height x width result.
    static std::vector<uint32_t> turnRaster(const uint32_t* raster, int width, int height);

    int pageNumber() const { return pageNumber_; }
    int dumpedMasks() const { return imageCounter; }

private:
    void skipInlineData(Stream* str, int height, size_t rowBytes);
    void dumpMaskStream(Stream* str);

    std::string dumpPrefix;
    int imageCounter = 0;
    int pageNumber_ = 0;
    int pageWidth = 0, pageHeight = 0;
};
