#include "filelist/name_filters.h"

namespace quillmark {
namespace {

// Qt's "*.*" shows only names with a dot outside Windows; "all files" there
// means every name.
QString dialogPattern(const std::string& pattern) {
    QString qt = QString::fromStdString(pattern);
#ifndef _WIN32
    if (qt == QStringLiteral("*.*")) {
        qt = QStringLiteral("*");
    }
#endif
    return qt.replace(QLatin1Char(';'), QLatin1Char(' '));
}

}  // namespace

QStringList nameFilters(const std::vector<FileType>& types) {
    QStringList filters;
    for (const FileType& type : types) {
        filters << QStringLiteral("%1 (%2)").arg(QString::fromStdString(type.description),
                                                 dialogPattern(type.pattern));
    }
    return filters;
}

}  // namespace quillmark
