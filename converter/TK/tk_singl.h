// One static slot per singleton class: a second live object, or use of a
// missing one, is an internal error rather than a silent overwrite.
#pragma once

#include "tk_excep.h"

template <class T>
class tk_singleton {
public:
    tk_singleton() {
        TK_ASSERT(slot_ == nullptr);
        // Kept as the base: the T part does not exist yet, so no cast here.
        slot_ = this;
    }
    // Destructors cannot throw, so a missing registration is reported and
    // ends the process here, exactly as the error handler would.
    virtual ~tk_singleton() {
        if (slot_ == nullptr) tk_internal_error(tk_mail_assertion(TK_SOURCE_NAME, __LINE__));
        slot_ = nullptr;
    }
    tk_singleton(const tk_singleton&) = delete;
    tk_singleton& operator=(const tk_singleton&) = delete;

    // The live object; an internal error when there is none.
    static T& instance() {
        TK_ASSERT(slot_ != nullptr);
        return *static_cast<T*>(slot_);
    }
    // The live object or nullptr, for callers that work without it.
    static T* find() noexcept { return static_cast<T*>(slot_); }

private:
    static inline tk_singleton* slot_ = nullptr;
};
