/*
 * The constructor skips the program name and examines the first argument; next() examines each
 * later one, so option() and value() describe the current argument.
 */
#include "tk_cmdli.h"

#include <cstring>

tk_cmdli::tk_cmdli(int argc, char** argv, const tk_option* table)
    : table_(table), cursor_(argv + 1), remaining_(argc - 1) {
    if (remaining_ != 0) examine();
}

void tk_cmdli::examine() {
    TK_ASSERT(valid());
    const char* arg = *cursor_;
    const tk_option* entry = table_;
    // The end entry's empty text is a prefix of everything, so this stops.
    while (std::strncmp(arg, entry->text, std::strlen(entry->text)) != 0) ++entry;
    // Points into argv: with entry "-o", "-ofile" leaves "file"; an unmatched argument stays
    // whole.
    value_ = arg + std::strlen(entry->text);
    if (entry->text[0] != '\0') {
        option_ = entry->id;
    } else {
        option_ = -1;
        TK_ASSERT(unmatched_count_ < kMaxUnmatched);
        unmatched_[unmatched_count_++] = arg;
    }
}

void tk_cmdli::next() {
    TK_ASSERT(valid());
    ++cursor_;
    --remaining_;
    if (valid()) examine();
}
