// Numbers from a document can be infinite, NaN or beyond int, and converting
// such a double to int is undefined. Every position and size written to the
// RTF goes through here.
#pragma once

#include <algorithm>

// NaN gives 0; the rest is cut towards zero and held to +-1e9, so that the
// sum of two results still fits an int.
inline int clamp_to_int(double v) {
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}
