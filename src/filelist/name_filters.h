#pragma once

#include <QStringList>

#include <vector>

#include "filelist/folder_scan.h"

namespace quillmark {

// A type list as a file dialog's name filters.
QStringList nameFilters(const std::vector<FileType>& types);

}  // namespace quillmark
