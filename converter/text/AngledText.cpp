#include "AngledText.h"

#include <GfxState.h>

#include <cmath>

#include "TextModel.h"

namespace {
// A baseline within this many degrees of a quarter turn counts as straight.
constexpr double kStraight = 2.0;
}  // namespace

AngledText::AngledText() = default;
AngledText::~AngledText() = default;

bool AngledText::angled(GfxState* state, double& degrees) {
    double tx, ty, dx, dy;
    state->textTransformDelta(state->getHorizScaling() < 0 ? -1 : 1, 0, &tx, &ty);
    state->transformDelta(tx, ty, &dx, &dy);
    if (!(std::isfinite(dx) && std::isfinite(dy)) || (dx == 0 && dy == 0)) return false;
    degrees = std::atan2(dy, dx) * 180 / M_PI;
    const double off = std::fabs(std::remainder(degrees, 90.0));
    return off > kStraight;
}

bool AngledText::take(GfxState* state, TextFontInfo* font, double fontSize, int charPos, double x, double y,
                      double dx, double dy, const Unicode* u, int uLen) {
    double degrees;
    if (!angled(state, degrees)) return false;
    double px, py, ex, ey;
    state->transform(x, y, &px, &py);
    state->transform(x + dx, y + dy, &ex, &ey);
    const double size = std::fabs(state->getTransformedFontSize());

    // The character goes on the last run when it follows on from its end
    // along the same baseline; a gap wider than a third of the size is a
    // blank between words.
    AngledRun* run = runs_.empty() ? nullptr : &runs_.back();
    if (run) {
        const double rad = run->degrees * M_PI / 180;
        const double along = (px - run->x1) * std::cos(rad) + (py - run->y1) * std::sin(rad);
        const double across = -(px - run->x1) * std::sin(rad) + (py - run->y1) * std::cos(rad);
        const bool follows = std::fabs(degrees - run->degrees) < 0.5 && std::fabs(size - run->size) < 0.5 &&
                             std::fabs(across) < 0.3 * size && along > -0.3 * size && along < 2.5 * size;
        if (!follows) {
            run = nullptr;
        } else if (along > 0.3 * size && !run->text.empty() && run->text.back() != U' ') {
            run->text += U' ';
        }
    }
    if (!run) {
        runs_.emplace_back();
        run = &runs_.back();
        run->style = std::make_unique<TextWord>(state, x, y, charPos, font, fontSize);
        run->x0 = px, run->y0 = py;
        run->degrees = degrees;
        run->size = size;
    }
    for (int i = 0; i < uLen && u; ++i)
        if (u[i] >= 0x20 && !(u[i] == 0x20 && (run->text.empty() || run->text.back() == U' ')))
            run->text += static_cast<char32_t>(u[i]);
    run->x1 = ex, run->y1 = ey;
    return true;
}
