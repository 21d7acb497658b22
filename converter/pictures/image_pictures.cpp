#include "image_pictures.h"

#include <algorithm>
#include <utility>


uint64_t ImagePictures::fingerprint(const CBmpProc& canvas, const BmpRect& rect) {
    // FNV-1a over the rectangle's pixels.
    uint64_t h = 1469598103934665603ull;
    const int left = std::max(rect.left, 0), right = std::min(rect.right, canvas.width());
    for (int y = std::max(rect.top, 0), bottom = std::min(rect.bottom, canvas.height()); y < bottom; ++y) {
        const uint32_t* row = canvas.NativeRow(y);
        for (int x = left; x < right; ++x) h = (h ^ (row[x] & 0xFFFFFFu)) * 1099511628211ull;
    }
    return h;
}

void ImagePictures::startPage() {
    kept.clear();
    finished.clear();
    heldPixels = 0;
}

void ImagePictures::add(CBmpProc::Snapshot before, PlacedPicture picture, const CBmpProc& canvas) {
    if (!accepting() || before.pixels.empty()) return;
    const uint64_t painted = fingerprint(canvas, before.rect);
    heldPixels += before.pixels.size();
    kept.push_back({std::move(before), std::move(picture), painted, false, false});
}

void ImagePictures::drop(Candidate& c) {
    heldPixels -= c.below.pixels.size();
    c.dropped = true;
    c.below = {};
    c.picture = {};
}

void ImagePictures::painted(const BmpRect& area) {
    for (Candidate& c : kept) {
        if (c.dropped || !overlap(c.below.rect, area)) continue;
        // Whether the painting changed the image's pixels shows at the end
        // of the page; until then the candidate is held, within a bound.
        c.overlapped = true;
        if (heldPixels > kMaxHeldPixels) drop(c);
    }
}

void ImagePictures::finishPage(CBmpProc& canvas) {
    finished.clear();
    // An image something painted over since keeps its pixels only where
    // that painting missed it; otherwise it stays in the canvas. All are
    // judged before any is taken out, as taking out changes the canvas.
    for (Candidate& c : kept)
        if (!c.dropped && c.overlapped && fingerprint(canvas, c.below.rect) != c.painted) drop(c);
    // Later images first: what a later one keeps below it includes an
    // earlier one it overlaps.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        if (!it->dropped) canvas.PutSnapshot(it->below);
    for (Candidate& c : kept)
        if (!c.dropped) finished.push_back(std::move(c.picture));
    kept.clear();
    heldPixels = 0;
}
