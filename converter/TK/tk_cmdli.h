// Command-line cursor: walks argv and matches each argument against an
// option table by prefix (case-sensitive, first match wins).
#pragma once

#include "tk_excep.h"

struct tk_option {
    int id;
    const char* text;  // the table ends with an entry whose text is empty
};

class tk_cursor {
public:
    virtual ~tk_cursor() = default;
    virtual void next() = 0;
    virtual bool valid() const = 0;
};

class tk_cmdli : public tk_cursor {
public:
    static constexpr int kMaxUnmatched = 20;

    tk_cmdli(int argc, char** argv, const tk_option* table);
    void next() override;
    bool valid() const override { return remaining_ > 0; }

    int option() const {
        TK_ASSERT(valid());
        return option_;
    }
    const char* value() const {
        TK_ASSERT(valid());
        return value_;
    }
    int unmatched_count() const { return unmatched_count_; }
    const char* unmatched(int i) const { return unmatched_[i]; }

private:
    void examine();

    const tk_option* table_;
    const char* value_ = nullptr;
    int option_ = -1;
    int unmatched_count_ = 0;
    const char* unmatched_[kMaxUnmatched] = {};
    char** cursor_;
    int remaining_;
};
