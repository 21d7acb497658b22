// The PDF's images that become pictures of their own, at their own
// resolution, instead of pixels of the page picture.
//
// An image is painted into the page canvas as any other, and kept as a
// picture with a copy of the canvas as it was below it. If anything painted
// into the canvas afterwards changed its pixels, it stays there (the page
// picture lies under every picture and shape, so a picture on top would
// hide what was painted over it). At the end of the page the images nothing
// covered are taken out of the canvas again, by putting back what was
// below them, and are written as their own pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "BmpProc.h"
#include "placed_picture.h"

class ImagePictures {
public:
    // More pictures on a page cost a word processor more than they gain:
    // the rest stay in the page picture.
    static constexpr size_t kMaxPerPage = 200;

    void startPage();
    // Whether another image may still become a picture on this page.
    bool accepting() const { return kept.size() < kMaxPerPage; }
    // An image just painted into `before.rect` (canvas pixels) of
    // `canvas`, with what was there before it.
    void add(CBmpProc::Snapshot before, PlacedPicture picture, const CBmpProc& canvas);
    // Told of every painting into the canvas, with the area it paints.
    void painted(const BmpRect& area);
    // Takes the pictures that stay pictures out of the canvas.
    void finishPage(CBmpProc& canvas);
    // The page's pictures in the order painted, once the page is finished.
    const std::vector<PlacedPicture>& pictures() const { return finished; }

    // A fingerprint of the canvas's pixels in `rect`.
    static uint64_t fingerprint(const CBmpProc& canvas, const BmpRect& rect);

private:
    // Images painted over are held to the end of the page only while the
    // copies held stay within this many pixels (32 MB; a letter page at
    // 150 dpi has 2.2 million).
    static constexpr size_t kMaxHeldPixels = 8u << 20;

    struct Candidate {
        CBmpProc::Snapshot below;
        PlacedPicture picture;
        uint64_t painted;   // fingerprint of its pixels as painted
        bool overlapped;    // something was painted over its rectangle since
        bool dropped;       // stays in the canvas
    };
    void drop(Candidate& c);

    std::vector<Candidate> kept;
    std::vector<PlacedPicture> finished;
    size_t heldPixels = 0;
};
