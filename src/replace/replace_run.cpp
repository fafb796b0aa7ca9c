#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>

#include "common/fs_path.h"
#include "encoding/batch_writer.h"
#include "encoding/encoding_label.h"
#include "encoding/utf8_codec.h"
#include "encoding/text_file.h"
#include "replace/replace_engine.h"
#include "replace/replace_pattern.h"
#include "text/utf.h"

namespace quillmark {

std::string describeFileProblem(const std::string& path, const std::exception& error) {
    if (const auto* fileError = dynamic_cast<const TextFileError*>(&error);
        fileError && !fileError->path().empty()) {
        return error.what();
    }
    if (dynamic_cast<const std::bad_alloc*>(&error)) {
        return "文件“" + path + "”：文件过大，内存不足";
    }
    return "文件“" + path + "”：" + error.what();
}

Notice problemsNotice(std::string_view title, std::string_view head,
                      const std::vector<std::string>& problems) {
    std::string text = formatMessage(head, {std::to_string(problems.size())});
    for (const std::string& problem : problems) {
        text += "\n" + problem;
    }
    return Notice{NoticeKind::Warning, std::string(title), text};
}

namespace {

// One file's part of a run, from its worker to the writer.
struct FileJob {
    ReplaceFileStatus status = ReplaceFileStatus::Failed;
    std::size_t matches = 0;
    std::vector<ReplacePreviewRow> rows;
    std::unique_ptr<StagedFile> staged;
    FileStamp stamp;
    std::string label;
    std::string problem;
};

// The new text of a file (ignored when nothing is written); records
// matches and rows in the job.
using Transform = std::function<std::u32string(const std::string& path, std::u32string&& text,
                                               FileJob& job)>;

bool isRegularFile(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(pathFromUtf8(path), ignored);
}

// A file whose new content cannot be staged keeps what was found in it.
void stage(const std::string& path, std::string_view bytes, FileJob& job) {
    try {
        job.staged = std::make_unique<StagedFile>(BatchWriter::stage(path, bytes));
        job.status = ReplaceFileStatus::Written;
    } catch (const std::exception& error) {
        job.status = ReplaceFileStatus::Failed;
        job.problem = describeFileProblem(path, error);
    }
}

// A big text in a UTF-8 label goes to its temporary piece by piece through
// one buffer: the whole file's bytes are never held (zeroing that much fresh
// memory cost more than encoding it). False, with nothing left behind, for
// another label, a small text, or a character UTF-8 cannot hold.
bool stageUtf8InPieces(const std::string& path, std::u32string_view text,
                       const std::optional<std::string>& label, FileJob& job) {
    constexpr std::size_t kPiece = std::size_t{1} << 18;
    const Codec codec = codecFor(label);
    if (codec.engine != Codec::Engine::Utf8 || text.size() <= kPiece) {
        return false;
    }
    try {
        auto staged = std::make_unique<StagedFile>(path, codec.signature);
        std::string bytes;
        for (std::size_t at = 0; at < text.size(); at += kPiece) {
            bytes.clear();
            if (encodeUtf8(text.substr(at, kPiece), bytes, true) != std::u32string_view::npos) {
                return false;
            }
            staged->append(bytes);
        }
        staged->close();
        job.staged = std::move(staged);
        job.label = label.value_or("");
        job.status = ReplaceFileStatus::Written;
    } catch (const FileWriteError& error) {
        job.status = ReplaceFileStatus::Failed;
        job.problem = describeFileProblem(path, error);
    }
    return true;
}

FileJob processFile(const std::string& path, const Transform& transform, bool writes) {
    FileJob job;
    try {
        if (writes) {
            // Taken before reading: a change made while we read shows too.
            job.stamp = stampFile(path);
        }
        DecodedFile file = readTextFile(path, kGbkFallback);
        std::u32string next = transform(path, std::move(file.text), job);
        if (!writes) {
            job.status = ReplaceFileStatus::Read;
            return job;
        }
        if (!isRegularFile(path)) {
            job.status = ReplaceFileStatus::NotRegular;
            return job;
        }
        if (stageUtf8InPieces(path, next, file.label, job)) {
            return job;
        }
        std::optional<ReplaceEncoding> encoded = encodeForReplace(next, file.label);
        if (!encoded) {
            job.status = ReplaceFileStatus::Kept;
            return job;
        }
        next = std::u32string();
        job.label = encoded->label.value_or("");
        stage(path, encoded->bytes, job);
    } catch (const std::exception& error) {
        // Nothing of a file that could not be searched to the end counts.
        job = FileJob{};
        job.problem = describeFileProblem(path, error);
    }
    return job;
}

struct PipelineResult {
    std::vector<FileJob> jobs;   // by list position
    std::vector<bool> done;      // by list position
    std::size_t doneCount = 0;
    bool cancelled = false;
    std::vector<std::string> notKept;  // written, but owner, mode or folder flush not kept
};

// Which pass each list position belongs to: the n-th occurrence of a path
// in pass n, so a file listed twice is read again only after its first
// rewrite is on disk, as one file after another would have it.
std::vector<std::vector<std::size_t>> passes(const std::vector<std::string>& files, bool writes) {
    std::vector<std::vector<std::size_t>> result;
    std::map<std::string_view, std::size_t> seen;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::size_t pass = writes ? seen[files[i]]++ : 0;
        if (pass >= result.size()) {
            result.resize(pass + 1);
        }
        result[pass].push_back(i);
    }
    return result;
}

RunSettings offsetProgress(const RunSettings& run, std::size_t offset, std::size_t total) {
    RunSettings shifted = run;
    if (run.progress) {
        shifted.progress = [&run, offset, total](const RunProgress& progress) {
            run.progress(RunProgress{offset + progress.done, total, progress.current});
        };
    }
    return shifted;
}

PipelineResult runPipeline(const std::vector<std::string>& files, const RunSettings& run,
                           const Transform& transform, bool writes) {
    PipelineResult result;
    result.jobs.resize(files.size());
    result.done.resize(files.size(), false);
    // Batches of the usual size: a batch's renames then go on while the
    // workers read the next files.
    BatchWriter writer;
    Random unused(0);  // a replace draws nothing
    for (const std::vector<std::size_t>& pass : passes(files, writes)) {
        std::vector<std::string> paths;
        for (const std::size_t index : pass) {
            paths.push_back(files[index]);
        }
        auto ran = runOverFiles<FileJob>(
            paths, unused, offsetProgress(run, result.doneCount, files.size()),
            [&](std::size_t, const std::string& path, Random&) {
                return processFile(path, transform, writes);
            },
            [&](std::size_t local, FileJob& job) {
                if (job.staged) {
                    writer.add(pass[local], std::move(*job.staged), job.stamp);
                    job.staged.reset();
                }
            });
        writer.commit();
        for (std::size_t local = 0; local < ran.outcomes.size(); ++local) {
            FileJob& job = ran.outcomes[local];
            if (!ran.failures[local].empty()) {
                job = FileJob{};
                job.problem = "文件“" + paths[local] + "”：" + ran.failures[local];
            }
            result.jobs[pass[local]] = std::move(job);
            result.done[pass[local]] = true;
            ++result.doneCount;
        }
        if (ran.cancelled) {
            result.cancelled = true;
            break;
        }
    }
    for (const BatchResult& written : writer.results()) {
        FileJob& job = result.jobs[written.id];
        const std::string& path = files[written.id];
        if (written.status == BatchStatus::Done) {
            if (const std::string problem = attributeProblem(path, written.report);
                !problem.empty()) {
                result.notKept.push_back(problem);
            }
            if (!written.reason.empty()) {
                result.notKept.push_back(written.reason);
            }
            continue;
        }
        job.status = ReplaceFileStatus::Failed;
        job.problem = written.reason.find(path) == std::string::npos
                          ? "文件“" + path + "”：" + written.reason
                          : written.reason;
    }
    return result;
}

std::string typedText(std::u32string_view text) {
    return u32ToUtf8(text);
}

// The result's per-file outcomes, counts and the notices around closing.
struct Assembled {
    std::vector<Notice> before;  // "写入文件不正确" per file, in list order
    std::vector<Notice> after;   // kept, failed, attributes
};

Assembled assemble(const std::vector<std::string>& files, PipelineResult& pipeline,
                   std::string_view title, ReplaceResult& result) {
    Assembled notices;
    std::vector<std::string> kept;
    std::vector<std::string> failed;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!pipeline.done[i]) {
            continue;
        }
        FileJob& job = pipeline.jobs[i];
        // A file kept or failed after its search shows what was found in it,
        // but nothing of it counts as replaced.
        result.found += job.matches;
        if (job.status == ReplaceFileStatus::Written) {
            result.replaced += job.matches;
        }
        for (ReplacePreviewRow& row : job.rows) {
            result.rows.push_back(std::move(row));
        }
        if (job.status == ReplaceFileStatus::NotRegular) {
            notices.before.push_back(
                Notice{NoticeKind::Information, std::string(kReplaceTitle),
                       formatMessage("写入文件不正确！\n请查看“{}”。", {files[i]})});
        } else if (job.status == ReplaceFileStatus::Kept) {
            kept.push_back(files[i]);
        } else if (job.status == ReplaceFileStatus::Failed) {
            failed.push_back(job.problem);
        }
        ReplaceFileOutcome outcome{files[i], job.status, job.matches, job.label, job.problem};
        result.files.push_back(std::move(outcome));
    }
    if (!kept.empty()) {
        notices.after.push_back(problemsNotice(
            title, "有{}个文件的新内容无法用其原编码或GBK保存，这些文件未改动：", kept));
    }
    if (!failed.empty()) {
        notices.after.push_back(
            problemsNotice(title, "有{}个文件未能处理，这些文件未改动：", failed));
    }
    if (!pipeline.notKept.empty()) {
        notices.after.push_back(problemsNotice(title, "有{}个文件已改写，但：", pipeline.notKept));
    }
    result.notKept = pipeline.notKept.size();
    result.cancelled = pipeline.cancelled;
    return notices;
}

Notice information(std::string_view title, std::string text) {
    return Notice{NoticeKind::Information, std::string(title), std::move(text)};
}

// The substitution of the modes that use the expression engine.
std::u32string transformWithRegex(ReplaceMode mode, ReplacePattern& pattern,
                                  const std::string& path, std::u32string&& text,
                                  FileJob& job) {
    const ReplacePattern::Lease regex = pattern.borrow();
    const ReplacementTemplate& replacement = pattern.replacement();
    const bool rows = mode == ReplaceMode::PreviewOnly || mode == ReplaceMode::PreviewAndReplace;
    const bool writes = mode != ReplaceMode::PreviewOnly;
    TextEdits edits;
    const std::size_t count = regex->forEachMatch(text, [&](const RegexMatch& match) {
        if (rows) {
            const std::u32string_view found =
                std::u32string_view(text).substr(match.begin(), match.length());
            // The substitution run anew on the matched text alone: a
            // look-around sees nothing outside it.
            job.rows.push_back(ReplacePreviewRow{path, match.begin(), std::u32string(found),
                                                 regex->replaceAll(found, replacement)});
        }
        if (writes) {
            replacement.appendExpansion(edits.replace(match.begin(), match.end()), text, match);
        }
        return true;
    });
    if (mode != ReplaceMode::Direct) {
        job.matches = count;
    }
    return writes ? edits.apply(std::move(text)) : std::u32string();
}

}  // namespace

ReplaceResult runReplace(const std::vector<std::string>& files, const ReplaceSettings& settings,
                         const RunSettings& run) {
    ReplaceResult result;
    if (files.empty()) {
        result.refused = true;
        result.notices.push_back(information(kReplaceTitle, "请加入要查找替换的文件！"));
        return result;
    }
    if (settings.find.empty()) {
        result.refused = true;
        result.notices.push_back(information(kReplaceTitle, "请输入查找内容！"));
        return result;
    }
    std::optional<ReplacePattern> pattern;
    try {
        pattern.emplace(settings, true);
    } catch (const RegexError& error) {
        result.refused = true;
        result.notices.push_back(
            Notice{NoticeKind::Error, std::string(kReplaceTitle), error.what()});
        return result;
    }
    const ReplaceMode mode = settings.mode;
    const Transform transform = [&](const std::string& path, std::u32string&& text,
                                    FileJob& job) {
        if (pattern->plain()) {
            return plainTextEdits(text, pattern->plainFind(), pattern->plainInsert())
                .apply(std::move(text));
        }
        return transformWithRegex(mode, *pattern, path, std::move(text), job);
    };
    PipelineResult pipeline = runPipeline(files, run, transform, mode != ReplaceMode::PreviewOnly);
    Assembled notices = assemble(files, pipeline, kReplaceTitle, result);

    result.notices = std::move(notices.before);
    const bool counts = mode == ReplaceMode::PreviewOnly || mode == ReplaceMode::PreviewAndReplace ||
                        mode == ReplaceMode::ReplaceCounting;
    if (result.cancelled) {
        result.notices.push_back(
            cancelledNotice(std::string(kReplaceTitle), pipeline.doneCount, files.size()));
    } else if (counts && result.found == 0) {
        result.notices.push_back(information(
            kReplaceTitle, formatMessage("未能找到“{}”内容！", {typedText(settings.find)})));
    } else if (mode == ReplaceMode::PreviewAndReplace || mode == ReplaceMode::ReplaceCounting) {
        result.notices.push_back(information(
            kReplaceTitle, formatMessage("已成功替换{}处！", {std::to_string(result.replaced)})));
    } else if (mode == ReplaceMode::Direct || mode == ReplaceMode::Plain) {
        result.notices.push_back(information(kReplaceTitle, "替换成功！"));
    }
    const bool previews =
        mode == ReplaceMode::PreviewOnly || mode == ReplaceMode::PreviewAndReplace;
    result.showRows = previews && result.found > 0;
    if (!result.showRows) {
        result.rows.clear();
    }
    for (Notice& notice : notices.after) {
        result.notices.push_back(std::move(notice));
    }
    return result;
}

ReplaceResult runSpecialReplace(const std::vector<std::string>& files,
                                SpecialConversion conversion, const RunSettings& run) {
    ReplaceResult result;
    if (files.empty()) {
        result.refused = true;
        result.notices.push_back(information(kReplaceTitle, "请加入要查找替换的文件！"));
        return result;
    }
    const Transform transform = [conversion](const std::string&, std::u32string&& text,
                                             FileJob&) {
        return applySpecialConversion(conversion, text);
    };
    PipelineResult pipeline = runPipeline(files, run, transform, true);
    Assembled notices = assemble(files, pipeline, kSpecialReplaceTitle, result);
    result.notices = std::move(notices.before);
    if (result.cancelled) {
        result.notices.push_back(cancelledNotice(std::string(kSpecialReplaceTitle),
                                                 pipeline.doneCount, files.size()));
    } else {
        result.notices.push_back(
            information(kSpecialReplaceTitle,
                        formatMessage("{}成功！", {specialConversionName(conversion)})));
    }
    for (Notice& notice : notices.after) {
        result.notices.push_back(std::move(notice));
    }
    return result;
}

}  // namespace quillmark
