// Text whose baseline is neither horizontal nor vertical (a diagonal
// watermark, labels at 30 degrees). Such characters make no words of the
// page's layout: they are gathered into runs along their baseline, each
// written as one turned line of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <CharTypes.h>

class GfxState;
class TextFontInfo;
class TextWord;

struct AngledRun {
    std::unique_ptr<TextWord> style;  // font, size and colour of the run
    std::u32string text;
    // Baseline start and end, device points (y down), and its direction in
    // degrees, clockwise from the x axis as the page shows it.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double degrees = 0;
    double size = 0;  // font size in device points
};

class AngledText {
public:
    AngledText();
    ~AngledText();

    // Takes the character at text-space origin (x, y) with advance (dx, dy)
    // when its baseline runs at an angle; false leaves it to the words.
    bool take(GfxState* state, TextFontInfo* font, double fontSize, int charPos, double x, double y, double dx,
              double dy, const Unicode* u, int uLen);
    void clear() { runs_.clear(); }
    const std::vector<AngledRun>& runs() const { return runs_; }

    // Degrees clockwise of the baseline of text drawn with the state's
    // matrices; true when that is neither horizontal nor vertical.
    static bool angled(GfxState* state, double& degrees);

private:
    std::vector<AngledRun> runs_;
};
