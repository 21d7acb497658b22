#include "page_budget.h"

#include <cstdio>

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
    if (what != nullptr) return false;
    if (limit > 0 && used > limit) {
        what = name;
        what_limit = limit;
        return false;
    }
    return true;
}

std::string page_budget::reason() const {
    if (what == nullptr) return {};
    char text[64];
    if (what_limit == 0)
        std::snprintf(text, sizeof text, "over %g s of drawing", limits.seconds);
    else
        std::snprintf(text, sizeof text, "over %ld %s", what_limit, what);
    return text;
}

std::string page_budget::usage() const {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    char text[128];
    std::snprintf(text, sizeof text, "%ld forms, %ld characters, %ld words, %ld paths, %.2f s", forms, glyphs,
                  words, paths,
                  took.count());
    return text;
}
