/*
 * Sorts error messages into kinds of loss against a fixed table and keeps the kinds found as bits
 * of one variable. The order of calls matters: reset() before a page, note() for its messages
 * while it is drawn, then any() and warnings() to read the result. That variable is shared by the
 * whole process, so pages have to be drawn one after another for their losses to stay apart.
 */
#include "page_losses.h"

#include <cstring>

namespace varnel {
namespace {

// One bit per kind, so that several kinds fit in one unsigned and a repeated loss changes nothing.
enum loss : unsigned {
    kImage = 1u << 0,
    kFont = 1u << 1,
    kForm = 1u << 2,
    kObject = 1u << 3,
    kContent = 1u << 4,
};

struct loss_message {
    const char* text;
    bool prefix;  // the message starts with text (else: is text)
    loss kind;
};

// The core's messages for objects it then skips. A Type 3 glyph without
// its drawing ("Missing or bad Type3 CharProc entry") is not among them:
// viewers show nothing there either.
const loss_message kMessages[] = {
    {"Bad image parameters", false, kImage},
    {"Unknown font tag '", true, kFont},
    {"No font in ", true, kFont},
    {"Unknown form type", false, kForm},
    {"Bad form bounding box", true, kForm},
    {"Bad form matrix", false, kForm},
    {"Unknown XObject subtype '", true, kObject},
    {"XObject subtype is missing or wrong type", false, kObject},
    {"XObject '", true, kObject},  // "... is unknown", "... is wrong type"
    {"Weird page contents", false, kContent},
    {"Page contents object (page ", true, kContent},
    {"Unknown filter '", true, kContent},
    {"Bad filter name", false, kContent},
    {"Unknown compression method in flate stream", false, kContent},
    {"Bad dynamic code table in flate stream", false, kContent},
    {"Bad uncompressed block length in flate stream", false, kContent},
    {"Bad block header in flate stream", false, kContent},
    {"Unexpected end of file in flate stream", false, kContent},
    {"Bad FCHECK in flate stream", false, kContent},
    {"FDICT bit set in flate stream", false, kContent},
    {"Bad LZW stream - unexpected code", false, kContent},
};

const struct {
    loss kind;
    const char* warning;
} kWarnings[] = {
    {kImage, "an image that cannot be read is left out"},
    {kFont, "text in a font that cannot be read is left out"},
    {kForm, "a form that cannot be read is left out"},
    {kObject, "an image or form that cannot be found is left out"},
    {kContent, "content that cannot be read is left out"},
};

unsigned lost = 0;

}  // namespace

void page_losses::reset() { lost = 0; }

void page_losses::note(const char* message) {
    if (message == nullptr) return;
    for (const loss_message& m : kMessages) {
        // A prefix entry compares only as many bytes as its own text has: "Unknown font tag 'F1'"
        // matches whatever name follows the quote. An exact entry rejects a message with anything
        // after its text.
        const bool match = m.prefix ? std::strncmp(message, m.text, std::strlen(m.text)) == 0
                                    : std::strcmp(message, m.text) == 0;
        if (match) {
            lost |= m.kind;
            return;
        }
    }
}

bool page_losses::any() { return lost != 0; }

std::vector<std::string> page_losses::warnings() {
    std::vector<std::string> out;
    // The table's order, not that of the messages, sets the order of the warnings: lost = 5 gives
    // the image warning, then the form warning.
    for (const auto& w : kWarnings)
        if (lost & w.kind) out.emplace_back(w.warning);
    return out;
}

}  // namespace varnel
