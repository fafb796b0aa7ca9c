#include "check/encoding_check.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>

#include "encoding/text_file.h"
#include "encoding/write_back.h"
#include "output/batch_rewrite.h"
#include "output/output_batch.h"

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
    if (!file.usedFallback) {
        return {std::move(file.text), file.label.value_or(std::string(kNoLabelShownAs)), false};
    }
    if (file.droppedInLabel) {
        return {std::move(file.text), *file.label, true};
    }
    return {std::move(file.text), std::string(kCheckFallbackLabel), true};
}

// A file too big for memory is reported like one that cannot be read.
constexpr std::string_view kTooBig = "文件过大，内存不足";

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

// What the repair keeps of a row's file: the label it is written in, or
// what its row shows when it fails.
struct RepairJob {
    std::string label;
    CodeStatus failedStatus = CodeStatus::ConversionFailed;
};

// The row's file read again and, when it still needs the fallback, its new
// content staged for the batch.
RepairJob repairOne(const std::string& path, StagedOutputs& outputs) {
    RepairJob job;
    try {
        // Taken before reading: a change made while we read shows too.
        const FileStamp stamp = stampFile(path);
        const CheckReading file = readForCheck(path);
        if (!file.needsConversion) {
            return job;
        }
        const WriteBackBytes encoded =
            encodeForWriteBack(WriteBackPolicy::Repair, file.label, file.text, path);
        outputs.rewrite(OutputBatch::stage(path, encoded.bytes), stamp);
        job.label = file.label;
    } catch (const TextFileError& error) {
        const bool unreadable = dynamic_cast<const FileReadError*>(&error) != nullptr;
        job.failedStatus = unreadable ? CodeStatus::Unreadable : CodeStatus::ConversionFailed;
        outputs.fail(error);
    } catch (const std::bad_alloc& error) {
        job.failedStatus = CodeStatus::Unreadable;
        outputs.fail(error);
    }
    return job;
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
    if (text.size() > kSampleLength) {
        piece =
            text.substr(randomBetween(random, 0, text.size() - kSampleLength - 1), kSampleLength);
    }
    std::u32string sample;
    std::copy_if(piece.begin(), piece.end(), std::back_inserter(sample),
                 [](char32_t c) { return !isWhiteSpace(c); });
    return sample;
}

std::vector<CodeCheckRow> checkTextFileCodes(const std::vector<std::string>& files, Random& random,
                                             const RunSettings& settings) {
    return runOverFiles<CodeCheckRow>(files, random, settings,
                                      [](std::size_t, const std::string& path, Random& fileRandom) {
                                          return checkOne(path, fileRandom);
                                      })
        .outcomes;
}

std::size_t countNeedingConversion(const std::vector<CodeCheckRow>& rows) {
    return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const auto& row) {
        return row.status == CodeStatus::NeedsConversion;
    }));
}

CodeRepairResult convertTextFileCode(std::vector<CodeCheckRow>& rows, const RunSettings& settings) {
    CodeRepairResult result;
    if (rows.empty()) {
        return result;
    }
    std::vector<std::string> paths;
    for (const CodeCheckRow& row : rows) {
        paths.push_back(row.path);
    }
    OutputBatch batch;
    std::vector<RepairJob> jobs;
    // A file listed twice is read again once its first repair is on disk:
    // it then decodes, and its later rows are left alone.
    const RewriteRun run = rewriteFiles<RepairJob>(
        paths, settings, batch, {}, jobs,
        [&rows](std::size_t index, const std::string& path, Random&, StagedOutputs& outputs) {
            // Never read at the check, so never shown: left alone.
            return rows[index].status == CodeStatus::Unreadable ? RepairJob{}
                                                                : repairOne(path, outputs);
        });
    result.tried = run.ran;
    result.cancelled = run.cancelled;
    std::vector<std::string> problems;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RewrittenFile& file = run.files[i];
        CodeCheckRow& row = rows[i];
        if (file.status == RewriteStatus::Written) {
            row.status = CodeStatus::Converted;
            row.label = jobs[i].label;
            ++result.converted;
        } else if (file.status == RewriteStatus::Failed || file.status == RewriteStatus::Changed) {
            row.status = jobs[i].failedStatus;
            row.problem = file.problem;
            problems.push_back(file.problem);
        }
    }
    const std::vector<std::string>& notKept = run.notKept;
    result.failed = problems.size();
    const std::string converted = std::to_string(result.converted);
    if (result.cancelled) {
        Notice cancelled = cancelledNotice(std::string(kRepairTitle), result.tried, rows.size(),
                                           formatMessage("有{}个转码成功", {converted}));
        if (!problems.empty()) {
            cancelled = listNotice(
                NoticeKind::Warning, kRepairTitle,
                cancelled.text + "\n处理过的文件中有{}个未能转码，原文件未改动：", problems);
        }
        result.notices.push_back(std::move(cancelled));
    } else if (!problems.empty()) {
        // One message counts both: no success text before the failures.
        result.notices.push_back(listNotice(NoticeKind::Warning, kRepairTitle,
                                            "尝试读取" + std::to_string(result.tried) +
                                                "个文件，有" + converted +
                                                "个转码成功，有{}个文件未能转码，原文件未改动：",
                                            problems));
    } else {
        result.notices.push_back(Notice{NoticeKind::Information, std::string(kRepairTitle),
                                        formatMessage("尝试读取{}个文件，有{}个需要转码并转码成功!",
                                                      {std::to_string(result.tried), converted})});
    }
    if (!notKept.empty()) {
        result.notices.push_back(
            listNotice(NoticeKind::Warning, kRepairTitle, "有{}个文件已转码，但：", notKept));
    }
    result.notKept = notKept.size();
    return result;
}

}  // namespace quillmark
