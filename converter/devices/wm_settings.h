// Process-wide switches kept beside the PDF core's global settings; set
// from the command line, read by the output devices.
#pragma once

struct wm_settings {
    bool drawPrimitives = true;  // strokes, fills and clips reach the page picture
    bool drawPictures = true;    // images reach the page picture
    // Text in paragraphs that wrap by themselves and ruled tables as
    // tables, for documents meant to be changed; off: every line in place.
    bool editable = false;
    // Folder for DCT-coded image masks written out unchanged; empty: off.
    const char* maskDumpFolder = nullptr;
};

wm_settings& settings();
