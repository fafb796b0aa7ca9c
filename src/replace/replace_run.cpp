#include "replace/replace_run.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <new>

#include "common/fs_path.h"
#include "encoding/encoding_label.h"
#include "encoding/text_file.h"
#include "encoding/utf8_crlf.h"
#include "encoding/write_back.h"
#include "output/batch_rewrite.h"
#include "output/output_batch.h"
#include "replace/replace_pattern.h"
#include "text/utf.h"

namespace quillmark {
namespace {

// A big text in a UTF-8 label goes to its temporary piece by piece: the
// whole file's bytes are never held (zeroing that much fresh memory cost
// more than encoding it).
constexpr std::size_t kStagedInPiecesAbove = std::size_t{1} << 18;

// What the operation keeps of one file.
struct FileJob {
    ReplaceFileStatus status = ReplaceFileStatus::Failed;
    std::size_t matches = 0;
    std::vector<ReplacePreviewRow> rows;
    std::string label;
    std::string problem;
};

// The new text of a file (ignored when nothing is written); records
// matches and rows in the job.
using Transform =
    std::function<std::u32string(const std::string& path, std::u32string&& text, FileJob& job)>;

bool isRegularFile(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(pathFromUtf8(path), ignored);
}

// False, with nothing left behind, for another label, a small text, or a
// character UTF-8 cannot hold: the text is then encoded whole.
bool stageUtf8InPieces(std::u32string_view text, const std::optional<std::string>& label,
                       const FileStamp& stamp, FileJob& job, StagedOutputs& outputs, bool crlf) {
    const Codec codec = codecFor(label);
    if (codec.engine != Codec::Engine::Utf8 || text.size() <= kStagedInPiecesAbove) {
        return false;
    }
    try {
        StagedFile staged(outputs.path(), std::string_view());
        if (!encodeUtf8FileInPieces(
                text, codec.signature, [&staged](std::string_view bytes) { staged.append(bytes); },
                crlf)) {
            return false;
        }
        staged.close();
        outputs.rewrite(std::move(staged), stamp);
        job.label = label.value_or("");
        job.status = ReplaceFileStatus::Written;
    } catch (const FileWriteError& error) {
        // A file whose new content cannot be staged keeps what was found in it.
        job.status = ReplaceFileStatus::Failed;
        outputs.fail(error);
    }
    return true;
}

// A file that cannot be read or searched to the end throws: nothing of it
// counts.
FileJob processFile(const std::string& path, const Transform& transform, bool writes,
                    LineEndStyle lineEnds, StagedOutputs& outputs) {
    FileJob job;
    // Taken before reading: a change made while we read shows too.
    const FileStamp stamp = writes ? stampFile(path) : FileStamp{};
    LineEndRecord record;
    const bool keep = writes && lineEnds == LineEndStyle::Keep;
    DecodedFile file = readTextFile(path, kGbkFallback, keep ? &record : nullptr);
    std::u32string next = transform(path, std::move(file.text), job);
    if (!writes) {
        job.status = ReplaceFileStatus::Read;
        return job;
    }
    if (!isRegularFile(path)) {
        job.status = ReplaceFileStatus::NotRegular;
        return job;
    }
    // Line end n of the new text takes the kind of the file's line end n.
    const bool crlf = lineEnds == LineEndStyle::CrLf;
    if (!crlf) {
        writeLineEnds(next, lineEnds, &record);
    }
    if (stageUtf8InPieces(next, file.label, stamp, job, outputs, crlf)) {
        return job;
    }
    WriteBackBytes encoded;
    try {
        encoded = encodeForWriteBack(WriteBackPolicy::Replace, file.label, next, path, crlf);
    } catch (const UnencodableTextError&) {
        job.status = ReplaceFileStatus::Kept;
        return job;
    }
    next = std::u32string();
    job.label = encoded.label.value_or("");
    try {
        outputs.rewrite(OutputBatch::stage(path, encoded.bytes), stamp);
        job.status = ReplaceFileStatus::Written;
    } catch (const std::exception& error) {
        job.status = ReplaceFileStatus::Failed;
        outputs.fail(error);
    }
    return job;
}

struct PipelineResult {
    std::vector<FileJob> jobs;  // by list position
    RewriteRun run;
};

// Nothing is written in mode 0, and the files run in one pass; otherwise a
// file listed twice is rewritten twice, in list order.
PipelineResult runPipeline(const std::vector<std::string>& files, const RunSettings& run,
                           const Transform& transform, bool writes, LineEndStyle lineEnds) {
    PipelineResult result;
    // Batches of the usual size: a batch's renames then go on while the
    // workers read the next files.
    OutputBatch batch;
    result.run = rewriteFiles<FileJob>(
        files, run, batch, {.passes = writes}, result.jobs,
        [&](std::size_t, const std::string& path, Random&, StagedOutputs& outputs) {
            return processFile(path, transform, writes, lineEnds, outputs);
        });
    for (std::size_t i = 0; i < files.size(); ++i) {
        const RewrittenFile& file = result.run.files[i];
        if (file.status == RewriteStatus::Failed || file.status == RewriteStatus::Changed) {
            result.jobs[i].status = ReplaceFileStatus::Failed;
            result.jobs[i].problem = file.problem;
        }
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
        if (!pipeline.run.files[i].ran) {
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
            notices.unchanged.push_back(fileProblem(files[i], "已不是普通文件"));
        } else if (job.status == ReplaceFileStatus::Kept) {
            notices.unchanged.push_back(fileProblem(files[i], "新内容无法用其原编码或GBK保存"));
        } else if (job.status == ReplaceFileStatus::Failed) {
            notices.unchanged.push_back(job.problem);
        }
        ReplaceFileOutcome outcome{files[i], job.status, job.matches, job.label, job.problem};
        result.files.push_back(std::move(outcome));
    }
    if (!pipeline.run.notKept.empty()) {
        notices.after.push_back(
            listNotice(NoticeKind::Warning, title, "有{}个文件已改写，但：", pipeline.run.notKept));
    }
    result.notKept = pipeline.run.notKept.size();
    result.cancelled = pipeline.run.cancelled;
    return notices;
}

// The closing message of a run that wrote: the success text only when every
// file could be done, else one message ("<finished>：<outcome>，…") that counts
// both and names the files left alone. Cancelled, it tells the outcome so far.
Notice closingNotice(std::string_view title, std::string_view success, std::string_view finished,
                     std::string_view outcome, const Assembled& assembled,
                     const PipelineResult& pipeline, std::size_t listed) {
    if (pipeline.run.cancelled) {
        Notice notice = cancelledNotice(std::string(title), pipeline.run.ran, listed, outcome);
        if (assembled.unchanged.empty()) {
            return notice;
        }
        return listNotice(NoticeKind::Warning, title,
                          notice.text + "\n处理过的文件中有{}个未能处理，未改动：",
                          assembled.unchanged);
    }
    if (assembled.unchanged.empty()) {
        return information(title, std::string(success));
    }
    return listNotice(NoticeKind::Warning, title,
                      std::string(finished) + "：" + std::string(outcome) +
                          "，{}个文件未能处理，这些文件未改动：",
                      assembled.unchanged);
}

// The substitution of the modes that use the expression engine.
std::u32string transformWithRegex(ReplaceMode mode, ReplacePattern& pattern,
                                  const std::string& path, std::u32string&& text, FileJob& job) {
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
    const Transform transform = [&](const std::string& path, std::u32string&& text, FileJob& job) {
        if (pattern->plain()) {
            return plainTextEdits(text, pattern->plainFind(), pattern->plainInsert())
                .apply(std::move(text));
        }
        return transformWithRegex(mode, *pattern, path, std::move(text), job);
    };
    PipelineResult pipeline =
        runPipeline(files, run, transform, mode != ReplaceMode::PreviewOnly, settings.lineEnds);
    Assembled assembled = assemble(files, pipeline, kReplaceTitle, result);

    result.notices = std::move(assembled.before);
    const bool counts = mode == ReplaceMode::PreviewOnly ||
                        mode == ReplaceMode::PreviewAndReplace ||
                        mode == ReplaceMode::ReplaceCounting;
    const std::string written = std::to_string(assembled.written);
    if (mode == ReplaceMode::PreviewOnly) {
        if (result.cancelled) {
            result.notices.push_back(
                cancelledNotice(std::string(kReplaceTitle), pipeline.run.ran, files.size(),
                                formatMessage("找到{}处", {std::to_string(result.found)})));
        } else if (result.found == 0) {
            result.notices.push_back(information(
                kReplaceTitle, formatMessage("未能找到“{}”内容！", {typedText(settings.find)})));
        }
        if (!assembled.unchanged.empty()) {
            result.notices.push_back(listNotice(NoticeKind::Warning, kReplaceTitle,
                                                "有{}个文件未能处理，这些文件未改动：",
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

ReplaceResult runSpecialReplace(const std::vector<std::string>& files, SpecialConversion conversion,
                                const RunSettings& run, LineEndStyle lineEnds) {
    ReplaceResult result;
    if (files.empty()) {
        result.refused = true;
        result.notices.push_back(information(kReplaceTitle, "请加入要查找替换的文件！"));
        return result;
    }
    const Transform transform = [conversion](const std::string&, std::u32string&& text, FileJob&) {
        return applySpecialConversion(conversion, text);
    };
    PipelineResult pipeline = runPipeline(files, run, transform, true, lineEnds);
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
        return runSpecialReplace(files, *conversion, run, settings.lineEnds);
    }
    return runReplace(files, settings, run);
}

}  // namespace quillmark
