/*
 * Holds the work on a page to a time limit and to count limits, and words the outcome for
 * messages. Every check goes through abort_check first, so a budget already spent refuses further
 * work. The first item left out is kept by name, the later ones only as a count.
 */
#include "page_budget.h"

#include <cstdio>

// The end is computed from start, so start must be declared before it in the class.
page_budget::page_budget(const page_limits& limits_)
    : limits(limits_),
      start(std::chrono::steady_clock::now()),
      end(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(limits_.seconds))) {}

bool page_budget::abort_check(void* data) {
    auto* budget = static_cast<page_budget*>(data);
    if (budget->what == nullptr && budget->limits.seconds > 0 && std::chrono::steady_clock::now() >= budget->end)
        budget->what = "time";
    return budget->spent();
}

bool page_budget::within(long used, long limit, const char* name) {
    if (abort_check(this)) return false;
    // Using exactly the limit is allowed, and a limit of 0 or less means none.
    if (limit > 0 && used > limit) {
        what = name;
        what_limit = limit;
        return false;
    }
    return true;
}

bool page_budget::spend_cells(double count) {
    if (abort_check(this)) return false;
    // A refusal here neither charges the cells nor records a reason, so smaller requests may still
    // pass.
    if (limits.pattern_cells > 0 && cells + count > double(limits.pattern_cells)) return false;
    cells += count;
    return true;
}

void page_budget::leave_out(const std::string& item) {
    if (left_out_count++ == 0) first_left_out = item;
}

std::string page_budget::left_out() const {
    // Three items give the first one's text followed by " and 2 more items".
    if (left_out_count <= 1) return first_left_out;
    return first_left_out + " and " + std::to_string(left_out_count - 1) +
           (left_out_count == 2 ? " more item" : " more items");
}

std::string page_budget::reason() const {
    if (what == nullptr) return {};
    char text[64];
    // Running out of time leaves what_limit alone, while within sets it only to a positive limit,
    // so 0 means time.
    if (what_limit == 0)
        std::snprintf(text, sizeof text, "over %g s of drawing", limits.seconds);
    else
        std::snprintf(text, sizeof text, "over %ld %s", what_limit, what);
    return text;
}

double page_budget::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string page_budget::usage() const {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    char text[128];
    std::snprintf(text, sizeof text, "%ld forms, %ld characters, %ld words, %ld paths, %.2f s", forms, glyphs,
                  words, paths,
                  took.count());
    return text;
}
