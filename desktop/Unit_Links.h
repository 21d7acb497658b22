// The addresses the program shows and opens. Kept in one place so that the
// About window, the Home button and its tooltip always agree.
#pragma once

namespace varnel {
inline constexpr const char* kHomePage = "https://varnel.example";
inline constexpr const char* kSupportMail = "help@varnel.example";
inline constexpr const char* kVersionText = "Version " VARNEL_VERSION;
inline constexpr const char* kNoticeText = "Copyright (C) 2026 The Varnel developers. All rights reserved.";
}  // namespace varnel
