#include <filesystem>
#include <iostream>

#include "cli/commands.h"
#include "cli/tsv.h"
#include "common/fs_path.h"
#include "filelist/entry_path.h"
#include "filelist/folder_scan.h"

namespace quillmark::cli {

void addFileListOptions(CLI::App& command, FileListOptions& options, bool withFiles) {
    options.extensionFilter = std::string(kAllFilesExtensionFilter);
    options.regexFilter = std::string(kAllNamesRegexFilter);
    if (withFiles) {
        command.add_option("FILE", options.files, "Files to work on, in this order");
    }
    command.add_option("--from-dir", options.fromDir,
                       "Add the files of this folder that pass both filters, as \"++\" does");
    command
        .add_option("--ext", options.extensionFilter,
                    "Extension filter text, e.g. \"*.txt,文本文件\"")
        ->capture_default_str();
    command
        .add_option("--name-regex", options.regexFilter,
                    "File-name expression filter text, e.g. \".*||所有文件\"")
        ->capture_default_str();
}

namespace {

// The absolute path with "." parts and doubled separators gone. ".." parts
// stay: folding them by text would ignore a symbolic link before them and
// name another file than the one the user named.
std::filesystem::path absoluteKeepingParents(const std::string& file) {
    std::filesystem::path tidy;
    for (const auto& part : std::filesystem::absolute(pathFromUtf8(file))) {
        if (part != "." && !part.empty()) {
            tidy /= part;
        }
    }
    return tidy;
}

}  // namespace

std::vector<std::string> buildFileList(const FileListOptions& options) {
    std::vector<std::string> list;
    for (const std::string& file : options.files) {
        list.push_back(toListSeparators(pathToUtf8(absoluteKeepingParents(file))));
    }
    if (!options.fromDir.empty()) {
        const FolderFilter filter(options.extensionFilter, options.regexFilter);
        std::string folderText = pathToUtf8(absoluteKeepingParents(options.fromDir));
        // "dir/" normalises to "dir/"; the list joins with one separator itself.
        while (folderText.size() > 1 && folderText.back() == '/') {
            folderText.pop_back();
        }
        const auto entries = scanFolder(folderText, filter);
        list.insert(list.end(), entries.begin(), entries.end());
    }
    return list;
}

void printMessage(const std::string& text) {
    std::cerr << messageText(text) << '\n';
}

}  // namespace quillmark::cli
