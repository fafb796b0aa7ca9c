#include "app/fonts.h"

#include <QStringList>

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

}  // namespace quillmark
