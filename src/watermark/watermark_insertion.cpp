#include "watermark/watermark_insertion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>

#include "common/fs_path.h"
#include "encoding/big_buffer.h"
#include "encoding/encoding_label.h"
#include "encoding/text_file.h"
#include "encoding/utf8_codec.h"
#include "encoding/utf8_crlf.h"
#include "encoding/write_back.h"
#include "output/batch_rewrite.h"
#include "output/output_batch.h"

namespace quillmark {
namespace {

// What a file's insertion kept: its watermarks, counted once it is written.
struct InsertJob {
    std::size_t watermarks = 0;
};

// The bytes of the new text in the file's own label; an error names the file.
std::string encodeFor(const std::string& path, std::u32string_view text,
                      const std::optional<std::string>& detected, bool crlf) {
    return encodeForWriteBack(WriteBackPolicy::Rewrite, detected, text, path, crlf).bytes;
}

// The UTF-8 text's bytes in the file's own label, utf8 used up. A UTF-8
// file takes them as they are, with CR LF line ends and its mark: the file's
// text and the watermarks were proved to be UTF-8 already.
std::string bytesFor(const std::string& path, std::string& utf8,
                     const std::optional<std::string>& detected, LineEndStyle lineEnds,
                     const LineEndRecord& source) {
    const bool crlf = lineEnds == LineEndStyle::CrLf;
    if (!crlf) {
        // Line end n of the new text takes the kind of the file's line end n.
        writeLineEnds(utf8, lineEnds, &source);
    }
    const Codec codec = codecFor(writeBackLabels(WriteBackPolicy::Rewrite, detected).front());
    if (codec.engine != Codec::Engine::Utf8) {
        std::u32string text;
        decodeUtf8(utf8, text, false);
        std::string().swap(utf8);
        return encodeFor(path, text, detected, crlf);
    }
    if (!crlf) {
        utf8.insert(0, codec.signature);
        return std::move(utf8);
    }
    toUtf8FileInPlace(utf8, codec.signature);
    return std::move(utf8);
}

std::size_t sizeOf(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(pathFromUtf8(path), error);
    return error ? 0 : static_cast<std::size_t>(size);
}

// The file read by the reading rule as UTF-8 and its new text placed, as it
// arrives where the file location allows. The stamp shows a change made
// while reading, so the text needs no second look.
TextFileInfo readAndPlace(const std::string& path, const WatermarkSettings& settings,
                          Random& random, PlacedUtf8& placed, LineEndRecord& lineEnds) {
    StreamHooks hooks;
    if (settings.lineEnds == LineEndStyle::Keep) {
        hooks.lineEnds = &lineEnds;
    }
    if (Utf8Placement::streams(settings)) {
        Utf8Placement placement(settings, random, sizeOf(path));
        const TextFileInfo file = streamTextFileAsUtf8(
            path, kGbkFallback, [&placement](std::string_view piece) { placement.feed(piece); },
            false, hooks);
        placed = placement.finish();
        return file;
    }
    std::string text;
    reserveBig(text, sizeOf(path) + 16);
    const TextFileInfo file = streamTextFileAsUtf8(
        path, kGbkFallback, [&text](std::string_view piece) { text.append(piece); }, false, hooks);
    placed = placeWatermarksUtf8(text, settings, random);
    return file;
}

// The label the file is written back in, as its messages name it.
std::string writeLabelName(const std::string& path) {
    try {
        return writeBackLabels(WriteBackPolicy::Rewrite, detectCode(path)).front().value_or("GBK");
    } catch (const TextFileError&) {
        return "GBK";
    }
}

// The watermark was made in UTF-8 on its way into the file, but what the
// user must hear is that the file's own label cannot hold the character.
std::string unwritableProblem(const std::string& path, char32_t character) {
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(character));
    return "编码“" + writeLabelName(path) + "”无法表示水印中的字符" + number + "，未写入";
}

// A file that cannot be read throws; one whose new text its label cannot
// hold throws too, naming the character.
InsertJob insertOne(const std::string& path, const WatermarkSettings& settings, Random& random,
                    StagedOutputs& outputs) {
    InsertJob job;
    try {
        // Taken before reading: a change made while we read shows too.
        const FileStamp stamp = stampFile(path);
        PlacedUtf8 placed;
        LineEndRecord lineEnds;
        const TextFileInfo file = readAndPlace(path, settings, random, placed, lineEnds);
        if (!(stampFile(path) == stamp)) {
            throw FileReadError(path, "读取期间文件被改动");
        }
        if (placed.watermarks == 0) {
            return job;  // nothing to put in: the file stays as it is
        }
        const std::string bytes =
            bytesFor(path, placed.text, file.label, settings.lineEnds, lineEnds);
        std::string().swap(placed.text);
        outputs.rewrite(OutputBatch::stage(path, bytes), stamp);
        job.watermarks = placed.watermarks;
    } catch (const UnwritableWatermarkError& error) {
        outputs.fail(unwritableProblem(path, error.character()));
    }
    return job;
}

}  // namespace

std::optional<Notice> checkWatermarkInsertion(const std::vector<std::string>& files,
                                              const WatermarkSettings& settings) {
    if (files.empty()) {
        return Notice{NoticeKind::Information, std::string(kWatermarkTitle),
                      "请加入要插入水印的文件！"};
    }
    return checkWatermarkSettings(settings, true);
}

WatermarkInsertion insertWatermarks(const std::vector<std::string>& files,
                                    const WatermarkSettings& settings, Random& random,
                                    const RunSettings& run,
                                    std::optional<OutputBatch::Failure> failureForTesting) {
    WatermarkInsertion result;
    result.listed = files.size();
    OutputBatch batch;
    if (failureForTesting) {
        batch.setFailureForTesting(*failureForTesting);
    }
    std::vector<InsertJob> jobs;
    // A file listed twice, by any of its names, gets its second watermarks
    // on top of its first.
    const RewriteRun written =
        rewriteFiles<InsertJob>(files, run, batch, {.random = &random}, jobs,
                                [&settings](std::size_t, const std::string& path,
                                            Random& fileRandom, StagedOutputs& outputs) {
                                    return insertOne(path, settings, fileRandom, outputs);
                                });
    for (std::size_t i = 0; i < files.size(); ++i) {
        const RewrittenFile& file = written.files[i];
        if (file.status == RewriteStatus::Written) {
            result.watermarks += jobs[i].watermarks;
        } else if (!file.problem.empty()) {
            result.unchanged.push_back(file.problem);
        }
    }
    result.done = written.ran;
    result.cancelled = written.cancelled;
    result.notKept = written.notKept;
    return result;
}

std::vector<Notice> watermarkInsertionNotices(const WatermarkInsertion& insertion) {
    const std::string inserted = std::to_string(insertion.watermarks);
    std::vector<Notice> notices;
    if (insertion.cancelled) {
        Notice cancelled =
            cancelledNotice(std::string(kInsertWatermarkTitle), insertion.done, insertion.listed,
                            formatMessage("共插入{}个水印", {inserted}));
        if (!insertion.unchanged.empty()) {
            cancelled =
                listNotice(NoticeKind::Warning, kInsertWatermarkTitle,
                           cancelled.text + "\n处理过的文件中有{}个未插入水印，原文件未改动：",
                           insertion.unchanged);
        }
        notices.push_back(std::move(cancelled));
    } else if (!insertion.unchanged.empty()) {
        notices.push_back(listNotice(
            NoticeKind::Warning, kInsertWatermarkTitle,
            "插入完成：共插入" + inserted + "个水印，有{}个文件未插入水印，原文件未改动：",
            insertion.unchanged));
    } else {
        notices.push_back(Notice{NoticeKind::Information, std::string(kInsertWatermarkTitle),
                                 formatMessage("成功插入{}个水印！", {inserted})});
    }
    if (!insertion.notKept.empty()) {
        notices.push_back(listNotice(NoticeKind::Warning, kInsertWatermarkTitle,
                                     "有{}个文件已插入水印，但：", insertion.notKept));
    }
    return notices;
}

}  // namespace quillmark
