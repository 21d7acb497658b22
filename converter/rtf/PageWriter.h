// Writes one page's text as RTF: every block a positioned frame, vertical
// lines text-box shapes, lines joined into paragraphs or broken with exact
// spacing, every word with its font, size, colour, style, link and
// underline.
#pragma once

#include <functional>

#include "RtfFormat.h"
#include "TextPage.h"

// Whether an underline runs under device point (x, y) of the page.
using UnderlineFn = std::function<bool(double x, double y)>;

// Writes the page's bands, after TextPage::buildLayout, every word at the
// PDF's size and place. Writes nothing without the core's global settings.
// The words' colours join the palette as they are written.
void writePageText(const TextPage& page, const RtfWriteFn& write, Palette& palette,
                   const UnderlineFn& underlined);

// Width in points of the word, and of a blank in its formatting, as the
// reader sets them (its face, its written size).
double readerWidth(const TextWord& word);
double readerBlankWidth(const TextWord& word);
// The word's characters as RTF, escaped as dumpChar escapes them; with
// `letters` >= 0 only that many of the first.
void writeWordText(const RtfWriteFn& write, const TextWord& word, int letters = -1);

// One character as RTF (escapes, ligatures, \u groups). Chinese, Japanese
// and Korean characters of a bold or italic word (`emphasised`) name their
// East Asian face, which readers need to show the emphasis.
void dumpChar(const RtfWriteFn& write, TextChar c, bool emphasised = false);
// Index of the colour in the palette (1-based), 0 for black; a colour not
// met before joins the palette.
int findColour(double red, double green, double blue, Palette& palette);
