// The work one page may cost. A hostile page can ask for unbounded work:
// forms that draw other forms many times over, tens of thousands of text
// runs or rules, huge images drawn hundreds of times. Each page gets a
// budget of drawing time and of counts of what it draws; once one is spent
// the page stops there, keeps what was drawn, and the conversion goes on.
//
// The PDF core asks abort_check() every few operators; the output devices
// count forms, glyphs, paths and pattern cells themselves and drop what
// comes after the budget is spent. Each count also looks at the clock: one
// operator can paint for a long time (a mesh shading of thousands of
// patches is one "sh"), and its paintings after the deadline are dropped.
//
// A single item past all reason (a tiling pattern of millions of cells, an
// image of billions of samples) is left out on its own while the page goes
// on; the budget keeps a note of it for the page's warning.
#pragma once

#include <chrono>
#include <string>

struct page_limits {
    double seconds;      // drawing time; 0: no limit
    long forms;          // form XObjects drawn, counting every repeat
    long glyphs;         // characters drawn
    long words;          // words of text
    long paths;          // strokes and fills
    long pattern_cells = 0;  // tiling-pattern cells drawn one at a time
};

class page_budget {
public:
    explicit page_budget(const page_limits& limits);

    // The core's abort callback; data is a page_budget.
    static bool abort_check(void* data);

    // Each returns false once the page is over its budget: the caller then
    // leaves the item out.
    bool spend_form() { return spend(forms, limits.forms, "forms"); }
    bool spend_glyph() { return spend(glyphs, limits.glyphs, "characters"); }
    bool spend_path() { return spend(paths, limits.paths, "paths"); }
    // cells: how many cells one tiling-pattern fill draws. False, and
    // nothing spent, when they would take the page over its limit.
    bool spend_cells(double cells);
    // The clock alone: true once the page is out of time (or otherwise
    // spent).
    bool out_of_time() { return abort_check(this); }
    // words: the page's words so far.
    bool allow_words(long count) {
        words = count;
        return within(count, limits.words, "words");
    }

    bool spent() const { return what != nullptr; }
    // Seconds since the budget was made.
    double elapsed() const;
    bool timed_out() const { return spent() && what_limit == 0; }
    // Why the page stopped, for the warning: "over 20 s of drawing",
    // "over 200000 characters".
    std::string reason() const;
    // What the page used: "12 forms, 3400 characters, 560 paths, 0.31 s".
    std::string usage() const;

    // Notes one item left out of the page (what: "a tiling pattern of
    // 1938816 cells"); the page goes on.
    void leave_out(const std::string& what);
    // "a tiling pattern of 1938816 cells", "an image of 50000 x 50000
    // samples and 49 more items"; empty when nothing was left out.
    std::string left_out() const;

private:
    bool spend(long& used, long limit, const char* name) { return within(++used, limit, name); }
    bool within(long used, long limit, const char* name);

    page_limits limits;
    std::chrono::steady_clock::time_point start, end;
    long forms = 0, glyphs = 0, paths = 0, words = 0;
    double cells = 0;
    std::string first_left_out;
    long left_out_count = 0;
    const char* what = nullptr;  // the limit that was reached, or null
    long what_limit = 0;         // its count; 0 for the time
};
