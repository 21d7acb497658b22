/*
 * Hands out uninitialised memory from malloc or, from 2 MB up, from aligned_alloc; free releases
 * both, so one deleter serves.
 */
#include "HugePixels.h"
#include <sys/mman.h>
#include <cstdlib>

namespace {
constexpr size_t kHugePage = 2u << 20;
}

void FreeHugePixels::operator()(void* p) const { std::free(p); }

void* allocateHugeBytes(size_t bytes) {
    // Below a huge page the rounding up would waste more than it saves.
    if (bytes < kHugePage) return std::malloc(bytes == 0 ? 1 : bytes);
    if (bytes > SIZE_MAX - kHugePage) return nullptr;
    // Fills whole huge pages: 5 MB becomes 6 MB. The madvise call is a hint, so its failure is
    // ignored.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (p != nullptr) madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

HugePixels allocateHugePixels(size_t pixels) {
    if (pixels > SIZE_MAX / sizeof(uint32_t)) return HugePixels{};
    return HugePixels(static_cast<uint32_t*>(allocateHugeBytes(pixels * sizeof(uint32_t))));
}
