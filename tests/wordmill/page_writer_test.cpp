// The page writer on hand-built pages: frames, spacing, bullets, links,
// underlines, vertical shapes, dropped blocks, and the character mapping.
#include <GfxState.h>
#include <GlobalParams.h>
#include <Link.h>
#include <Object.h>
#include <Page.h>
#include <goo/GooString.h>
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "EditableWriter.h"
#include "PageRules.h"
#include "PageWriter.h"
#include "pdf_uline_processor.h"
#include "pdf_width_getter.h"

namespace {

std::string capture(TextChar c) {
    std::string out;
    dumpChar([&](const char* d, size_t n) { out.append(d, n); }, c);
    return out;
}

TEST(DumpChar, MapsCharactersToRtf) {
    struct Case {
        TextChar c;
        std::string rtf;
    } cases[] = {
        {'a', "a"},
        {'\\', "\\\\"},
        {'{', "\\{"},
        {'}', "\\}"},
        {0xE9, "\xE9"},  // cp1252 byte as it is
        {0x0C, "fi"},
        {0x0B, "ff"},
        {0x0E, "ffi"},
        {0x0F, ","},
        {0x1C, "9"},
        // other control codes are no text: a tab or a NUL would move or cut it
        {0x04, ""},
        {0x09, ""},
        {0x00, ""},
        {0x7F, ""},
        // typographic quotes, dashes and the Euro: bytes of the declared code page
        {0x201C, "\\'93"},
        {0x201D, "\\'94"},
        {0x201E, "\\'84"},
        {0x2013, "\\'96"},
        {0x2014, "\\'97"},
        {0x2019, "\\'92"},
        {0x20AC, "\\'80"},
        {0xFB01, "fi"},
        {0xFB03, "ffi"},
        // Greek and mathematical signs: the character itself, no SYMBOL field
        {0x03B1, "{\\f63 \\u945\\'3f}"},
        {0x2264, "{\\f63 \\u8804\\'3f}"},
        {0x4E2D, "{\\f63 \\u20013\\'3f}"},
        {0xAC00, "{\\f63 \\u44032\\'3f}"},
        // above the 16-bit plane: a surrogate pair, not the value cut short
        {0x1F600, "{\\f63 \\u55357\\'3f\\u56832\\'3f}"},
    };
    for (const Case& k : cases) EXPECT_EQ(capture(k.c), k.rtf) << std::hex << "U+" << k.c;
}

TEST(FindColour, TheTableHoldsTheColoursExactly) {
    Palette p;
    struct Case {
        double r, g, b;
        int index;
    } cases[] = {
        {0, 0, 0, 0},                                    // black is automatic, no entry
        {38 / 255.0, 37 / 255.0, 37 / 255.0, 1},         // dark grey stays dark grey
        {3 / 255.0, 68 / 255.0, 129 / 255.0, 2},         // navy, not the nearest of a few blues
        {1, 0, 0, 3},                                    //
        {38.2 / 255.0, 36.8 / 255.0, 37 / 255.0, 1},     // the same 8 bits: the same entry
        {3 / 255.0, 68 / 255.0, 130 / 255.0, 4},         // one step apart: an entry of its own
        {1.5, -0.2, 0, 3},                               // out of range: clamped
    };
    for (const Case& k : cases) EXPECT_EQ(findColour(k.r, k.g, k.b, p), k.index) << k.r << "," << k.g << "," << k.b;
    EXPECT_EQ(p.table(),
              "{\\colortbl;\\red38\\green37\\blue37;\\red3\\green68\\blue129;\\red255\\green0\\blue0;"
              "\\red3\\green68\\blue130;}");
    EXPECT_EQ(Palette{}.table(), "{\\colortbl;}");
}

// Builds pages word by word the way the layout step leaves them.
class PageWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!globalParams) globalParams = std::make_unique<GlobalParams>();
        PDFRectangle box(0, 0, 612, 792);
        state = std::make_unique<GfxState>(72, 72, &box, 0, true);
        page.pageWidth = 612;
        page.pageHeight = 792;
    }

    TextWord* word(const std::u32string& s, double x, double yBase, double size = 12, double advance = 8) {
        auto* w = new TextWord(state.get(), x, yBase, 0, nullptr, size);
        for (char32_t c : s) {
            w->addChar(state.get(), x, yBase, advance, 0, c);
            ulines.set_text_xy(x, x + advance, yBase);  // as TextPage reports a kept character
            x += advance;
        }
        w->yBase = yBase;
        return w;
    }

    TextLine* line(std::vector<TextWord*> words) {
        auto* l = new TextLine;
        l->words = words.front();
        l->lastWord = words.back();
        for (size_t i = 0; i + 1 < words.size(); ++i) {
            words[i]->next = words[i + 1];
            words[i]->spaceAfter = true;
        }
        l->xMin = words.front()->xMin;
        l->xMax = words.back()->xMax;
        l->yMin = words.front()->yMin;
        l->yMax = words.front()->yMax;
        l->yBase = words.front()->yBase;
        l->fontSize = words.front()->fontSize;
        l->rot = words.front()->rot;
        buildLineText(*l);
        return l;
    }

    // One band of blocks, each block a list of lines.
    void layout(std::vector<std::vector<TextLine*>> blocks) {
        auto* band = new TextBand;
        TextBlock** slot = &band->blocks;
        TextLine** pageSlot = &page.lines;
        for (auto& lines : blocks) {
            auto* b = new TextBlock;
            b->lines = lines.front();
            b->xMin = lines.front()->xMin;
            b->xMax = lines.front()->xMax;
            b->yMin = lines.front()->yMin;
            b->yMax = lines.front()->yMax;
            for (size_t i = 0; i < lines.size(); ++i) {
                if (i + 1 < lines.size()) lines[i]->next = lines[i]->bandNext = lines[i + 1];
                b->xMin = std::min(b->xMin, lines[i]->xMin);
                b->xMax = std::max(b->xMax, lines[i]->xMax);
                b->yMax = std::max(b->yMax, lines[i]->yMax);
                *pageSlot = lines[i];
                pageSlot = &lines[i]->pageNext;
            }
            b->rot = lines.front()->rot;
            *slot = b;
            slot = &b->next;
        }
        page.bands = band;
    }

    std::string dump() {
        std::string out;
        writePageText(
            page, [&](const char* d, size_t n) { out.append(d, n); }, palette,
            [this](double x, double y) { return ulines.is_underline(x, y); });
        return out;
    }

    pdf_width_getter widths;
    pdf_uline_processor ulines;
    std::unique_ptr<GfxState> state;
    TextPage page;
    Palette palette;
};

TEST_F(PageWriterTest, OneLineBlockIsOneFrameWithItsBaselineOnThePdfs) {
    layout({{line({word(U"Hello", 72, 100)})}});
    std::string out = dump();
    // 12-point text gets an exact line height of 14.4 points (288 twips);
    // readers put the baseline four fifths of that below the frame's top,
    // so the frame starts 230 twips above the baseline at 2000. Its exact
    // height reaches down to the page's foot (792 points).
    std::regex frame(R"(^\{\\phpg\\posx1440\\pvpg\\posy1770\\absw\d+\\absh-14070 \\sl-288\\slmult0 )"
                     R"(\\f10 \\fs24 \\cf0 \\kerning0 \\f10 \\fs24 \\cf0 \\kerning0 Hello \\par\r\n\}\r\n$)");
    EXPECT_TRUE(std::regex_search(out, frame)) << out;
}

TEST_F(PageWriterTest, LineSpacingAndBlankLinesBetweenParagraphs) {
    // 14 points apart, then 42 points further down: same spacing, two blank
    // paragraphs in between that take up the gap (within a twip of 14 points
    // each), and no space before the third line.
    layout({{line({word(U"First", 72, 100)}), line({word(U"Second", 72, 114)}), line({word(U"Third", 72, 156)})}});
    std::string out = dump();
    EXPECT_NE(out.find("First \r\n\\par}{\\phpg"), std::string::npos) << out;
    EXPECT_NE(out.find("\\sl-280\\slmult0 \\f10 \\fs24 \\cf0 \\kerning0 Second "), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(
        out, std::regex(R"(\\sl-2(79|80|81)\\slmult0 \\par\\par\\sl-280\\slmult0 \\f10 \\fs24 \\cf0 \\kerning0 )"
                        R"(Third \\par\r\n\}\r\n)")))
        << out;
}

TEST_F(PageWriterTest, AGapNarrowerThanABlankGetsASmallerBlank) {
    // Two words of a formula without a space character between them: a gap
    // of 1.5 points at 12 points is seen as a gap, written as one blank set
    // smaller than the text (U, wider in Arial than in the PDF, is narrowed
    // to make room for it); 0.5 points is no gap.
    const struct {
        double gap;
        const char* pattern;
    } cases[] = {{1.5, R"(U\}?\{\\fs\d+(\\expndtw\d+)?  \}V \\par)"}, {0.5, R"(U\}?V \\par)"}};
    for (const auto& c : cases) {
        freeBands(page.bands);  // the previous case's page
        page.bands = nullptr;
        page.lines = nullptr;
        TextWord* u = word(U"U", 72, 100);
        TextWord* v = word(U"V", 72 + 8 + c.gap, 100);
        TextLine* l = line({u, v});
        u->spaceAfter = false;
        buildLineText(*l);
        layout({{l}});
        const std::string out = dump();
        EXPECT_TRUE(std::regex_search(out, std::regex(c.pattern))) << c.gap << "\n" << out;
    }
}

// The width in points the reader gives the text in the Arial row at 12 points.
double arialWidth(const std::u32string& text) {
    return pdf_width_getter::instance().set_width(text, "Arial", 12, false, false);
}

TEST_F(PageWriterTest, EachGapIsOneBlankThatBringsTheNextWordToItsPlace) {
    // Words far apart: one blank each, whose character spacing makes the
    // word after it start where the PDF has it, by the reader's widths.
    layout({{line({word(U"Name", 72, 100), word(U"Amount", 200, 100), word(U"Date", 420, 100)})}});
    std::string out = dump();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        out, m, std::regex(R"(Name\{\\expndtw(\d+)  \}Amount\{\\expndtw(\d+)  \}Date \\par)")))
        << out;
    const double blank = arialWidth(U" ");
    EXPECT_NEAR(72 + arialWidth(U"Name") + blank + std::stoi(m[1]) / 20.0, 200, 0.05);
    EXPECT_NEAR(200 + arialWidth(U"Amount") + blank + std::stoi(m[2]) / 20.0, 420, 0.05);
}

TEST_F(PageWriterTest, AWordWiderInTheReadersFaceIsNarrowed) {
    // "WWWW" takes 8 points in the PDF but far more in Arial: its letters
    // get negative spacing so that the next word keeps its place.
    layout({{line({word(U"WWWW", 72, 100, 12, 2), word(U"next", 90, 100)})}});
    std::string out = dump();
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\{\\expndtw-\d+ WWWW\})"))) << out;

    // A little wider: the reader narrows every letter of the run but its
    // last, so three narrowed letters end the word where the blank before
    // "next" (the PDF's gap, up to 0.6 of a blank) starts.
    freeBands(page.bands);
    page.bands = nullptr;
    page.lines = nullptr;
    layout({{line({word(U"WWWW", 72, 100, 12, 10.5), word(U"next", 118, 100)})}});
    out = dump();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(\{\\expndtw-(\d+) WWWW\})"))) << out;
    const double end = 72 + arialWidth(U"WWWW") - 3 * std::stoi(m[1]) / 20.0;
    EXPECT_NEAR(end, 118 - 0.6 * arialWidth(U" "), 0.1) << out;

    // A lone letter is not narrowed at all by the reader: no group for it.
    freeBands(page.bands);
    page.bands = nullptr;
    page.lines = nullptr;
    layout({{line({word(U"W", 72, 100, 12, 2), word(U"next", 90, 100)})}});
    out = dump();
    EXPECT_EQ(out.find("\\expndtw-"), std::string::npos) << out;
}

TEST_F(PageWriterTest, BlanksInTheSymbolRowAreOrdinaryBlanks) {
    // "und ∅" with the sign ending the line: in the symbol row a reader takes
    // a blank for the private character U+F020, glued to the sign, so the
    // blank before the sign and the one ending the line are set in the
    // undefined font.
    TextWord* sign = word(U"\u2205", 150, 100);
    sign->fontRow = 9;
    layout({{line({word(U"und", 72, 100), sign})}});
    const std::string out = dump();
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(und\{\\f40 \{\\f63(\\expndtw\d+)?  \}\{\\f63 \\u8709\\'3f\}\{\\f63  \}\}\\par)")))
        << out;
}

TEST_F(PageWriterTest, AWordOfControlCodesWritesNothing) {
    // The code of a glyph no character map names, between two words: no
    // control byte in the text and one blank between the words around it.
    layout({{line({word(U"x", 72, 100), word(U"\x08\x09", 100, 100), word(U"y", 130, 100)})}});
    const std::string out = dump();
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(x\{\\expndtw\d+  \}y \\par)"))) << out;
}

TEST_F(PageWriterTest, LinesOfOneParagraphBreakWhereThePdfBreaks) {
    // Full lines at 14 points (the next line's first word would not have
    // fitted): the first is a paragraph of its own (no spacing before it),
    // the next two one paragraph. The reader must not wrap or join them, so
    // the second ends with a line break inside the paragraph.
    auto longLine = [&](double y, const char32_t* last) {
        std::vector<TextWord*> ws;
        for (int i = 0; i < 5; ++i) ws.push_back(word(i < 4 ? U"wwwww" : last, 72 + 48 * i, y));
        return line(ws);
    };
    layout({{longLine(100, U"alpha"), longLine(114, U"beta"), longLine(128, U"gamma")}});
    std::string out = dump();
    EXPECT_NE(out.find("alpha \r\n\\par}{\\phpg"), std::string::npos) << out;
    EXPECT_NE(out.find("beta \r\n\\line wwwww"), std::string::npos) << out;
    EXPECT_NE(out.find("gamma \\par"), std::string::npos) << out;
}

TEST_F(PageWriterTest, LinesSideBySideOnOneBaselineStayOnOneLine) {
    // Two pieces of one block on the same baseline: no break between them
    // and one placed blank, not a run of blanks.
    layout({{line({word(U"Left", 72, 100)}), line({word(U"Right", 300, 100)})}});
    std::string out = dump();
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(Left\s*\{\\expndtw\d+  \}Right \\par)"))) << out;
    EXPECT_EQ(out.find("\\line"), std::string::npos) << out;

    // A second piece on the baseline that starts inside the first (a slash
    // drawn over "="): a frame of its own, and still one blank between the
    // two in the text a reader reads.
    freeBands(page.bands);
    page.bands = nullptr;
    page.lines = nullptr;
    layout({{line({word(U"x", 72, 100), word(U"t", 90, 100)}), line({word(U"/", 80, 100)})}});
    out = dump();
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(t\r\n\}\{\\phpg[^}]*\{\\fs\d+(\\expndtw\d+)?  \}/)"))) << out;

}

TEST_F(PageWriterTest, PiecesOfAWordThatTouchStayOneWord) {
    // A TeX logo: "ConT", an E lowered and kerned into the T, "Xt" right
    // after it, then a real gap. Readers must find "ConTEXt" and then
    // "Minimals", so a blank goes only into the gap.
    layout({{line({word(U"ConT", 72, 100), word(U"E", 102, 102), word(U"Xt", 110, 100),
                   word(U"Minimals", 130, 100)})}});
    const std::string out = dump();
    // The text a reader reads: control words, groups and line ends dropped.
    const std::string text = std::regex_replace(std::regex_replace(out, std::regex(R"(\\[a-z]+-?\d* ?)"), ""),
                                                std::regex(R"([{}\r\n])"), "");
    EXPECT_NE(text.find("ConTEXt Minimals"), std::string::npos) << text << "\n" << out;
}

TEST_F(PageWriterTest, TinyBlockIsDropped) {
    // 2-point text yields a frame under 100 twips with a size of 4 half points.
    layout({{line({word(U"tiny", 72, 100, 2, 1)})}});
    EXPECT_EQ(dump(), "");
}

TEST_F(PageWriterTest, BulletLineGetsBulletGroupInsteadOfItsFirstCharacter) {
    layout({{line({word(U"\u2022", 72, 100), word(U"Item", 90, 100)})}});
    std::string out = dump();
    EXPECT_NE(out.find("{\\f0\\fs31 \\bullet }"), std::string::npos) << out;
    EXPECT_EQ(out.find("\\u8226"), std::string::npos) << out;
    EXPECT_NE(out.find("Item"), std::string::npos) << out;
}

TEST_F(PageWriterTest, LinkFieldCoversLinkedWordsAndClosesBeforeTheNext) {
    Object uri(new GooString("http://example.com/{x}\"q"));
    LinkURI link(&uri, std::nullopt);
    TextWord* linked = word(U"here", 72, 100);
    linked->link = &link;
    layout({{line({linked, word(U"there", 110, 100)})}});
    std::string out = dump();
    // Braces, backslashes and quotes of the URI cannot break the document.
    EXPECT_NE(out.find("{\\field{\\*\\fldinst {\\b HYPERLINK }{\\b \"http://example.com/\\{x\\}%22q\"}}\n"
                       "{\\fldrslt{"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("here\n}}}"), std::string::npos) << out;
    EXPECT_LT(out.find("\n}}}"), out.find("there")) << out;
}

TEST_F(PageWriterTest, UnderlinedCharactersAreEachInTheirOwnGroup) {
    TextWord* w = word(U"Hi", 72, 100);
    BmpPoint rule[2] = {{72, 101}, {88, 101}};
    ASSERT_TRUE(ulines.set_points(2, rule));
    ulines.process_line(nullptr);
    layout({{line({w, word(U"no", 100, 100)})}});
    std::string out = dump();
    EXPECT_NE(out.find("{\\ul H}{\\ul i}"), std::string::npos) << out;
    EXPECT_EQ(out.find("{\\ul n"), std::string::npos) << out;
}

TEST_F(PageWriterTest, VerticalLineBecomesTextBoxShape) {
    auto* w = new TextWord(state.get(), 300, 400, 0, nullptr, 12);
    double y = 400;
    for (char32_t c : std::u32string(U"Up")) {
        w->addChar(state.get(), 300, y, 0, -7, c);
        y -= 7;
    }
    w->rot = 2;
    layout({{line({w})}});
    const TextLine& L = *page.lines;
    std::string out = dump();
    // place, properties and text inside the shape instruction
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "{\\shp{\\*\\shpinst\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d", &left, &top,
                          &right, &bottom),
              4)
        << out;
    EXPECT_NE(out.find("{\\sp{\\sn txflTextFlow}{\\sv 2}}{\\shptxt "), std::string::npos) << out;
    EXPECT_NE(out.find("Up \\par}}}\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("\\phpg"), std::string::npos) << out;  // no frame for a shape
    // The box holds the line and room for it as set: bottom-to-top text
    // starts at the bottom with its first line on the left, so the box
    // keeps those edges and grows to the right and upwards.
    EXPECT_EQ(left, static_cast<int>(20 * std::min(L.xMin, L.xMax)));
    EXPECT_EQ(bottom, static_cast<int>(20 * std::max(L.yMin, L.yMax)));
    EXPECT_GE(right - left, static_cast<int>(20 * 1.5 * effectiveSize(L)));
    EXPECT_LT(top, static_cast<int>(20 * std::min(L.yMin, L.yMax)));
}

// Depth of RTF groups after the text; -1 as soon as a group closes that
// was never opened.
int groupDepth(const std::string& rtf) {
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') ++i;
        else if (rtf[i] == '{') ++depth;
        else if (rtf[i] == '}' && --depth < 0) return -1;
    }
    return depth;
}

TEST_F(PageWriterTest, BlocksMixingDirectionsKeepGroupsBalanced) {
    auto vertical = [&](double x, double y) {
        auto* w = new TextWord(state.get(), x, y, 0, nullptr, 12);
        w->addChar(state.get(), x, y, 0, -7, 'V');
        w->addChar(state.get(), x, y - 7, 0, -7, 'W');
        w->rot = 2;
        return w;
    };
    // A vertical word folded in front of a horizontal line's words.
    TextLine* folded = line({vertical(60, 100), word(U"text", 72, 100)});
    folded->rot = 0;
    layout({{line({word(U"Top", 72, 80)}), line({vertical(300, 200)}), line({word(U"after", 72, 300)})},
            {line({vertical(400, 200)}), line({word(U"below", 400, 260)}), line({word(U"more", 400, 290)})},
            {folded, line({word(U"next", 72, 130)})}});
    std::string out = dump();
    EXPECT_EQ(groupDepth(out), 0) << out;
    EXPECT_NE(out.find("Top"), std::string::npos);
    EXPECT_NE(out.find("below"), std::string::npos);
    EXPECT_NE(out.find("next"), std::string::npos);
}

TEST_F(PageWriterTest, NarrowedGlyphsAreWrittenNarrowAndKeepTheirPlaces) {
    // Drawn at 80 % width: as wide in the PDF as 80 % of the face's own
    // width. Written 80 % wide at the same size, the words need no
    // squeezing to keep the next word's place; the plain word after them is
    // written at full width again.
    TextFontInfo narrow;
    narrow.horizScaling = 0.8;
    auto narrowWord = [&](const std::u32string& text, double x) {
        const double natural = pdf_width_getter::instance().set_width(text, "Arial", 12, false, false);
        EXPECT_GT(natural, 0);
        TextWord* w = word(text, x, 100, 12, 0.8 * natural / text.size());
        w->font = &narrow;
        return w;
    };
    TextWord* first = narrowWord(U"Narrowing", 72);
    TextWord* second = narrowWord(U"words", first->xMax + 3);
    TextWord* plain = word(U"after", second->xMax + 3, 100);
    layout({{line({first, second, plain})}});
    const std::string out = dump();
    EXPECT_NE(out.find("\\charscalex80 "), std::string::npos) << out;
    EXPECT_EQ(out.find("\\expndtw-"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\\charscalex100 .*after)"))) << out;
}

TEST_F(PageWriterTest, RightToLeftLinesAreSetAgainstTheBlocksRightEdge) {
    // Two Arabic lines (letters in page order, 3 points each, narrower than
    // any reader's face sets them) over a Latin one, in one block from 260
    // to 298 points. The Arabic paragraphs are right-aligned with a start
    // indent that brings their start to 298 points; the frame reaches left
    // of the block for the wider face, and the Latin line keeps its place
    // by a left indent. The right-to-left run carries its size and is
    // narrowed to the PDF's width.
    const std::u32string salam = U"\u0645\u0627\u0644\u0633\u0644\u0627";
    layout({{line({word(salam, 260, 100, 12, 3), word(salam, 280, 100, 12, 3)}),
             line({word(salam, 280, 114, 12, 3)}), line({word(U"Latin", 260, 128, 12, 6)})}});
    const std::string out = dump();
    std::smatch frame, para, latin;
    ASSERT_TRUE(std::regex_search(out, frame, std::regex(R"(\\posx(\d+)\\pvpg\\posy\d+\\absw(\d+))"))) << out;
    const int left = std::stoi(frame[1]), right = left + std::stoi(frame[2]);
    ASSERT_TRUE(std::regex_search(out, para, std::regex(R"(\\rtlpar\\qr\\li(\d+)\\lin(\d+) )"))) << out;
    EXPECT_EQ(para[1], para[2]);
    EXPECT_EQ(right - std::stoi(para[1]), 298 * 20) << out;
    EXPECT_LT(left, 260 * 20) << out;
    ASSERT_TRUE(std::regex_search(out, latin, std::regex(R"(\\li(\d+) [^}]*Latin)"))) << out;
    EXPECT_EQ(left + std::stoi(latin[1]), 260 * 20) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\{\\rtlch\\afs24 \\charscalex\d\d )"))) << out;
    EXPECT_EQ(groupDepth(out), 0) << out;
}

TEST_F(PageWriterTest, BlanksOfARightToLeftLineSpreadItsWordsAsThePdfDoes) {
    // Three Arabic words in page order. Spread over a justified line, each
    // blank is widened to bring the next word (read leftwards) to its place;
    // packed tighter than the reader's face sets them, the letters are
    // narrowed and the blanks stay plain.
    const std::u32string salam = U"\u0645\u0627\u0644\u0633\u0644\u0627";
    struct Case {
        const char* what;
        double advance, gap;
        int widened;
    };
    const Case cases[] = {
        {"justified", 6, 60, 2},
        {"packed", 3, 2, 0},
    };
    for (const Case& c : cases) {
        const double w = 6 * c.advance;
        layout({{line({word(salam, 100, 100, 12, c.advance), word(salam, 100 + w + c.gap, 100, 12, c.advance),
                       word(salam, 100 + 2 * (w + c.gap), 100, 12, c.advance)})}});
        const std::string out = dump();
        const std::regex widened(R"(\{\\expndtw(\d+)  \})");
        std::vector<int> extras;
        for (auto it = std::sregex_iterator(out.begin(), out.end(), widened); it != std::sregex_iterator(); ++it)
            extras.push_back(std::stoi((*it)[1]));
        ASSERT_EQ(static_cast<int>(extras.size()), c.widened) << c.what << "\n" << out;
        // Equal gaps between words of one width: equal blanks, most of a gap.
        if (c.widened == 2) {
            EXPECT_NEAR(extras[0], extras[1], 2) << out;
            EXPECT_GT(extras[0], 20 * c.gap / 2) << out;
        } else {
            EXPECT_NE(out.find("\\charscalex"), std::string::npos) << out;
        }
    }
}

TEST_F(PageWriterTest, ARightToLeftWordDrawnInTwoPiecesIsPlacedAsOne) {
    // Three Arabic words over a line, 90 points apart on the right and 30
    // on the left, the middle one drawn in two touching pieces (no blank
    // between them in the text): each blank still brings its word to its
    // place, so the right one takes 60 points more than the left one.
    const std::u32string salam = U"\u0645\u0627\u0644\u0633\u0644\u0627";
    const std::u32string half = U"\u0645\u0627\u0644";
    TextWord* left = word(salam, 100, 100, 12, 6);
    TextWord* pieceA = word(half, 166, 100, 12, 6);
    TextWord* pieceB = word(half, 184, 100, 12, 6);
    TextWord* right = word(salam, 292, 100, 12, 6);
    TextLine* l = line({left, pieceA, pieceB, right});
    pieceA->spaceAfter = false;
    buildLineText(*l);
    layout({{l}});
    const std::string out = dump();
    const std::regex widened(R"(\{\\expndtw(\d+)  \})");
    std::vector<int> extras;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), widened); it != std::sregex_iterator(); ++it)
        extras.push_back(std::stoi((*it)[1]));
    ASSERT_EQ(extras.size(), 2u) << out;
    EXPECT_NEAR(extras[0] - extras[1], 60 * 20, 150) << out;
}

TEST_F(PageWriterTest, ANoBreakSpaceEndingARightToLeftWordIsItsGap) {
    // "wa" with the no-break space that keeps it before the next word, as
    // Arabic typesetters write it (page order: the space at its left): the
    // reader shows one gap, not two.
    const std::u32string wa = U"\u00A0\u0648";
    const std::u32string salam = U"\u0645\u0627\u0644\u0633\u0644\u0627";
    layout({{line({word(salam, 100, 100, 12, 6), word(wa, 160, 100, 12, 6)})}});
    const std::string out = dump();
    const size_t noBreak = out.find('\xA0');
    ASSERT_NE(noBreak, std::string::npos) << out;
    EXPECT_EQ(out.compare(noBreak + 1, 5, "{\\f63"), 0) << out.substr(noBreak);
}

TEST_F(PageWriterTest, ABoldWordInsideARightToLeftRunStaysBold) {
    // Three Arabic words, the middle one bold (the longest is regular, so
    // the run opens regular): that word stands in a group of its own that
    // states \\rtlch again, which LibreOffice needs to apply \\ab.
    TextWord* a = word(U"\u0645\u0627\u0644\u0633", 100, 100, 12, 6);
    TextWord* b = word(U"\u0628\u0627\u0628", 140, 100, 12, 6);
    TextWord* c = word(U"\u0643\u062A\u0627\u0628\u0629", 170, 100, 12, 6);
    b->bold = true;
    layout({{line({a, b, c})}});
    const std::string out = dump();
    // In reading order: c (rightmost), b, a; the bold word's letters
    // (U+0628 is 1576) come between the switches.
    EXPECT_TRUE(std::regex_search(
        out, std::regex(R"(\{\\rtlch\\afs24 [^]*\{\\rtlch\\ab\\ai0 \{\\f63 \\u1576\\'3f\}\{\\f63 \\u1575\\'3f\})"
                        R"(\{\\f63 \\u1576\\'3f\}(\{\\expndtw\d+  \})?\}\{\\f63 \\u1587)")))
        << out;
    EXPECT_EQ(groupDepth(out), 0) << out;
}

TEST_F(PageWriterTest, NoBlankRunsPastTheFramesEdgeBeforeALineBreak) {
    // A line ending at the page's right edge: a blank after it would not
    // fit the frame, and a reader breaks the line before the \line, which
    // then opens an empty line and pushes the rest down.
    auto longLine = [&](double y) {
        std::vector<TextWord*> ws;
        for (int i = 0; i < 5; ++i) ws.push_back(word(U"wwwwww", 312 + 60 * i, y, 12, 9.8));
        return line(ws);
    };
    layout({{longLine(100), longLine(114), longLine(128)}});
    const std::string out = dump();
    EXPECT_EQ(out.find(" \r\n\\line"), std::string::npos) << out;
    EXPECT_NE(out.find("\\line"), std::string::npos) << out;
}

// Readers set bold and italic East Asian and right-to-left text by its
// associated properties: in the East Asian face the table names, and by
// \ab and \ai in the right-to-left run.
TEST_F(PageWriterTest, BoldAndItalicReachEastAsianAndRightToLeftText) {
    struct Case {
        const char* what;
        std::u32string text;
        bool bold, italic;
        const char* want;
        const char* notWanted;
    } cases[] = {
        {"bold Han", U"\u4E2D\u6587", true, false, "{\\f63\\dbch\\af64 \\u20013\\'3f}", nullptr},
        {"italic kana", U"\u3042", false, true, "{\\f63\\dbch\\af64 \\u12354\\'3f}", nullptr},
        {"regular Hangul", U"\uAC00", false, false, "{\\f63 \\u44032\\'3f}", "\\dbch"},
        {"bold Hangul: the Korean face", U"\uAC04", true, false, "{\\f63\\dbch\\af65 \\u44036\\'3f}", "af64"},
        {"bold Greek: no East Asian face", U"\u03B1\u03B2", true, false, "{\\f63 \\u945\\'3f}", "\\dbch"},
        {"bold Arabic", U"\u0645\u0627\u0644", true, false, "{\\rtlch\\afs24\\ab ", nullptr},
        {"bold italic Hebrew", U"\u05E9\u05DC\u05D5\u05DD", true, true, "{\\rtlch\\afs24\\ab\\ai ", nullptr},
        {"regular Arabic", U"\u0645\u0627\u0644", false, false, "{\\rtlch\\afs24 ", "\\afs24\\a"},
    };
    for (const Case& c : cases) {
        TextWord* w = word(c.text, 72, 100, 12, 8);
        w->bold = c.bold;
        w->italic = c.italic;
        layout({{line({w})}});
        const std::string out = dump();
        EXPECT_NE(out.find(c.want), std::string::npos) << c.what << ": " << out;
        if (c.notWanted) EXPECT_EQ(out.find(c.notWanted), std::string::npos) << c.what << ": " << out;
        EXPECT_EQ(groupDepth(out), 0) << c.what;
    }
}

TEST_F(PageWriterTest, ColouredBoldWordOpensItsOwnGroup) {
    TextWord* plain = word(U"plain", 72, 100);
    TextWord* red = word(U"red", 115, 100);
    red->red = 1;
    red->bold = true;
    layout({{line({plain, red})}});
    std::string out = dump();
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(plain\{\\b \\cf1 \{\\expndtw\d+  \}red \})"))) << out;
}

}  // namespace

// The editable writer on hand-built pages: paragraphs that wrap, tables
// from the page's rules.
class EditableWriterTest : public PageWriterTest {
protected:
    std::string dumpEditable(const PageRules& rules = {}) {
        std::string out;
        writeEditablePageText(page, rules, [&](const char* d, size_t n) { out.append(d, n); }, palette);
        return out;
    }
    // Words of `text` from x on, each letter 6 points wide and a blank of
    // 4 points between words.
    std::vector<TextWord*> words(const std::u32string& text, double x, double yBase) {
        std::vector<TextWord*> out;
        std::u32string cur;
        for (char32_t c : text + U" ") {
            if (c != U' ') {
                cur += c;
                continue;
            }
            if (cur.empty()) continue;
            out.push_back(word(cur, x, yBase, 10, 6));
            x += 6.0 * static_cast<double>(cur.size()) + 4;
            cur.clear();
        }
        return out;
    }
    static size_t count(const std::string& s, const std::string& what) {
        size_t n = 0;
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(EditableWriterTest, ParagraphLinesJoinWithoutBreaksAndAHyphenatedWordIsOneAgain) {
    layout({{line(words(U"the first line of a paragraph that runs on", 72, 100)),
             line(words(U"into the second line which ends with a hy-", 72, 112)),
             line(words(U"phenated word", 72, 124))}});
    const std::string out = dumpEditable();
    EXPECT_EQ(out.find("\\line"), std::string::npos) << out;
    EXPECT_NE(out.find("\\shptxt"), std::string::npos) << out;
    // One paragraph: its mark after the last word only (and the mark of
    // the boxes' anchor).
    EXPECT_EQ(count(out, "\\par\r") + count(out, "\\par}"), 2u) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(runs on\}(\{\\expndtw-?\d+ )? into the)"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(hy\\-\}(\{\\expndtw-?\d+ )?phenated)"))) << out;
}

TEST_F(EditableWriterTest, GridInsideACellBecomesATableNestedInIt) {
    // A 2 x 2 table whose second cell holds a 2 x 2 grid of its own.
    PageRules rules;
    for (double y : {100.0, 160.0, 220.0}) rules.addStrokedLine(72, y, 372, y, 0.5, 0);
    for (double x : {72.0, 222.0, 372.0}) rules.addStrokedLine(x, 100, x, 220, 0.5, 0);
    for (double y : {110.0, 130.0, 150.0}) rules.addStrokedLine(232, y, 352, y, 0.5, 0);
    for (double x : {232.0, 292.0, 352.0}) rules.addStrokedLine(x, 110, x, 150, 0.5, 0);
    layout({{line({word(U"Outer", 80, 134, 10, 6)})},
            {line({word(U"aa", 240, 124, 10, 6), word(U"bb", 300, 124, 10, 6)})},
            {line({word(U"cc", 240, 144, 10, 6), word(U"dd", 300, 144, 10, 6)})},
            {line({word(U"Below", 80, 194, 10, 6)})}});
    const std::string out = dumpEditable(rules);
    EXPECT_EQ(count(out, "\\row\r"), 2u) << out;
    EXPECT_EQ(count(out, "\\nestcell"), 4u) << out;
    EXPECT_EQ(count(out, "\\nestrow"), 2u) << out;
    EXPECT_EQ(count(out, "{\\*\\nesttableprops\\trowd"), 2u) << out;
    // Inner cells in order, inside the outer cell, before it ends.
    EXPECT_TRUE(std::regex_search(
        out, std::regex(R"(Outer\}?\\cell[^]*\\itap2[^]*aa\}?\\nestcell[^]*bb\}?\\nestcell[^]*\\nestrow[^]*)"
                        R"(cc\}?\\nestcell[^]*dd\}?\\nestcell[^]*\\nestrow[^]*\\cell[^]*\\row[^]*Below)")))
        << out;
    // Nested edges count from the holding cell's left edge (222 pt).
    EXPECT_NE(out.find("\\trleft200"), std::string::npos) << out;
    EXPECT_NE(out.find("\\cellx1400"), std::string::npos) << out;
    EXPECT_NE(out.find("\\cellx2600"), std::string::npos) << out;
    // The row holding it carries its properties again at its end.
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(\\nonesttables\\par\}[^]*\\trowd[^]*\\row)"))) << out;
    EXPECT_EQ(groupDepth(out), 0) << out;
}

TEST_F(EditableWriterTest, RuledGridBecomesATableWithItsWordsInCellsAndItsMerge) {
    // Two rows: a title over both columns, then two cells.
    PageRules rules;
    for (double y : {100.0, 120.0, 140.0}) rules.addStrokedLine(72, y, 372, y, 0.5, 0);
    for (double x : {72.0, 372.0}) rules.addStrokedLine(x, 100, x, 140, 0.5, 0);
    rules.addStrokedLine(222, 120, 222, 140, 0.5, 0);
    layout({{line({word(U"Title", 207, 114, 10, 6)})},
            {line({word(U"Left", 80, 134, 10, 6), word(U"Right", 230, 134, 10, 6)})},
            {line(words(U"Text under the table", 72, 200))}});
    const std::string out = dumpEditable(rules);
    EXPECT_EQ(count(out, "\\trowd"), 2u) << out;
    EXPECT_EQ(count(out, "\\row"), 2u) << out;
    EXPECT_EQ(count(out, "\\clmgf"), 1u) << out;
    EXPECT_EQ(count(out, "\\clmrg"), 1u) << out;
    // Cell edges from the left margin, which the page sets to none.
    EXPECT_NE(out.find("\\marglsxn0"), std::string::npos) << out;
    EXPECT_NE(out.find("\\cellx4440"), std::string::npos) << out;
    EXPECT_NE(out.find("\\cellx7440"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex(R"(Title\}?\\cell[^]*\\cell[^]*Left\}?\\cell[^]*Right\}?\\cell)")))
        << out;
    // The words of the table are in its cells only; the text under it in a box.
    EXPECT_EQ(count(out, " Left"), 1u) << out;
    EXPECT_NE(out.find("\\qc\\li0\\fi0\\ri0\\sl-240\\slmult0\\sb48 \\f10 \\fs20 \\cf0 \\kerning0 {\\expndtw44 Title}"),
              std::string::npos) << out;  // centred as it stands in its cell
    EXPECT_NE(out.find("Text under the table"), std::string::npos) << out;
}
