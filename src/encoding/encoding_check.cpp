/*
 * Checks text files for their encoding and rewrites those that need converting. Each file is read
 * with the check's fallback label, and checkOne makes a row from it with the label, a status and a
 * sample with no whitespace. Later, convertTextFileCode rereads each readable row's file and
 * writes it back in the reading's label when it still needs conversion. The results come back as
 * counts and notices.
 */
#include "encoding/encoding_check.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <new>

#include "encoding/text_file.h"

namespace quillmark {
namespace {

constexpr std::string_view kRepairTitle = "转码写入";

bool isWhiteSpace(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

// A file as the check reads it: the reading rule with the GBK fallback. A
// file the reading rule kept in its own encoding, dropping only its bad
// bytes, shows that label and is repaired in it.
struct CheckReading {
    std::u32string text;
    std::string label;  // shown in the table; what the repair writes
    bool needsConversion = false;
};

CheckReading readForCheck(const std::string& path) {
    DecodedFile file = readTextFile(path, kCheckFallbackLabel);
    // A reading that needed no fallback is Normal; a file with no label shows kNoLabelShownAs.
    if (!file.usedFallback) {
        return {std::move(file.text), file.label.value_or(std::string(kNoLabelShownAs)), false};
    }
    // Here the fallback was used, but only bad bytes were dropped in the file's own label, so the
    // repair rewrites the file in that label.
    if (file.droppedInLabel) {
        return {std::move(file.text), *file.label, true};
    }
    return {std::move(file.text), std::string(kCheckFallbackLabel), true};
}

// A file too big for memory is reported like one that cannot be read.
constexpr std::string_view kTooBig = "文件过大，内存不足";

// A read error or running out of memory becomes an Unreadable row with its reason, rather than
// ending the whole check.
CodeCheckRow checkOne(const std::string& path, Random& random) {
    CodeCheckRow row{.path = path};
    try {
        const CheckReading file = readForCheck(path);
        row.sample = drawSample(file.text, random);
        row.label = file.label;
        row.status = file.needsConversion ? CodeStatus::NeedsConversion : CodeStatus::Normal;
    } catch (const TextFileError& error) {
        row.status = CodeStatus::Unreadable;
        row.problem = error.what();
    } catch (const std::bad_alloc&) {
        row.status = CodeStatus::Unreadable;
        row.problem = path + "：" + std::string(kTooBig);
    }
    return row;
}

enum class RepairOutcome { LeftAlone, Converted, Failed };

// Rewrites the row's file when it still needs the fallback. A failure
// leaves the file as it was and the reason in the row.
RepairOutcome repairOne(CodeCheckRow& row) {
    try {
        // The file is read again rather than trusting the row's status, so a file that changed
        // since the check is judged as it is now.
        const CheckReading file = readForCheck(row.path);
        if (!file.needsConversion) {
            return RepairOutcome::LeftAlone;
        }
        writeTextFile(row.path, file.text, file.label);
        row.label = file.label;
        row.status = CodeStatus::Converted;
        return RepairOutcome::Converted;
    } catch (const TextFileError& error) {
        // A read failure marks the row Unreadable; any other TextFileError marks it
        // ConversionFailed.
        const bool unreadable = dynamic_cast<const FileReadError*>(&error) != nullptr;
        row.status = unreadable ? CodeStatus::Unreadable : CodeStatus::ConversionFailed;
        row.problem = error.what();
        return RepairOutcome::Failed;
    } catch (const std::bad_alloc&) {
        row.status = CodeStatus::Unreadable;
        row.problem = row.path + "：" + std::string(kTooBig);
        return RepairOutcome::Failed;
    }
}

Notice failureNotice(const std::vector<std::string>& problems) {
    std::string text =
        formatMessage("有{}个文件未能转码，原文件未改动：", {std::to_string(problems.size())});
    for (const std::string& problem : problems) {
        text += "\n" + problem;
    }
    return Notice{NoticeKind::Warning, std::string(kRepairTitle), text};
}

}  // namespace

std::string_view codeStatusText(CodeStatus status) {
    switch (status) {
        case CodeStatus::Normal:
            return "正常";
        case CodeStatus::NeedsConversion:
            return "需转码";
        case CodeStatus::Converted:
            return "已转码";
        case CodeStatus::Unreadable:
            return "无法读取";
        case CodeStatus::ConversionFailed:
            return "转码失败";
    }
    return {};
}

CodeStatus codeStatusFromText(std::string_view text) {
    // Normal is left out of the loop because it is the answer for any text that matches nothing,
    // so unknown or empty text reads as Normal.
    for (const CodeStatus status : {CodeStatus::NeedsConversion, CodeStatus::Converted,
                                    CodeStatus::Unreadable, CodeStatus::ConversionFailed}) {
        if (codeStatusText(status) == text) {
            return status;
        }
    }
    return CodeStatus::Normal;
}

std::u32string drawSample(std::u32string_view text, Random& random) {
    std::u32string_view piece = text;
    // Text no longer than kSampleLength is sampled whole; longer text gives a window of
    // kSampleLength characters from a start drawn by randomBetween.
    if (text.size() > kSampleLength) {
        piece =
            text.substr(randomBetween(random, 0, text.size() - kSampleLength - 1), kSampleLength);
    }
    std::u32string sample;
    // Whitespace, by Unicode's White_Space property, is removed after the window is cut, so a
    // sample can be shorter than kSampleLength.
    std::copy_if(piece.begin(), piece.end(), std::back_inserter(sample),
                 [](char32_t c) { return !isWhiteSpace(c); });
    return sample;
}

std::vector<CodeCheckRow> checkTextFileCodes(const std::vector<std::string>& files,
                                             Random& random) {
    std::vector<CodeCheckRow> rows;
    rows.reserve(files.size());
    for (const std::string& path : files) {
        rows.push_back(checkOne(path, random));
    }
    return rows;
}

std::size_t countNeedingConversion(const std::vector<CodeCheckRow>& rows) {
    return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const auto& row) {
        return row.status == CodeStatus::NeedsConversion;
    }));
}

CodeRepairResult convertTextFileCode(std::vector<CodeCheckRow>& rows) {
    CodeRepairResult result;
    if (rows.empty()) {
        return result;
    }
    // tried counts every row, including the Unreadable ones skipped below, so the summary's first
    // number is the number of rows.
    result.tried = rows.size();
    std::vector<std::string> problems;
    for (CodeCheckRow& row : rows) {
        if (row.status == CodeStatus::Unreadable) {
            continue;
        }
        const RepairOutcome outcome = repairOne(row);
        if (outcome == RepairOutcome::Converted) {
            ++result.converted;
        } else if (outcome == RepairOutcome::Failed) {
            problems.push_back(row.problem);
        }
    }
    // A LeftAlone file, already fine when read again, counts as neither converted nor failed.
    result.failed = problems.size();
    // The information notice comes first on every run with rows; the failure warning follows it
    // only when some file failed.
    result.notices.push_back(
        Notice{NoticeKind::Information, std::string(kRepairTitle),
               formatMessage("尝试读取{}个文件，有{}个需要转码并转码成功!",
                             {std::to_string(result.tried), std::to_string(result.converted)})});
    if (!problems.empty()) {
        result.notices.push_back(failureNotice(problems));
    }
    return result;
}

}  // namespace quillmark
