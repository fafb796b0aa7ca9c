#include "app/fonts.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quillmark {
namespace {

const QString kSong = QStringLiteral("宋体");
const QString kSimSun = QStringLiteral("SimSun");
const QString kInstalledSong = QStringLiteral("AR PL UMing CN");

}  // namespace

void installFontSubstitutions() {
    QFont::insertSubstitutions(kSong, {kSimSun, kInstalledSong});
    QFont::insertSubstitutions(kSimSun, {kInstalledSong});
}

QFont songFont(int pointSize, bool bold) {
    QFont font;
    font.setFamilies({kSong, kSimSun, kInstalledSong});
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

QFont tooltipFont() {
    QFont font;
    font.setFamilies({QStringLiteral("tahoma"), kSong, kInstalledSong});
    font.setPointSize(9);
    font.setWeight(QFont::Normal);
    return font;
}

int wholeLineHeight(const QFont& font) {
    // Latin, the low marks and a Chinese character: every face a file name
    // or a found text is drawn in.
    QTextLayout layout(QStringLiteral("Pg_y,;|丙"), font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    qreal inkBottom = line.descent();  // below the baseline
    qreal inkTop = line.ascent();      // above it
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> places = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QRectF ink = raw.boundingRect(glyphs[i]);
            const qreal baseline = places[i].y();
            inkBottom = std::max(inkBottom, baseline + ink.bottom() - line.ascent());
            inkTop = std::max(inkTop, line.ascent() - (baseline + ink.top()));
        }
    }
    // Centred, the line's box sits in the middle of the row; the ink must
    // fit above and below it.
    const qreal half = line.height() / 2;
    const qreal below = std::max(half, inkBottom + line.ascent() - half);
    const qreal above = std::max(half, inkTop - line.ascent() + half);
    return static_cast<int>(std::ceil(2 * std::max(below, above))) + 1;
}

}  // namespace quillmark
