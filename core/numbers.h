// Numbers from a document can be infinite, NaN or beyond int, and converting
// such a double to int is undefined. Every position and size written to the
// RTF, and the SWF's, goes through here.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// NaN gives 0; the rest is cut towards zero and held to +-1e9, so that the
// sum of two results still fits an int.
inline int clamp_to_int(double v) {
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

// Points to twips (a twentieth of a point). The two programs have always
// rounded differently and their documents keep it: wordmill's RTF cuts
// towards zero through clamp_to_int, pdf2swf's SWF rounds to the nearest.
inline int twips(double points) { return clamp_to_int(points * 20); }
inline int32_t twips_nearest(double points) { return static_cast<int32_t>(std::lround(points * 20.0)); }
