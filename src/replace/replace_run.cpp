#include "replace/replace_run.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <new>

#include "common/fs_path.h"
#include "encoding/encoding_label.h"
#include "encoding/text_file.h"
#include "encoding/utf8_codec.h"
#include "output/batch_writer.h"
#include "output/listing_rounds.h"
#include "replace/replace_pattern.h"
#include "replace/replace_write.h"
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

// Which pass each list position belongs to: one pass when nothing is
// written; else the n-th listing of a file, by any of its names, in pass n,
// so it is read again only after its first rewrite is on disk.
std::vector<std::vector<std::size_t>> passes(const std::vector<std::string>& files, bool writes) {
    if (writes) {
        return listingRounds(files);
    }
    std::vector<std::vector<std::size_t>> result(files.empty() ? 0 : 1);
    for (std::size_t i = 0; i < files.size(); ++i) {
        result[0].push_back(i);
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

// The result's per-file outcomes, counts and what the closing tells.
struct Assembled {
    std::vector<Notice> before;          // "写入文件不正确" per file, in list order
    std::size_t written = 0;             // files rewritten
    std::vector<std::string> unchanged;  // each file left as it was, with why
    std::vector<Notice> after;           // attributes not kept
};

Assembled assemble(const std::vector<std::string>& files, PipelineResult& pipeline,
                   std::string_view title, ReplaceResult& result) {
    Assembled notices;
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
            ++notices.written;
        }
        for (ReplacePreviewRow& row : job.rows) {
            result.rows.push_back(std::move(row));
        }
        if (job.status == ReplaceFileStatus::NotRegular) {
            notices.before.push_back(
                Notice{NoticeKind::Information, std::string(kReplaceTitle),
                       formatMessage("写入文件不正确！\n请查看“{}”。", {files[i]})});
            notices.unchanged.push_back("文件“" + files[i] + "”：已不是普通文件");
        } else if (job.status == ReplaceFileStatus::Kept) {
            notices.unchanged.push_back("文件“" + files[i] + "”：新内容无法用其原编码或GBK保存");
        } else if (job.status == ReplaceFileStatus::Failed) {
            notices.unchanged.push_back(job.problem);
        }
        ReplaceFileOutcome outcome{files[i], job.status, job.matches, job.label, job.problem};
        result.files.push_back(std::move(outcome));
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

// The files left as they were, after a closing text that counts them.
Notice withUnchanged(std::string_view title, std::string head,
                     const std::vector<std::string>& unchanged) {
    for (const std::string& line : unchanged) {
        head += "\n" + line;
    }
    return Notice{NoticeKind::Warning, std::string(title), std::move(head)};
}

// The closing message of a run that wrote: the success text only when every
// file could be done, else one message ("<finished>：<outcome>，…") that counts
// both and names the files left alone. Cancelled, it tells the outcome so far.
Notice closingNotice(std::string_view title, std::string_view success, std::string_view finished,
                     std::string_view outcome, const Assembled& assembled,
                     const PipelineResult& pipeline, std::size_t listed) {
    const std::string unchangedCount = std::to_string(assembled.unchanged.size());
    if (pipeline.cancelled) {
        Notice notice = cancelledNotice(std::string(title), pipeline.doneCount, listed, outcome);
        if (assembled.unchanged.empty()) {
            return notice;
        }
        return withUnchanged(title,
                             notice.text + formatMessage("\n处理过的文件中有{}个未能处理，未改动：",
                                                         {unchangedCount}),
                             assembled.unchanged);
    }
    if (assembled.unchanged.empty()) {
        return information(title, std::string(success));
    }
    return withUnchanged(title,
                         formatMessage("{}：{}，{}个文件未能处理，这些文件未改动：",
                                       {finished, outcome, unchangedCount}),
                         assembled.unchanged);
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
        if (!rows) {
            replacement.appendExpansion(edits.replace(match.begin(), match.end()), text, match);
            return true;
        }
        // The row shows the very expansion that is written: where the match
        // stands, its look-arounds see the text around it.
        std::u32string expansion = replacement.expand(text, match);
        if (writes) {
            edits.replace(match.begin(), match.end()).append(expansion);
        }
        job.rows.push_back(ReplacePreviewRow{
            path, match.begin(), text.substr(match.begin(), match.length()), std::move(expansion)});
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
    Assembled assembled = assemble(files, pipeline, kReplaceTitle, result);

    result.notices = std::move(assembled.before);
    const bool counts = mode == ReplaceMode::PreviewOnly || mode == ReplaceMode::PreviewAndReplace ||
                        mode == ReplaceMode::ReplaceCounting;
    const std::string written = std::to_string(assembled.written);
    if (mode == ReplaceMode::PreviewOnly) {
        if (result.cancelled) {
            result.notices.push_back(
                cancelledNotice(std::string(kReplaceTitle), pipeline.doneCount, files.size(),
                                formatMessage("找到{}处", {std::to_string(result.found)})));
        } else if (result.found == 0) {
            result.notices.push_back(information(
                kReplaceTitle, formatMessage("未能找到“{}”内容！", {typedText(settings.find)})));
        }
        if (!assembled.unchanged.empty()) {
            result.notices.push_back(
                withUnchanged(kReplaceTitle,
                              formatMessage("有{}个文件未能处理，这些文件未改动：",
                                            {std::to_string(assembled.unchanged.size())}),
                              assembled.unchanged));
        }
    } else if (!result.cancelled && counts && result.found == 0 && assembled.unchanged.empty()) {
        result.notices.push_back(information(
            kReplaceTitle, formatMessage("未能找到“{}”内容！", {typedText(settings.find)})));
    } else if (counts) {
        result.notices.push_back(closingNotice(
            kReplaceTitle, formatMessage("已成功替换{}处！", {std::to_string(result.replaced)}),
            "替换完成",
            formatMessage("{}个文件中共替换{}处", {written, std::to_string(result.replaced)}),
            assembled, pipeline, files.size()));
    } else {
        result.notices.push_back(closingNotice(kReplaceTitle, "替换成功！", "替换完成",
                                               formatMessage("{}个文件已替换", {written}),
                                               assembled, pipeline, files.size()));
    }
    const bool previews =
        mode == ReplaceMode::PreviewOnly || mode == ReplaceMode::PreviewAndReplace;
    result.showRows = previews && result.found > 0;
    if (!result.showRows) {
        result.rows.clear();
    }
    for (Notice& notice : assembled.after) {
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
    Assembled assembled = assemble(files, pipeline, kSpecialReplaceTitle, result);
    result.notices = std::move(assembled.before);
    const std::string name(specialConversionName(conversion));
    result.notices.push_back(
        closingNotice(kSpecialReplaceTitle, formatMessage("{}成功！", {name}), name + "完成",
                      formatMessage("{}个文件已转换", {std::to_string(assembled.written)}),
                      assembled, pipeline, files.size()));
    for (Notice& notice : assembled.after) {
        result.notices.push_back(std::move(notice));
    }
    return result;
}

ReplaceResult startReplace(const std::vector<std::string>& files, int planPosition,
                           const ReplaceSettings& settings, const RunSettings& run) {
    if (files.empty()) {
        ReplaceResult result;
        result.refused = true;
        result.notices.push_back(information(kReplaceTitle, "请加入要查找替换的文件！"));
        return result;
    }
    if (const auto conversion = specialConversionAt(planPosition)) {
        return runSpecialReplace(files, *conversion, run);
    }
    return runReplace(files, settings, run);
}

}  // namespace quillmark
