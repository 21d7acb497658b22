// What the PDF core left out of a page, read from its error messages: an
// image, a font (with the text set in it), a form or a part of a content
// stream it could not read. The core reports such losses only through its
// error channel, which both converters route here while a page is drawn.
#pragma once

#include <string>
#include <vector>

namespace varnel {

class page_losses {
public:
    // Forgets what earlier pages lost; called before a page is drawn.
    static void reset();
    // Notes what a core error message (as formatted by the core) says was
    // left out; messages that lose nothing are ignored.
    static void note(const char* message);
    // True when the current page lost anything.
    static bool any();
    // One warning text per kind of loss since reset(), in a fixed order,
    // e.g. "an image that cannot be read is left out".
    static std::vector<std::string> warnings();
};

}  // namespace varnel
