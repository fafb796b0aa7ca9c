#include "merge/merge.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>

#include "common/fs_path.h"
#include "encoding/encoding_label.h"
#include "encoding/text_codec.h"
#include "encoding/text_file.h"
#include "encoding/utf8_crlf.h"
#include "encoding/write_back.h"
#include "filelist/entry_path.h"
#include "output/output_batch.h"
#include "output/piecewise_file.h"
#include "text/utf.h"

namespace quillmark {
namespace fs = std::filesystem;

namespace {

void replaceAll(std::u32string& text, std::u32string_view from, std::u32string_view to) {
    std::u32string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::u32string::npos;
         at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    if (start == 0) {
        return;
    }
    out.append(text, start, std::u32string::npos);
    text = std::move(out);
}

std::u32string formatTime(std::time_t time, const char* format) {
    std::tm local{};
    localtime_r(&time, &local);
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return utf8ToU32(std::string_view(buffer, n));
}

std::u32string sizeInKb(std::uintmax_t size) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.2f KB", static_cast<double>(size) / 1024.0);
    return utf8ToU32(buffer);
}

std::u32string positionText(std::size_t position, std::size_t count) {
    const int width = static_cast<int>(std::to_string(count).size());
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%0*zu", width, position);
    return utf8ToU32(buffer);
}

Notice readFailure(const TextFileError& error) {
    return {NoticeKind::Error, std::string(kMergeTitle),
            formatMessage("读取文件出错，合并已中止！\n{}", {error.what()})};
}

Notice writeFailure(const std::string& message) {
    return {NoticeKind::Error, std::string(kMergeTitle),
            formatMessage("写入文件出错！\n{}", {message})};
}

PlaceholderFacts factsFor(const MergeSettings& merge, std::size_t position) {
    PlaceholderFacts facts{
        .entry = merge.files[position], .position = position, .count = merge.files.size()};
    struct stat info {};
    if (::stat(pathFromUtf8(facts.entry).c_str(), &info) == 0) {
        facts.size = static_cast<std::uintmax_t>(info.st_size);
        facts.accessTime = info.st_atime;
    }
    return facts;
}

// Sources up to this size are read and encoded ahead on the runner's
// workers and wait for their turn in memory; bigger ones are streamed into
// the output in their turn, so memory follows the largest source, never the
// output.
constexpr std::uintmax_t kReadAheadLimit = 1024 * 1024;

using ByteSink = std::function<void(std::string_view)>;

// Thrown between the pieces of a source when the run is cancelled.
struct MergeCancelled {};

// One pass over the list in one label. Unencodable text escapes as
// UnencodableTextError; every other failure is in the result. Failures count
// in list order, as if the files were read one after another. Each source's
// stamp is taken before it is first read, also over a second pass.
class MergePass {
  public:
    MergePass(const MergeSettings& merge, const RunSettings& run, const Codec& codec,
              std::vector<FileStamp>& stamps)
        : merge_(merge),
          run_(run),
          body_(codec),
          stamps_(stamps),
          out_(merge.outputPath, WriteTarget::Name) {
        out_.write(codec.signature);
        body_.signature = {};
        if (merge.lineEnds == LineEndStyle::Keep) {
            // Read once more up front: the first file's front text comes
            // before its text is read.
            LineEndRecord first;
            try {
                streamTextFile(merge.files.front(), kGbkFallback, [](std::u32string_view) {},
                               {.lineEnds = &first});
            } catch (const TextFileError&) {
                // Told in the first file's turn; its texts take CR LF meanwhile.
            }
            insertedLineEnds_.add(first.mostCommon());
            insertedLineEnds_.finish();
        }
    }

    MergeStatus run() {
        const std::size_t total = merge_.files.size();
        std::vector<Ahead> ahead(total);
        try {
            const std::size_t done = runFiles(
                merge_.files, run_, [&](std::size_t index) { readAhead(index, ahead[index]); },
                [&](std::size_t index) {
                    Ahead& slot = ahead[index];
                    if (slot.failure) {
                        std::rethrow_exception(slot.failure);
                    }
                    if (slot.streamInTurn) {
                        compose(index, [this](std::string_view bytes) { out_.write(bytes); });
                    } else {
                        out_.write(slot.bytes);
                        std::string().swap(slot.bytes);
                    }
                });
            // A cancel during the last file still stops the output.
            if (done < total || cancelled()) {
                return MergeStatus::Cancelled;
            }
        } catch (const MergeCancelled&) {
            return MergeStatus::Cancelled;
        }
        return MergeStatus::Done;
    }

    // The whole output, in a temporary beside its name, for the batch.
    StagedFile output() { return out_.finish(); }

  private:
    struct Ahead {
        std::string bytes;
        std::exception_ptr failure;
        bool streamInTurn = false;
    };

    bool cancelled() const { return run_.cancel != nullptr && run_.cancel->load(); }

    void stopIfCancelled() const {
        if (cancelled()) {
            throw MergeCancelled{};
        }
    }

    void readAhead(std::size_t index, Ahead& slot) const {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(pathFromUtf8(merge_.files[index]), error);
        if (error || size > kReadAheadLimit) {
            slot.streamInTurn = true;  // a read error is then reported in its turn
            return;
        }
        try {
            compose(index, [&slot](std::string_view bytes) { slot.bytes.append(bytes); });
        } catch (...) {
            slot.failure = std::current_exception();
        }
    }

    bool crlf() const { return merge_.lineEnds == LineEndStyle::CrLf; }

    void encode(std::u32string_view text, const ByteSink& sink) const {
        if (!text.empty()) {
            sink(encodeText(text, body_, merge_.outputPath, crlf()));
        }
    }

    // An inserted text, its line ends as the output's other inserted texts.
    void encodeInserted(std::u32string text, const ByteSink& sink) const {
        if (!crlf()) {
            writeLineEnds(text, merge_.lineEnds, &insertedLineEnds_);
        }
        encode(text, sink);
    }

    static void utf8WithCrLf(std::string_view piece, const ByteSink& sink) {
        std::string bytes;
        appendUtf8WithCrLf(piece, bytes);
        sink(bytes);
    }

    std::u32string inserted(const std::u32string& text, const PlaceholderFacts& facts) const {
        if (merge_.plan == MergePlan::Template && text.size() > 3) {
            return converCustomMergePlan(text, facts);
        }
        return text;
    }

    // Front text, text, behind text. The values come from after the source
    // was read; streaming hands over its first piece only once the whole
    // file was read.
    void compose(std::size_t position, const ByteSink& sink) const {
        if (!stamps_[position].exists) {
            // Before reading: a change made while it is read shows too.
            stamps_[position] = stampFile(merge_.files[position]);
        }
        std::optional<PlaceholderFacts> facts;
        auto begin = [&] {
            if (!facts) {
                facts = factsFor(merge_, position);
                encodeInserted(inserted(merge_.frontText, *facts), sink);
            }
        };
        // Keep: the source's own line ends, written in step as it is read.
        LineEndRecord lineEnds;
        StreamHooks hooks;
        if (merge_.lineEnds == LineEndStyle::Keep) {
            hooks.lineEnds = &lineEnds;
        }
        if (body_.engine == Codec::Engine::Utf8) {
            // The reading rule hands out UTF-8 already: only the line ends change.
            LineEndWriter<std::string> writer(merge_.lineEnds, &lineEnds);
            std::string lined;
            streamTextFileAsUtf8(
                merge_.files[position], kGbkFallback,
                [&](std::string_view piece) {
                    stopIfCancelled();
                    begin();
                    if (crlf()) {
                        utf8WithCrLf(piece, sink);
                        return;
                    }
                    lined.clear();
                    writer.write(piece, lined);
                    sink(lined);
                },
                true, hooks);
            lined.clear();
            writer.finish(lined);
            if (!lined.empty()) {
                sink(lined);
            }
        } else {
            LineEndWriter<std::u32string> writer(merge_.lineEnds, &lineEnds);
            std::u32string lined;
            streamTextFile(
                merge_.files[position], kGbkFallback,
                [&](std::u32string_view piece) {
                    stopIfCancelled();
                    begin();
                    if (crlf()) {
                        encode(piece, sink);
                        return;
                    }
                    lined.clear();
                    writer.write(piece, lined);
                    encode(lined, sink);
                },
                hooks);
            lined.clear();
            writer.finish(lined);
            encode(lined, sink);
        }
        begin();
        encodeInserted(inserted(merge_.behindText, *facts), sink);
    }

    const MergeSettings& merge_;
    const RunSettings& run_;
    Codec body_;
    LineEndRecord insertedLineEnds_;  // keep: the first file's most common kind
    std::vector<FileStamp>& stamps_;  // one slot per file, each taken by one worker
    PiecewiseFile out_;
};

std::optional<Notice> refusal(const MergeSettings& merge) {
    if (merge.files.size() < 2) {
        return Notice{NoticeKind::Information, std::string(kMergeTitle), "请加入至少2个文本文件！"};
    }
    if (utf8ToU32(merge.outputPath).size() < 2) {
        return Notice{NoticeKind::Error, std::string(kMergeTitle),
                      "写入文件出错！\n" + merge.outputPath};
    }
    const fs::path output = pathFromUtf8(merge.outputPath);
    for (const std::string& file : merge.files) {
        std::error_code ignored;
        if (fs::equivalent(output, pathFromUtf8(file), ignored)) {
            return Notice{NoticeKind::Error, std::string(kMergeTitle),
                          formatMessage("输出文件不能是要合并的文件：\n{}", {file})};
        }
    }
    // The output is a new file at its name: a link there would send it to
    // a file elsewhere.
    std::error_code ignored;
    if (fs::is_symlink(output, ignored)) {
        return Notice{
            NoticeKind::Error, std::string(kMergeTitle),
            formatMessage("输出文件是符号链接，未写入任何文件：\n{}", {merge.outputPath})};
    }
    return std::nullopt;
}

// Puts the output in place through the batch. Its name must be on disk
// before any source may go: a power cut must not keep the deletions and
// lose the output.
void putInPlace(const MergeSettings& merge, StagedFile output, OutputBatch& batch,
                MergeResult& result) {
    const std::size_t at = batch.add(0, std::move(output), std::nullopt);
    batch.commit();
    const OutputResult& written = batch.results()[at];
    if (written.status != OutputStatus::Done) {
        result.status = MergeStatus::Failed;
        result.notice = writeFailure(fileProblem(merge.outputPath, written.reason));
        return;
    }
    if (const std::string problem = attributeProblem(merge.outputPath, written.report);
        !problem.empty()) {
        result.notKept.push_back(problem);
    }
    if (!written.flushError.empty()) {
        result.notKept.push_back(
            fileProblem(merge.outputPath, "已写入，但未能写入磁盘：" + written.flushError));
        return;
    }
    result.outputFlushed = true;
}

}  // namespace

std::u32string converCustomMergePlan(std::u32string_view text, const PlaceholderFacts& facts) {
    const std::u32string name = readableEntry(splitEntry(facts.entry).name);
    std::u32string result(text);
    replaceAll(result, U"[!FILENAME]", splitStem(name).base);
    replaceAll(result, U"[!FILEPATH]", readableEntry(facts.entry));
    replaceAll(result, U"[!DATE]", formatTime(facts.accessTime, "%Y-%m-%d"));
    replaceAll(result, U"[!TIME]", formatTime(facts.accessTime, "%H:%M:%S"));
    replaceAll(result, U"[!SIZE]", sizeInKb(facts.size));
    replaceAll(result, U"[!#]", positionText(facts.position, facts.count));
    return result;
}

MergeResult mergeFiles(const MergeSettings& merge, const RunSettings& run) {
    OutputBatch batch;
    return mergeFiles(merge, run, batch);
}

MergeResult mergeFiles(const MergeSettings& merge, const RunSettings& run, OutputBatch& batch) {
    MergeResult result;
    if (auto refused = refusal(merge)) {
        result.status = MergeStatus::Refused;
        result.notice = std::move(refused);
        return result;
    }
    std::optional<std::string> label;
    try {
        label = detectCode(merge.files.front());
    } catch (const TextFileError& error) {
        result.notice = readFailure(error);
        return result;
    }
    // The output's label is chosen before its text is known: a pass in the
    // first label, and when that cannot hold a later text, one in GB18030,
    // which holds every character with GBK's bytes for what GBK holds; the
    // sources are read once more rather than kept.
    const std::vector<std::optional<std::string>> labels =
        writeBackLabels(WriteBackPolicy::Merge, label);
    result.firstLabel = codecFor(labels.front()).name;
    result.stamps.resize(merge.files.size());
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const Codec codec = codecFor(labels[k]);
        result.label = codec.name;
        result.switchedToGb18030 = k > 0;
        try {
            MergePass pass(merge, run, codec, result.stamps);
            result.status = pass.run();
            if (result.status == MergeStatus::Done) {
                putInPlace(merge, pass.output(), batch, result);
            }
            return result;
        } catch (const FileWriteError& error) {
            result.notice = writeFailure(error.what());
        } catch (const UnencodableTextError& error) {
            if (k + 1 < labels.size()) {
                continue;
            }
            result.notice = writeFailure(error.what());
        } catch (const TextFileError& error) {
            result.notice = readFailure(error);
        }
        result.status = MergeStatus::Failed;
        return result;
    }
    result.status = MergeStatus::Failed;
    return result;
}

Notice mergeDoneNotice(const MergeSettings& merge, const MergeResult& result) {
    std::string text = formatMessage("成功合并{}个文件到“{}”文件中！",
                                     {std::to_string(merge.files.size()), merge.outputPath});
    if (result.switchedToGb18030) {
        text += formatMessage("\n第一个文件的编码 {} 容纳不下全部文字，输出文件已改用 {} 编码。",
                              {result.firstLabel, result.label});
    }
    if (!result.notKept.empty()) {
        text += "\n\n输出文件已写入，但：";
        for (const std::string& problem : result.notKept) {
            text += "\n" + problem;
        }
    }
    return {NoticeKind::Information, std::string(kMergedTitle), text};
}

Notice mergeCancelledNotice() {
    return {NoticeKind::Information, std::string(kMergeTitle),
            "合并已取消，未写入输出文件，源文件均未改动。"};
}

MergeDeletion deleteMergedSources(const std::vector<std::string>& files, const MergeResult& merged,
                                  const RunSettings& run) {
    OutputBatch batch;
    return deleteMergedSources(files, merged, run, batch);
}

MergeDeletion deleteMergedSources(const std::vector<std::string>& files, const MergeResult& merged,
                                  const RunSettings& run, OutputBatch& batch) {
    MergeDeletion deletion;
    if (merged.status != MergeStatus::Done || !merged.outputFlushed ||
        merged.stamps.size() != files.size()) {
        deletion.outputNotOnDisk = merged.status == MergeStatus::Done;
        deletion.kept = entriesStillThere(files);
        return deletion;
    }
    std::vector<SourceToDelete> sources;
    sources.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        sources.push_back({files[i], merged.stamps[i]});
    }
    deletion.sources = deleteSources(sources, run, batch);
    deletion.kept = entriesStillThere(files);
    return deletion;
}

Notice undeletedNotice(const std::vector<std::string>& undeleted) {
    std::string names;
    for (const std::string& file : undeleted) {
        names += "\n" + file;
    }
    return {NoticeKind::Warning, std::string(kMergedTitle),
            formatMessage("以下源文件未能删除：{}", {names})};
}

std::optional<Notice> mergeDeletionNotice(const MergeDeletion& deletion) {
    std::vector<std::string> parts;
    if (deletion.outputNotOnDisk) {
        parts.push_back("输出文件未能写入磁盘，源文件均未删除。");
    }
    for (const std::string& changed : deletion.sources.changed) {
        parts.push_back(formatMessage("“{}”在合并期间被其他程序改动，未删除", {changed}));
    }
    if (!deletion.sources.undeleted.empty()) {
        std::vector<std::string> undeleted;
        for (const auto& [entry, reason] : deletion.sources.undeleted) {
            undeleted.push_back(fileProblem(entry, reason));
        }
        parts.push_back(undeletedNotice(undeleted).text);
    }
    if (deletion.sources.cancelled) {
        parts.push_back(formatMessage("删除源文件已取消：已删除{}个源文件，其余{}个源文件未删除。",
                                      {std::to_string(deletion.sources.deleted),
                                       std::to_string(deletion.sources.notReached)}));
    }
    if (parts.empty()) {
        return std::nullopt;
    }
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : "\n\n") + part;
    }
    return Notice{NoticeKind::Warning, std::string(kMergedTitle), text};
}

}  // namespace quillmark
