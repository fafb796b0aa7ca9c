#include "replace/replace_run.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "common/fs_path.h"
#include "encoding/encoding_label.h"
#include "encoding/file_reader.h"
#include "encoding/text_codec.h"
#include "encoding/text_file.h"
#include "encoding/utf8_crlf.h"
#include "encoding/write_back.h"
#include "output/batch_rewrite.h"
#include "output/output_batch.h"
#include "replace/replace_pattern.h"
#include "text/regex.h"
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

// Where rows found so far in a big file go while it is still read; they
// are taken out of the vector.
using RowHand = std::function<void(std::vector<ReplacePreviewRow>& rows)>;

// The new text of a file (ignored when nothing is written), none when it
// would be the text as it is; records matches and rows in the job.
using Transform = std::function<std::optional<std::u32string>(const std::string& path,
                                                              std::u32string&& text, FileJob& job)>;

bool isRegularFile(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(pathFromUtf8(path), ignored);
}

// False, with nothing left behind, for another label, a small text, or a
// character UTF-8 cannot hold: the text is then encoded whole.
bool stageUtf8InPieces(std::u32string_view text, const std::optional<std::string>& label,
                       const FileStatus& read, FileJob& job, StagedOutputs& outputs, bool crlf) {
    const FileStamp stamp = stampOf(read);
    const Codec codec = codecFor(label);
    if (codec.engine != Codec::Engine::Utf8 || text.size() <= kStagedInPiecesAbove) {
        return false;
    }
    try {
        StagedFile staged(outputs.path(), std::string_view(), read);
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

// A find and replace that can run over a text as it is read.
struct StreamRule {
    ReplacePattern& pattern;
    ReplaceMode mode;
};

// Above this size a file's text is replaced as it is read, never held
// whole: its code points alone would take four times its size.
constexpr std::uintmax_t kStreamedAbove = std::uintmax_t{32} << 20;
std::atomic<std::uintmax_t> streamedAbove{kStreamedAbove};
// New text encoded and written a piece of this many code points at a time.
constexpr std::size_t kOutPiece = std::size_t{1} << 16;
// A big file's rows handed on this many at a time.
constexpr std::size_t kRowsHanded = 4096;

std::uintmax_t sizeOnDisk(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(pathFromUtf8(path), error);
    return error ? 0 : size;
}

// One pass of a big file: its text read piece by piece through the
// scanner, the new text encoded in label into a staged temporary piece by
// piece. Throws UnencodableTextError when label cannot hold it.
class StreamedPass {
  public:
    // Rows are made for the matches after the first rowsFrom (an earlier
    // pass made theirs), when rows is set.
    StreamedPass(const std::string& path, const StreamRule& rule, const Regex& regex, bool writes,
                 bool crlf, FileJob& job, const RowHand& handRows, bool rows, std::size_t rowsFrom)
        : path_(path),
          rule_(rule),
          writes_(writes),
          crlf_(crlf),
          job_(job),
          handRows_(handRows),
          rows_(rows),
          rowsFrom_(rowsFrom),
          scanner_(regex, {.passed = [this](std::u32string_view text) { put(text); },
                           .matched = [this](std::u32string_view window, const RegexMatch& match,
                                             std::size_t base) { matched(window, match, base); }}) {
    }

    // Opens the temporary for the text in label.
    void start(const std::optional<std::string>& label, const FileStatus& opened) {
        if (!writes_) {
            return;
        }
        const Codec codec = codecFor(label);
        body_ = codec;
        body_.signature = {};
        staged_.emplace(path_, codec.signature, opened);
    }
    void feed(std::u32string_view piece) { scanner_.feed(piece); }
    void finish() {
        scanner_.finish();
        write(true);
    }

    std::size_t matches() const { return matches_; }
    std::optional<StagedFile>& staged() { return staged_; }

  private:
    void matched(std::u32string_view window, const RegexMatch& match, std::size_t base) {
        ++matches_;
        const std::u32string expansion = rule_.pattern.plain()
                                             ? rule_.pattern.plainInsert()
                                             : rule_.pattern.replacement().expand(window, match);
        // Its row before its text: a label that cannot hold the text stops
        // the pass, and the next one goes on from the rows made.
        if (rows_ && matches_ > rowsFrom_) {
            job_.rows.push_back(ReplacePreviewRow{
                path_, base + match.begin(),
                std::u32string(window.substr(match.begin(), match.length())), expansion});
            if (handRows_ && job_.rows.size() >= kRowsHanded) {
                handRows_(job_.rows);
            }
        }
        put(expansion);
    }
    void put(std::u32string_view text) {
        if (staged_) {
            out_.append(text);
            write(false);
        }
    }
    void write(bool all) {
        if (staged_ && (all || out_.size() >= kOutPiece)) {
            staged_->append(encodeText(out_, body_, path_, crlf_));
            out_.clear();
        }
    }

    const std::string& path_;
    const StreamRule& rule_;
    bool writes_;
    bool crlf_;
    FileJob& job_;
    const RowHand& handRows_;
    bool rows_;
    std::size_t rowsFrom_;
    Regex::PieceScanner scanner_;
    Codec body_;
    std::optional<StagedFile> staged_;
    std::u32string out_;
    std::size_t matches_ = 0;
};

// A big file found and replaced as it is read: its text, new text and rows
// are never held whole. Its label tried first, then the others the replace
// writes in, each a pass of its own; when none holds the new text, a last
// pass only counts, as a file kept does. Each match's row is made once.
FileJob processBigFile(const std::string& path, const StreamRule& rule, bool writes,
                       LineEndStyle lineEnds, StagedOutputs& outputs, const RowHand& handRows) {
    FileJob job;
    const ReplaceMode mode = rule.mode;
    const bool rows = mode == ReplaceMode::PreviewOnly || mode == ReplaceMode::PreviewAndReplace;
    const bool counts = rows || mode == ReplaceMode::ReplaceCounting;
    const ReplacePattern::Lease lease = rule.pattern.borrow();
    std::optional<Regex> literal;
    if (rule.pattern.plain()) {
        literal.emplace(Regex::literal(rule.pattern.plainFind()));
    }
    const Regex& regex = literal ? *literal : *lease;
    FileReader reader(path);
    const FileStatus opened = reader.opened();
    std::vector<std::optional<std::string>> labels;
    std::size_t rowsMade = 0;
    bool kept = false;
    for (std::size_t attempt = 0;; ++attempt) {
        StreamedPass pass(path, rule, regex, writes && !kept, lineEnds == LineEndStyle::CrLf, job,
                          handRows, rows, rowsMade);
        StreamHooks hooks;
        hooks.start = [&](const TextFileInfo& info) {
            if (labels.empty()) {
                labels = writeBackLabels(WriteBackPolicy::Replace, info.label);
            }
            if (!kept) {
                pass.start(labels[attempt], opened);
            }
            return true;
        };
        try {
            streamTextFile(
                reader, path, kGbkFallback,
                [&pass](std::u32string_view piece) { pass.feed(piece); }, hooks);
            pass.finish();
        } catch (const UnencodableTextError&) {
            rowsMade = std::max(rowsMade, pass.matches());
            kept = attempt + 1 >= labels.size();
            reader.rewind();
            continue;  // the temporary goes with the pass
        } catch (const FileWriteError& error) {
            job.status = ReplaceFileStatus::Failed;
            outputs.fail(error);
            return job;
        }
        job.matches = counts ? pass.matches() : 0;
        if (kept) {
            job.status = ReplaceFileStatus::Kept;
        } else if (!writes) {
            job.status = ReplaceFileStatus::Read;
        } else if (pass.matches() == 0) {
            job.status = ReplaceFileStatus::Unchanged;  // its temporary goes with the pass
        } else {
            StagedFile& staged = *pass.staged();
            staged.close();
            outputs.rewrite(std::move(staged), stampOf(opened));
            job.label = labels[attempt].value_or("");
            job.status = ReplaceFileStatus::Written;
        }
        return job;
    }
}

// A file that cannot be read or searched to the end throws: nothing of it
// counts.
FileJob processFile(const std::string& path, const Transform& transform, bool writes,
                    LineEndStyle lineEnds, StagedOutputs& outputs, const StreamRule* stream,
                    const RowHand& handRows) {
    if (stream != nullptr && lineEnds != LineEndStyle::Keep &&
        sizeOnDisk(path) > streamedAbove.load(std::memory_order_relaxed)) {
        return processBigFile(path, *stream, writes, lineEnds, outputs, handRows);
    }
    FileJob job;
    LineEndRecord record;
    const bool keep = writes && lineEnds == LineEndStyle::Keep;
    DecodedFile file = readTextFile(path, kGbkFallback, keep ? &record : nullptr);
    std::optional<std::u32string> changed = transform(path, std::move(file.text), job);
    if (!writes) {
        job.status = ReplaceFileStatus::Read;
        return job;
    }
    // A text as it was is not written: the file keeps its bytes, line ends,
    // inode and time, and no undo batch records it.
    if (!changed) {
        job.status = ReplaceFileStatus::Unchanged;
        return job;
    }
    std::u32string next = std::move(*changed);
    // Line end n of the new text takes the kind of the file's line end n.
    const bool crlf = lineEnds == LineEndStyle::CrLf;
    if (!crlf) {
        writeLineEnds(next, lineEnds, &record);
    }
    if (stageUtf8InPieces(next, file.label, file.opened, job, outputs, crlf)) {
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
        // The stamp of the file read, taken as it was opened: a change made
        // while we read shows too.
        outputs.rewrite(OutputBatch::stage(path, encoded.bytes, file.opened), stampOf(file.opened));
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

// Hands each file's rows on in list order as the files finish, holding only
// those of files done before an earlier one (a file listed twice finishes
// in a later pass).
class RowStream {
  public:
    RowStream(std::size_t files, const ReplaceRowSink& sink) : waiting_(files), sink_(sink) {}

    void finished(std::size_t index, std::vector<ReplacePreviewRow>&& rows) {
        const std::lock_guard lock(mutex_);
        if (const auto kept = early_.find(index); kept != early_.end()) {
            std::vector<ReplacePreviewRow> all = std::move(kept->second);
            early_.erase(kept);
            all.insert(all.end(), std::make_move_iterator(rows.begin()),
                       std::make_move_iterator(rows.end()));
            rows = std::move(all);
        }
        waiting_[index] = std::move(rows);
        while (next_ < waiting_.size() && waiting_[next_]) {
            hand(next_++);
        }
    }

    // Rows of a file still being read (a big one): handed on now when every
    // file before it is done, else kept until they are.
    void some(std::size_t index, std::vector<ReplacePreviewRow>& rows) {
        const std::lock_guard lock(mutex_);
        if (index == next_) {
            // Those kept while files before it were still read come first.
            if (const auto kept = early_.find(index); kept != early_.end()) {
                std::vector<ReplacePreviewRow> earlier = std::move(kept->second);
                early_.erase(kept);
                sink_(earlier);
            }
            sink_(rows);
        } else {
            std::vector<ReplacePreviewRow>& early = early_[index];
            early.insert(early.end(), std::make_move_iterator(rows.begin()),
                         std::make_move_iterator(rows.end()));
        }
        rows.clear();
    }

    // After the run: the rows of files done after one that a cancel left.
    void flush() {
        const std::lock_guard lock(mutex_);
        for (; next_ < waiting_.size(); ++next_) {
            hand(next_);
        }
    }

  private:
    void hand(std::size_t index) {
        if (waiting_[index] && !waiting_[index]->empty()) {
            sink_(*waiting_[index]);
        }
        waiting_[index].reset();
    }

    std::mutex mutex_;
    std::vector<std::optional<std::vector<ReplacePreviewRow>>> waiting_;
    std::map<std::size_t, std::vector<ReplacePreviewRow>> early_;
    std::size_t next_ = 0;
    const ReplaceRowSink& sink_;
};

// Nothing is written in mode 0, and the files run in one pass; otherwise a
// file listed twice is rewritten twice, in list order.
PipelineResult runPipeline(const std::vector<std::string>& files, const RunSettings& run,
                           const Transform& transform, bool writes, LineEndStyle lineEnds,
                           const ReplaceRowSink& rowSink = {}, const StreamRule* stream = nullptr) {
    PipelineResult result;
    std::optional<RowStream> rows;
    if (rowSink) {
        rows.emplace(files.size(), rowSink);
    }
    // Batches of the usual size: a batch's renames then go on while the
    // workers read the next files.
    OutputBatch batch;
    result.run = rewriteFiles<FileJob>(
        files, run, batch, {.passes = writes}, result.jobs,
        [&](std::size_t index, const std::string& path, Random&, StagedOutputs& outputs) {
            if (!rows) {
                return processFile(path, transform, writes, lineEnds, outputs, stream, {});
            }
            const RowHand hand = [&rows, index](std::vector<ReplacePreviewRow>& found) {
                rows->some(index, found);
            };
            FileJob job;
            try {
                job = processFile(path, transform, writes, lineEnds, outputs, stream, hand);
            } catch (...) {
                rows->finished(index, {});
                throw;
            }
            rows->finished(index, std::move(job.rows));
            job.rows.clear();
            return job;
        });
    if (rows) {
        rows->flush();
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const RewrittenFile& file = result.run.files[i];
        // Looked at only when its turn to be written found it changed: what
        // no longer is a file to write is told apart.
        if (file.status == RewriteStatus::Changed && !isRegularFile(files[i])) {
            result.jobs[i].status = ReplaceFileStatus::NotRegular;
            continue;
        }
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
std::optional<std::u32string> transformWithRegex(ReplaceMode mode, ReplacePattern& pattern,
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
    if (!writes || edits.size() == 0) {
        return std::nullopt;
    }
    return edits.apply(std::move(text));
}

}  // namespace

ReplaceResult runReplace(const std::vector<std::string>& files, const ReplaceSettings& settings,
                         const RunSettings& run, const ReplaceRowSink& rowSink) {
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
                                    FileJob& job) -> std::optional<std::u32string> {
        if (pattern->plain()) {
            const TextEdits edits =
                plainTextEdits(text, pattern->plainFind(), pattern->plainInsert());
            if (edits.size() == 0) {
                return std::nullopt;
            }
            return edits.apply(std::move(text));
        }
        return transformWithRegex(mode, *pattern, path, std::move(text), job);
    };
    const StreamRule stream{*pattern, mode};
    PipelineResult pipeline = runPipeline(files, run, transform, mode != ReplaceMode::PreviewOnly,
                                          settings.lineEnds, rowSink, &stream);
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
    const Transform transform = [conversion](const std::string&, std::u32string&& text,
                                             FileJob&) -> std::optional<std::u32string> {
        std::u32string converted = applySpecialConversion(conversion, text);
        if (converted == text) {
            return std::nullopt;
        }
        return converted;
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

void setStreamedReplaceAboveForTesting(std::optional<std::uintmax_t> bytes) {
    streamedAbove = bytes.value_or(kStreamedAbove);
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
