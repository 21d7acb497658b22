// Process-wide switches kept beside the PDF core's global settings; set
// from the command line, read by the output devices.
#pragma once

struct wm_settings {
    bool drawPrimitives = true;  // strokes, fills and clips reach the page picture
    bool drawPictures = true;    // images reach the page picture
    // Folder for DCT-coded image masks written out unchanged; empty: off.
    const char* maskDumpFolder = nullptr;
};

wm_settings& settings();
