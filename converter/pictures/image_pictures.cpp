#include "image_pictures.h"

#include <utility>

namespace {
bool overlap(const BmpRect& a, const BmpRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
}  // namespace

void ImagePictures::startPage() {
    kept.clear();
    finished.clear();
}

void ImagePictures::add(CBmpProc::Snapshot before, PlacedPicture picture) {
    if (!accepting() || before.pixels.empty()) return;
    kept.push_back({std::move(before), std::move(picture), false});
}

void ImagePictures::painted(const BmpRect& area) {
    for (Candidate& c : kept) {
        if (c.covered || !overlap(c.below.rect, area)) continue;
        c.covered = true;
        c.below = {};
        c.picture = {};
    }
}

void ImagePictures::finishPage(CBmpProc& canvas) {
    // Uncovered images do not overlap each other (the later would have
    // covered the earlier), so the order of putting back does not matter.
    finished.clear();
    for (Candidate& c : kept) {
        if (c.covered) continue;
        canvas.PutSnapshot(c.below);
        finished.push_back(std::move(c.picture));
    }
    kept.clear();
}
