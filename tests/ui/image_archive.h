/*
 * Builds zip archives for tests: it renders solid-colour PNGs in memory with Qt and packs them
 * with libzip. The archive gets twelve same-size PNGs named by two-digit number, then any extra
 * members in the order given.
 */
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <zip.h>

namespace quillmark::testkit {

inline QByteArray pngOfSize(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Writes a ButtonImage-style archive: "01.png" .. "12.png" of one size, plus
// any extra members given as name/content pairs. Returns false on failure.
inline bool writeImageArchive(const QString& path, QSize size,
                              const QList<QPair<QByteArray, QByteArray>>& extra = {}) {
    int code = 0;
    zip_t* archive = zip_open(path.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        return false;
    }
    QList<QPair<QByteArray, QByteArray>> members;
    for (int i = 1; i <= 12; ++i) {
        // Width 2 with '0' fill pads the number, so i = 3 gives "03.png".
        members.append({QStringLiteral("%1.png").arg(i, 2, 10, QLatin1Char('0')).toLatin1(),
                        pngOfSize(size, QColor::fromHsv(i * 30, 200, 200))});
    }
    members.append(extra);
    for (const auto& [name, content] : members) {
        // Passing 0 as the free flag leaves the bytes owned by `content`, so they must live until
        // zip_close.
        zip_source_t* source = zip_source_buffer(archive, content.constData(),
                                                 static_cast<zip_uint64_t>(content.size()), 0);
        if (source == nullptr || zip_file_add(archive, name.constData(), source, 0) < 0) {
            zip_source_free(source);
            // Drops the half-built archive without writing it.
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;  // reads the buffers, which `members` still holds
}

}  // namespace quillmark::testkit
