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

}  // namespace quillmark
