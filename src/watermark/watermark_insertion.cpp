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
#include "output/listing_rounds.h"

namespace quillmark {
namespace {

enum class JobOutcome { NoWatermark, Staged, Failed };

// A file read, its new text placed and encoded, waiting in a temporary
// beside it for the batch's flush.
struct InsertJob {
    JobOutcome outcome = JobOutcome::NoWatermark;
    std::unique_ptr<StagedFile> staged;
    FileStamp stamp;
    std::size_t watermarks = 0;
    std::string problem;
};

std::string aboutPath(const std::string& path, const std::string& message) {
    return message.find(path) == std::string::npos ? path + "：" + message : message;
}

// The bytes of the new text in the file's own label; an error names the file.
std::string encodeFor(const std::string& path, std::u32string_view text,
                      const std::optional<std::string>& detected) {
    const std::optional<std::string> label = writeBackLabel(detected, text);
    try {
        return encodeText(text, label);
    } catch (const UnencodableTextError& error) {
        throw UnencodableTextError(path, error.label(), error.character(), error.position());
    }
}

// The UTF-8 text's bytes in the file's own label, utf8 used up. A UTF-8
// file takes them as they are, with CR LF line ends and its mark: the file's
// text and the watermarks were proved to be UTF-8 already.
std::string bytesFor(const std::string& path, std::string& utf8,
                     const std::optional<std::string>& detected) {
    const Codec codec = codecFor(detected);
    if (codec.engine != Codec::Engine::Utf8) {
        std::u32string text;
        decodeUtf8(utf8, text, false);
        std::string().swap(utf8);
        return encodeFor(path, text, detected);
    }
    // In place, from the end: no second buffer for a big file.
    const std::size_t lfs = static_cast<std::size_t>(std::count(utf8.begin(), utf8.end(), '\n'));
    const std::size_t mark = codec.signature.size();
    std::size_t from = utf8.size();
    utf8.resize(mark + from + lfs);
    std::size_t to = utf8.size();
    while (from > 0) {
        const void* hit = ::memrchr(utf8.data(), '\n', from);
        const std::size_t start = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - utf8.data()) + 1 : 0;
        to -= from - start;
        std::memmove(utf8.data() + to, utf8.data() + start, from - start);
        if (hit == nullptr) {
            break;
        }
        utf8[--to] = '\n';
        utf8[--to] = '\r';
        from = start - 1;
    }
    utf8.replace(0, mark, codec.signature);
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
                          Random& random, PlacedUtf8& placed) {
    if (Utf8Placement::streams(settings)) {
        Utf8Placement placement(settings, random, sizeOf(path));
        const TextFileInfo file = streamTextFileAsUtf8(
            path, kGbkFallback, [&placement](std::string_view piece) { placement.feed(piece); },
            false);
        placed = placement.finish();
        return file;
    }
    std::string text;
    reserveBig(text, sizeOf(path) + 16);
    const TextFileInfo file = streamTextFileAsUtf8(
        path, kGbkFallback, [&text](std::string_view piece) { text.append(piece); }, false);
    placed = placeWatermarksUtf8(text, settings, random);
    return file;
}

// The label the file is written back in, as its messages name it.
std::string writeLabelName(const std::string& path) {
    try {
        return writeBackLabel(detectCode(path), U"").value_or("GBK");
    } catch (const TextFileError&) {
        return "GBK";
    }
}

// The watermark was made in UTF-8 on its way into the file, but what the
// user must hear is that the file's own label cannot hold the character.
std::string unwritableProblem(const std::string& path, char32_t character) {
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(character));
    return aboutPath(
        path, "编码“" + writeLabelName(path) + "”无法表示水印中的字符" + number + "，未写入");
}

InsertJob insertOne(const std::string& path, const WatermarkSettings& settings, Random& random) {
    InsertJob job;
    try {
        // Taken before reading: a change made while we read shows too.
        job.stamp = stampFile(path);
        PlacedUtf8 placed;
        const TextFileInfo file = readAndPlace(path, settings, random, placed);
        if (!(stampFile(path) == job.stamp)) {
            throw FileReadError(path, "读取期间文件被改动");
        }
        if (placed.watermarks == 0) {
            return job;  // nothing to put in: the file stays as it is
        }
        const std::string bytes = bytesFor(path, placed.text, file.label);
        std::string().swap(placed.text);
        job.staged = std::make_unique<StagedFile>(BatchWriter::stage(path, bytes));
        job.watermarks = placed.watermarks;
        job.outcome = JobOutcome::Staged;
    } catch (const TextFileError& error) {
        job.problem = aboutPath(path, error.what());
        job.outcome = JobOutcome::Failed;
    } catch (const UnwritableWatermarkError& error) {
        job.problem = unwritableProblem(path, error.character());
        job.outcome = JobOutcome::Failed;
    } catch (const std::bad_alloc&) {
        job.problem = path + "：文件过大，内存不足";
        job.outcome = JobOutcome::Failed;
    }
    return job;
}

// A file listed twice, by any of its names, must get its second watermarks
// on top of its first: the n-th listing of a file runs in round n, after
// round n - 1 was written.
std::vector<std::vector<std::size_t>> rounds(const std::vector<std::string>& files) {
    return listingRounds(files);
}

Notice listNotice(NoticeKind kind, std::string_view head, const std::vector<std::string>& lines) {
    std::string text = formatMessage(head, {std::to_string(lines.size())});
    for (const std::string& line : lines) {
        text += "\n" + line;
    }
    return Notice{kind, std::string(kInsertWatermarkTitle), text};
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
                                    std::optional<BatchWriter::Failure> failureForTesting) {
    WatermarkInsertion result;
    result.listed = files.size();
    BatchWriter writer;
    if (failureForTesting) {
        writer.setFailureForTesting(*failureForTesting);
    }
    std::vector<InsertJob> jobs(files.size());
    std::vector<bool> looked(files.size(), false);
    for (const std::vector<std::size_t>& round : rounds(files)) {
        std::vector<std::string> paths;
        for (const std::size_t index : round) {
            paths.push_back(files[index]);
        }
        auto done = runOverFiles<InsertJob>(
            paths, random, run,
            [&settings](std::size_t, const std::string& path, Random& fileRandom) {
                return insertOne(path, settings, fileRandom);
            },
            [&](std::size_t i, InsertJob& job) {
                if (job.outcome == JobOutcome::Staged) {
                    writer.add(round[i], std::move(*job.staged), job.stamp);
                }
            });
        writer.commit();
        for (std::size_t i = 0; i < done.outcomes.size(); ++i) {
            jobs[round[i]] = std::move(done.outcomes[i]);
            looked[round[i]] = true;
            if (!done.failures[i].empty()) {
                jobs[round[i]].outcome = JobOutcome::Failed;
                jobs[round[i]].problem = aboutPath(files[round[i]], done.failures[i]);
            }
        }
        if (done.cancelled) {
            result.cancelled = true;
            break;
        }
    }
    // What the batches made of the staged files.
    for (const BatchResult& written : writer.results()) {
        InsertJob& job = jobs[written.id];
        if (written.status == BatchStatus::Done) {
            result.watermarks += job.watermarks;
            if (std::string problem = attributeProblem(files[written.id], written.report);
                !problem.empty()) {
                result.notKept.push_back(std::move(problem));
            }
            if (!written.reason.empty()) {
                result.notKept.push_back(written.reason);
            }
        } else {
            job.outcome = JobOutcome::Failed;
            job.problem = aboutPath(files[written.id], written.reason);
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (looked[i]) {
            ++result.done;
            if (jobs[i].outcome == JobOutcome::Failed) {
                result.unchanged.push_back(jobs[i].problem);
            }
        }
    }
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
                listNotice(NoticeKind::Warning,
                           cancelled.text + "\n处理过的文件中有{}个未插入水印，原文件未改动：",
                           insertion.unchanged);
        }
        notices.push_back(std::move(cancelled));
    } else if (!insertion.unchanged.empty()) {
        notices.push_back(listNotice(
            NoticeKind::Warning,
            "插入完成：共插入" + inserted + "个水印，有{}个文件未插入水印，原文件未改动：",
            insertion.unchanged));
    } else {
        notices.push_back(Notice{NoticeKind::Information, std::string(kInsertWatermarkTitle),
                                 formatMessage("成功插入{}个水印！", {inserted})});
    }
    if (!insertion.notKept.empty()) {
        notices.push_back(listNotice(NoticeKind::Warning, "有{}个文件已插入水印，但：",
                                     insertion.notKept));
    }
    return notices;
}

}  // namespace quillmark
