#include "image_limits.h"

#include <algorithm>
#include <cmath>

namespace varnel {

int samplingStep(int width, int height, double limit) {
    // A long thin raster needs a step of at least its long side over the
    // longest side kept, or that side alone keeps too many samples.
    const double samples = static_cast<double>(std::max(width, 0)) * std::max(height, 0);
    const double longest = std::max(width, height);
    if (samples <= limit && longest <= kMaxRasterSide) return 1;
    const double side = std::min(limit, kMaxRasterSide);
    return static_cast<int>(std::max({1.0, std::ceil(std::sqrt(samples / limit)), std::ceil(longest / side)}));
}

}  // namespace varnel
