#pragma once

#include <QFont>

namespace quillmark {

// Maps "宋体" and "SimSun" to the installed Song face, so that fontconfig
// does not fall back to a sans face for them. Safe to call more than once.
void installFontSubstitutions();

// "宋体" at the given point size, with the Song face as fallback.
QFont songFont(int pointSize, bool bold = false);

// The tooltip's face: "tahoma", with the Song face for Chinese text.
QFont tooltipFont();

// The height a line of text in font needs, centred in a row, so that none of
// it is cut: the Song face draws "_" (and the tails of , ; g y) below its own
// descent, and a Chinese character taken from a fallback face lowers the
// line's baseline.
int wholeLineHeight(const QFont& font);

}  // namespace quillmark
