// Build-time tool: draws the twelve file-list button images and packs them
// into ButtonImage.zip (and writes them unpacked into Images/), renders the
// regular-expression help document to PDF, and writes the window icon as a
// PNG for desktop menus.
//
//   make_resources OUTPUT_DIR HELP_HTML
//
// Runs on the offscreen platform; needs the Song face for the Chinese text.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextDocument>

#include <zip.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "app/rerurireva_icon_data.h"

namespace {

// All drawing coordinates below are in this pixel space, which renderPng also uses for each image.
constexpr int kWidth = 30;  // fits the 36 x 29 buttons with their frames
constexpr int kHeight = 23;

const QColor kInk(0x33, 0x3d, 0x4d);
const QColor kBlue(0x1f, 0x6f, 0xc4);
const QColor kGreen(0x2e, 0x9e, 0x44);
const QColor kRed(0xd6, 0x3a, 0x2f);
const QColor kPaper(0xfd, 0xfd, 0xf8);
const QColor kFolder(0xf2, 0xc1, 0x4e);

// The top-right corner is cut by fold, 30% of the width. The ruled lines start 3 px below the fold
// and stop 1 px above the bottom. For QRectF(6.5, 1.5, 13, 18), fold is 3.9, so lines fall at y =
// 8.4, 11.4, 14.4 and 17.4: four lines.
void drawPage(QPainter& p, const QRectF& r) {
    const qreal fold = r.width() * 0.3;
    QPainterPath outline;
    outline.moveTo(r.topLeft());
    outline.lineTo(r.right() - fold, r.top());
    outline.lineTo(r.right(), r.top() + fold);
    outline.lineTo(r.bottomRight());
    outline.lineTo(r.bottomLeft());
    outline.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawPath(outline);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
    p.setPen(QPen(QColor(0x8a, 0x9b, 0xb8), 1));
    for (qreal y = r.top() + fold + 3; y < r.bottom() - 1; y += 3) {
        p.drawLine(QPointF(r.left() + 2.5, y), QPointF(r.right() - 2.5, y));
    }
}

// The back piece carries the tab: flat over the left 40%, then sloping down 3 px by 50%. The front
// rectangle is drawn afterwards, starting 6 px below the top, so it covers the back piece's lower
// part.
void drawFolder(QPainter& p, const QRectF& r) {
    QPainterPath back;
    back.moveTo(r.left(), r.bottom());
    back.lineTo(r.left(), r.top());
    back.lineTo(r.left() + r.width() * 0.4, r.top());
    back.lineTo(r.left() + r.width() * 0.5, r.top() + 3);
    back.lineTo(r.right(), r.top() + 3);
    back.lineTo(r.right(), r.bottom());
    back.closeSubpath();
    p.setPen(QPen(QColor(0x9a, 0x6b, 0x10), 1));
    p.setBrush(kFolder.darker(115));
    p.drawPath(back);
    p.setBrush(kFolder);
    p.drawRect(QRectF(r.left(), r.top() + 6, r.width(), r.height() - 6));
}

// A round badge with "+", "-" or "x" in its corner of the picture.
void drawBadge(QPainter& p, const QPointF& centre, const QColor& colour, char symbol) {
    const qreal radius = 6;
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(colour);
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    const qreal arm = 3;
    // The diagonals are shortened by 0.8 so the cross reads as the same size as the bars. Any
    // symbol other than 'x' or '+' gets only the horizontal bar, which is the '-'.
    if (symbol == 'x') {
        p.drawLine(centre + QPointF(-arm, -arm) * 0.8, centre + QPointF(arm, arm) * 0.8);
        p.drawLine(centre + QPointF(-arm, arm) * 0.8, centre + QPointF(arm, -arm) * 0.8);
        return;
    }
    p.drawLine(centre + QPointF(-arm, 0), centre + QPointF(arm, 0));
    if (symbol == '+') {
        p.drawLine(centre + QPointF(0, -arm), centre + QPointF(0, arm));
    }
}

// A thick arrow along x = cx from y0 to y1 (pointing at y1).
void drawArrow(QPainter& p, qreal cx, qreal y0, qreal y1, const QColor& colour) {
    // dir is +1 when the arrow points down. The shaft is 5 px wide, the head 13 px wide and 6 px
    // long. drawArrow(p, 15, 20, 3) gives dir = -1, a shaft from y = 20 to 9, and the tip at 3.
    const qreal dir = y1 > y0 ? 1 : -1;
    const qreal head = 6;
    QPainterPath arrow;
    arrow.moveTo(cx - 2.5, y0);
    arrow.lineTo(cx - 2.5, y1 - dir * head);
    arrow.lineTo(cx - 6.5, y1 - dir * head);
    arrow.lineTo(cx, y1);
    arrow.lineTo(cx + 6.5, y1 - dir * head);
    arrow.lineTo(cx + 2.5, y1 - dir * head);
    arrow.lineTo(cx + 2.5, y0);
    arrow.closeSubpath();
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    p.drawPath(arrow);
}

// The bar spans x 7 to 23, centred on x = 15 like the single arrows, and is 3 px tall around y.
void drawBar(QPainter& p, qreal y) {
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(7, y - 1.5, 16, 3), 1, 1);
}

void drawTrash(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(0xc9, 0xd1, 0xdc));
    QPainterPath bin;
    bin.moveTo(8, 6);
    bin.lineTo(22, 6);
    bin.lineTo(20.5, 21.5);
    bin.lineTo(9.5, 21.5);
    bin.closeSubpath();
    p.drawPath(bin);
    p.drawRoundedRect(QRectF(6.5, 3.5, 17, 2.5), 1, 1);
    p.drawRect(QRectF(12.5, 1.5, 5, 2));
    for (const qreal x : {12.0, 15.0, 18.0}) {
        p.drawLine(QPointF(x, 9), QPointF(x, 19));
    }
}

void drawDie(QPainter& p) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(7.5, 3.5, 15, 15), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    for (const QPointF pip :
         {QPointF(11, 7), QPointF(15, 11), QPointF(19, 15), QPointF(19, 7), QPointF(11, 15)}) {
        p.drawEllipse(pip, 1.6, 1.6);
    }
}

void drawMagnifier(QPainter& p) {
    drawPage(p, QRectF(5.5, 1.5, 14, 19));
    p.setPen(QPen(QColor(0x6b, 0x4a, 0x1a), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(21, 16), QPointF(26, 21));
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(QColor(0xbf, 0xe0, 0xff, 200));
    p.drawEllipse(QPointF(18, 12.5), 5, 5);
}

// Two bent arrows chasing each other around a character: "convert the text".
void drawTranscode(QPainter& p) {
    QFont font;
    font.setFamilies({QStringLiteral("AR PL UMing CN")});
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(kInk);
    p.drawText(QRectF(0, 0, kWidth, kHeight), Qt::AlignCenter, QStringLiteral("文"));
    p.setPen(QPen(kBlue, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(6.5, 2, 17, 19);
    // Angles are in sixteenths of a degree. The arcs run 100° to 250° and 280° to 430°, leaving
    // two 30° gaps where the triangles below sit as arrowheads.
    p.drawArc(ring, 100 * 16, 150 * 16);
    p.drawArc(ring, 280 * 16, 150 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawPolygon(QPolygonF({QPointF(11.5, 18.5), QPointF(16.5, 21), QPointF(11.5, 23)}));
    p.drawPolygon(QPolygonF({QPointF(18.5, 4.5), QPointF(13.5, 2), QPointF(18.5, 0)}));
}

void drawReverse(QPainter& p) {
    drawArrow(p, 10, 20, 3, kBlue);
    drawArrow(p, 20, 3, 20, kGreen);
}

using Drawing = std::function<void(QPainter&)>;

// In button order: + ++ - -- ↑ ↑↑ ↓ ↓↓ 倒序 随机 查看 转码.
std::vector<Drawing> buttonDrawings() {
    // Position i becomes the file name i + 1, zero-padded to two digits, so the order must match
    // the buttons: the first drawing is 01.png and the twelfth is 12.png.
    return {
        [](QPainter& p) {
            drawPage(p, QRectF(6.5, 1.5, 13, 18));
            drawBadge(p, {21, 16}, kGreen, '+');
        },
        [](QPainter& p) {
            drawFolder(p, QRectF(3.5, 3.5, 18, 14));
            drawBadge(p, {21, 16}, kGreen, '+');
        },
        [](QPainter& p) {
            drawPage(p, QRectF(6.5, 1.5, 13, 18));
            drawBadge(p, {21, 16}, kRed, '-');
        },
        [](QPainter& p) {
            drawTrash(p);
            drawBadge(p, {22, 16}, kRed, 'x');
        },
        [](QPainter& p) { drawArrow(p, 15, 20, 3, kBlue); },
        [](QPainter& p) {
            // The bar at the top with the arrow stopping 3 px below it.
            drawBar(p, 3);
            drawArrow(p, 15, 21, 6, kBlue);
        },
        [](QPainter& p) { drawArrow(p, 15, 3, 20, kBlue); },
        [](QPainter& p) {
            // The mirror image: the arrow stops at y = 17, 3 px above the bar at 20.
            drawBar(p, 20);
            drawArrow(p, 15, 2, 17, kBlue);
        },
        [](QPainter& p) { drawReverse(p); },
        [](QPainter& p) { drawDie(p); },
        [](QPainter& p) { drawMagnifier(p); },
        [](QPainter& p) { drawTranscode(p); },
    };
}

QByteArray renderPng(const Drawing& draw) {
    // The transparent fill keeps the area outside the drawing see-through on any button colour.
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

bool writeButtonArchive(const QString& path) {
    // ZIP_EXCL makes zip_open fail if the file exists, so an archive left by an earlier run is
    // removed first.
    QFile::remove(path);
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (archive == nullptr) {
        return false;
    }
    const std::vector<Drawing> drawings = buttonDrawings();
    std::vector<QByteArray> pngs;  // the archive reads them when it is closed
    // Reserving up front means push_back never reallocates while earlier sources still point into
    // the vector's elements.
    pngs.reserve(drawings.size());
    for (std::size_t i = 0; i < drawings.size(); ++i) {
        pngs.push_back(renderPng(drawings[i]));
        const QByteArray name =
            QStringLiteral("%1.png").arg(i + 1, 2, 10, QLatin1Char('0')).toUtf8();
        // A last argument of 0 tells libzip not to free the buffer, which pngs keeps alive until
        // zip_close.
        zip_source_t* source = zip_source_buffer(archive, pngs.back().constData(),
                                                 static_cast<zip_uint64_t>(pngs.back().size()), 0);
        // A source that failed to be added is still owned here and is freed. zip_discard then
        // closes the archive without writing it.
        if (source == nullptr || zip_file_add(archive, name.constData(), source, 0) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    // The archive is only written at close, so a failure while writing shows up here.
    return zip_close(archive) == 0;
}

// The same images unpacked, as the program finds them in its installed
// share folder when its working folder has none.
bool writeButtonFolder(const QDir& folder) {
    // mkpath(".") creates the folder itself along with any missing parents.
    if (!folder.mkpath(QStringLiteral("."))) {
        return false;
    }
    const std::vector<Drawing> drawings = buttonDrawings();
    for (std::size_t i = 0; i < drawings.size(); ++i) {
        QFile file(folder.filePath(QStringLiteral("%1.png").arg(i + 1, 2, 10, QLatin1Char('0'))));
        const QByteArray png = renderPng(drawings[i]);
        // A short write counts as failure. Files already written before it stay on disk.
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
            return false;
        }
    }
    return true;
}

bool writeHelpDocument(const QString& htmlPath, const QString& pdfPath) {
    QFile html(htmlPath);
    if (!html.open(QIODevice::ReadOnly)) {
        return false;
    }
    QPdfWriter writer(pdfPath);
    writer.setTitle(QStringLiteral("正则表达式速查表"));
    writer.setCreator(QStringLiteral("Quillmark"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QTextDocument document;
    QFont font;
    font.setFamilies({QStringLiteral("AR PL UMing CN")});
    font.setPointSize(10);
    document.setDefaultFont(font);
    document.setHtml(QString::fromUtf8(html.readAll()));
    // print lays the document out across as many A4 pages as it needs. The function reports
    // success once the HTML file opened, even if it is empty.
    document.print(&writer);
    return true;
}

bool writeIconPng(const QString& path) {
    QImage icon;
    // The embedded data is base64 text of an ICO image. It is decoded, loaded as ICO and
    // re-encoded as PNG, and it fails if either the load or the save fails.
    return icon.loadFromData(
               QByteArray::fromBase64(QByteArray(quillmark::rerurireva_IconData::img)), "ICO") &&
           icon.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: make_resources OUTPUT_DIR HELP_HTML\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString html = QString::fromLocal8Bit(argv[2]);
    // A relative OUTPUT_DIR is resolved against the current working folder.
    if (!QDir().mkpath(out.path())) {
        std::fputs("make_resources: cannot create the output folder\n", stderr);
        return 1;
    }
    bool ok = writeButtonArchive(out.filePath(QStringLiteral("ButtonImage.zip")));
    // Each writer is called before && reads ok, so an earlier failure never skips a later
    // resource. All four are attempted, and ok ends false if any one failed.
    ok = writeButtonFolder(QDir(out.filePath(QStringLiteral("Images")))) && ok;
    ok = writeHelpDocument(html, out.filePath(QStringLiteral("正则表达式速查表.pdf"))) && ok;
    ok = writeIconPng(out.filePath(QStringLiteral("quillmark.png"))) && ok;
    if (!ok) {
        std::fputs("make_resources: could not write every resource\n", stderr);
        return 1;
    }
    return 0;
}
