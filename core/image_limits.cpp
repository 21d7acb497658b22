#include "image_limits.h"

#include <algorithm>
#include <cmath>

namespace varnel {

int samplingStep(int width, int height, double limit) {
    // A long thin raster needs a step of at least its long side over the
    // limit, or that side alone keeps too many samples.
    const double samples = static_cast<double>(std::max(width, 0)) * std::max(height, 0);
    if (samples <= limit) return 1;
    return static_cast<int>(std::max(std::ceil(std::sqrt(samples / limit)),
                                     std::ceil(static_cast<double>(std::max(width, height)) / limit)));
}

}  // namespace varnel
