/*
 * Checks and writes the pieces of a split plan, then deletes sources that were fully written and
 * builds the notices about it all. checkSplitOutput runs its refusals in turn and marks identical
 * pieces at one path through piece.repeats, which every later step skips. writeToCuttingFile gives
 * each source its range of pieces and hands it to writeSource through rewriteFiles. There each
 * piece is staged either cut from the source's bytes or encoded from its decoded text. The
 * per-source outcomes are then folded into per-piece and per-source results, which
 * deleteSplitSources and the notice builders read.
 */
#include "split/split_output.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <system_error>
#include <utility>

#include "common/fs_path.h"
#include "encoding/encoding_label.h"
#include "encoding/file_reader.h"
#include "encoding/text_codec.h"
#include "encoding/text_file.h"
#include "encoding/write_back.h"
#include "filelist/entry_path.h"
#include "output/batch_rewrite.h"
#include "output/output_batch.h"
#include "output/source_deletion.h"
#include "output/staged_file.h"
#include "split/byte_cut.h"
#include "text/utf.h"

namespace quillmark {
namespace fs = std::filesystem;

namespace {

// Longer lists in a message are cut, saying how many there were.
constexpr std::size_t kListedAtMost = 20;

Notice splitError(std::string text) {
    return {NoticeKind::Error, std::string(kSplitTitle), std::move(text)};
}

// At most kListedAtMost lines are shown, each after a newline; a longer list ends with its total,
// so 25 lines show 20 and then the count 25.
std::string listed(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < kListedAtMost; ++i) {
        text += "\n" + lines[i];
    }
    if (lines.size() > kListedAtMost) {
        text += formatMessage("\n……（共{}个）", {std::to_string(lines.size())});
    }
    return text;
}

std::string pieceLabel(const std::vector<std::string>& files, const SplitPiece& piece) {
    return formatMessage("“{}”的第{}个分割", {files[piece.file], std::to_string(piece.unit)});
}

std::optional<Notice> missingFolder(const SplitPlan& plan) {
    // Each distinct folder is checked once, and the first one that is not a directory refuses the
    // whole split.
    std::set<std::string> seen;
    for (const SplitPiece& piece : plan.pieces) {
        const std::string folder = splitEntry(piece.path).folder;
        if (!seen.insert(folder).second) {
            continue;
        }
        std::error_code error;
        // An empty folder part is taken as the root.
        const fs::path shown = folder.empty() ? fs::path("/") : pathFromUtf8(folder);
        // An error from is_directory counts the same as not a directory.
        if (!fs::is_directory(shown, error)) {
            return splitError(formatMessage("输出文件夹不存在，未写入任何文件：\n{}", {folder}));
        }
    }
    return std::nullopt;
}

std::optional<Notice> nameTooLong(const SplitPlan& plan) {
    for (const SplitPiece& piece : plan.pieces) {
        // The name is measured in bytes, not in characters.
        if (piece.name.size() > kMaxNameBytes) {
            return splitError(formatMessage("分割文件名过长，未写入任何文件：\n{}", {piece.name}));
        }
    }
    return std::nullopt;
}

// A piece is a new file at its name: it may replace a regular file there,
// never a link (it would write where the link points) nor anything else.
std::optional<Notice> notRegularAtName(const SplitPlan& plan) {
    for (const SplitPiece& piece : plan.pieces) {
        struct stat info {};
        // lstat does not follow links, so a link at the name shows as a link. Any lstat failure,
        // such as nothing there yet, lets the piece through.
        if (::lstat(pathFromUtf8(piece.path).c_str(), &info) != 0 || S_ISREG(info.st_mode)) {
            continue;
        }
        return splitError(formatMessage(S_ISLNK(info.st_mode)
                                            ? "分割文件名处已有符号链接，未写入任何文件：\n{}"
                                            : "分割文件名处已有文件夹或其他非普通文件，"
                                              "未写入任何文件：\n{}",
                                        {piece.path}));
    }
    return std::nullopt;
}

std::optional<Notice> onListedFile(const SplitPlan& plan, const std::vector<std::string>& files,
                                   const std::vector<FileKey>& listedKeys,
                                   const std::vector<FileKey>& pieceKeys) {
    // Hashing the spellings and identities keeps this linear in pieces.
    std::map<std::string, std::size_t> byName;
    std::map<std::pair<dev_t, ino_t>, std::size_t> byIdentity;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // emplace keeps the first index for a repeated spelling, so the message names the first
        // listed file that has it.
        byName.emplace(listedKeys[i].lexical, i);
        if (listedKeys[i].exists) {
            byIdentity.emplace(std::make_pair(listedKeys[i].device, listedKeys[i].inode), i);
        }
    }
    for (std::size_t i = 0; i < plan.pieces.size(); ++i) {
        const FileKey& key = pieceKeys[i];
        // The spelling is checked first. The device and inode pair then catches another path to an
        // existing listed file, such as through a link.
        auto hit = byName.find(key.lexical);
        std::optional<std::size_t> listedAt;
        if (hit != byName.end()) {
            listedAt = hit->second;
        } else if (key.exists) {
            if (auto same = byIdentity.find({key.device, key.inode}); same != byIdentity.end()) {
                listedAt = same->second;
            }
        }
        if (listedAt) {
            return splitError(
                formatMessage("分割文件会覆盖列表中的文件，未写入任何文件：\n{}\n（{}）",
                              {files[*listedAt], pieceLabel(files, plan.pieces[i])}));
        }
    }
    return std::nullopt;
}

std::optional<Notice> sharedPaths(SplitPlan& plan, const std::vector<std::string>& files,
                                  const std::vector<FileKey>& listedKeys,
                                  const std::vector<FileKey>& pieceKeys) {
    // Map each path spelling, and each existing file by identity, to the first piece that writes
    // there.
    std::map<std::string, std::size_t> first;
    std::map<std::pair<dev_t, ino_t>, std::size_t> firstByIdentity;
    for (std::size_t i = 0; i < plan.pieces.size(); ++i) {
        SplitPiece& piece = plan.pieces[i];
        const FileKey& key = pieceKeys[i];
        std::optional<std::size_t> earlier;
        if (auto hit = first.find(key.lexical); hit != first.end()) {
            earlier = hit->second;
        } else if (key.exists) {
            if (auto same = firstByIdentity.find({key.device, key.inode});
                same != firstByIdentity.end()) {
                earlier = same->second;
            }
        }
        if (!earlier) {
            first.emplace(key.lexical, i);
            if (key.exists) {
                firstByIdentity.emplace(std::make_pair(key.device, key.inode), i);
            }
            continue;
        }
        const SplitPiece& other = plan.pieces[*earlier];
        // Two pieces at one path are allowed only when they come from the same source file and
        // cover the same code points. The later one then points at the earlier through repeats and
        // is never written itself.
        if (sameFile(listedKeys[other.file], listedKeys[piece.file]) &&
            other.start == piece.start && other.end == piece.end) {
            piece.repeats = *earlier;
            continue;
        }
        return splitError(
            formatMessage("两个分割文件同名，后写的会覆盖先写的，未写入任何文件：\n{}\n（{}；{}）",
                          {piece.path, pieceLabel(files, other), pieceLabel(files, piece)}));
    }
    return std::nullopt;
}

// What writing one source produced.
struct SourceOutcome {
    // Indices into plan.pieces; writeToCuttingFile matches them with the batch's outputs by
    // position.
    std::vector<std::size_t> staged;                          // pieces, in the order staged
    // A piece index with its problem line.
    std::vector<std::pair<std::size_t, std::string>> failed;  // piece, its line
    // A problem line naming the label used when it is not the detected one; empty otherwise.
    std::string relabelled;
};

bool isCancelled(const RunSettings& run) {
    // A null cancel pointer means the run cannot be cancelled.
    return run.cancel != nullptr && run.cancel->load();
}

// Pieces [first, end) of plan.pieces that belong to one source; end 0 means the source has none.
struct PieceRange {
    std::size_t first = 0;
    std::size_t end = 0;
};

// Throws away everything staged for the source, and its failures, so a retry in another label or a
// cancel starts from nothing.
void dropStaged(SourceOutcome& outcome, StagedOutputs& outputs) {
    outputs.clear();
    outcome.staged.clear();
    outcome.failed.clear();
}

void stagePiece(std::size_t i, const std::string& bytes, SourceOutcome& outcome,
                StagedOutputs& outputs, const SplitPlan& plan) {
    const SplitPiece& piece = plan.pieces[i];
    try {
        // Taken before the piece is made: a file made meanwhile by
        // another program is not replaced.
        StagedFile staged = OutputBatch::stage(piece.path, bytes, WriteTarget::Name);
        const FileStamp stamp = staged.targetBefore();
        outputs.create(std::move(staged), stamp);
        outcome.staged.push_back(i);
    } catch (const FileWriteError& error) {
        // A staging failure is recorded for this piece only; the remaining pieces are still
        // staged.
        outcome.failed.emplace_back(i, fileProblem(piece.path, error));
    }
}

// Encodes and stages every piece of one source in one label; throws
// UnencodableTextError when that label cannot hold one. A cancel between
// pieces drops the source's staged pieces.
void stagePieces(const SplitPlan& plan, PieceRange range, std::u32string_view text,
                 const LineEndRecord& lineEnds, const Codec& codec, const RunSettings& run,
                 SourceOutcome& outcome, StagedOutputs& outputs, ByteCut* cut = nullptr) {
    // For CR LF, the conversion is left to encodeText through its last argument; other styles go
    // through LineEndWriter first.
    const bool crlf = plan.lineEnds == LineEndStyle::CrLf;
    std::u32string lined;
    std::size_t countedTo = 0;  // the line ends before here are counted in lineEndsBefore
    std::size_t lineEndsBefore = 0;
    for (std::size_t i = range.first; i < range.end; ++i) {
        const SplitPiece& piece = plan.pieces[i];
        if (piece.repeats) {
            continue;
        }
        if (isCancelled(run)) {
            dropStaged(outcome, outputs);
            return;
        }
        if (cut != nullptr) {
            // With a cut, text and lineEnds are not used: the cut gives the bytes already in the
            // write label and the plan's line-end style.
            stagePiece(i, cut->piece(piece.start, piece.end, codec, plan.lineEnds), outcome,
                       outputs, plan);
            continue;
        }
        std::u32string_view pieceText = text.substr(piece.start, piece.end - piece.start);
        if (!crlf) {
            // Each piece keeps the line ends its lines had in the source.
            if (piece.start < countedTo) {
                countedTo = lineEndsBefore = 0;
            }
            lineEndsBefore += static_cast<std::size_t>(
                std::count(text.begin() + static_cast<std::ptrdiff_t>(countedTo),
                           text.begin() + static_cast<std::ptrdiff_t>(piece.start), U'\n'));
            countedTo = piece.start;
            // The writer gets the number of line ends before the piece, its place among the
            // source's recorded line ends.
            LineEndWriter<std::u32string> writer(plan.lineEnds, &lineEnds, lineEndsBefore);
            lined.clear();
            writer.write(pieceText, lined);
            writer.finish(lined);
            pieceText = lined;
        }
        stagePiece(i, encodeText(pieceText, codec, piece.path, crlf), outcome, outputs, plan);
    }
}

// Every piece of the source in the first label of the policy that holds
// them all.
void stageInOneLabel(const SplitPlan& plan, PieceRange range, const std::string& entry,
                     const DecodedFile& decoded, const LineEndRecord& lineEnds,
                     const RunSettings& run, SourceOutcome& outcome, StagedOutputs& outputs) {
    // Labels are tried in the policy's order; each failure drops all staged pieces, so one source
    // never ends up written in two labels.
    const std::vector<std::optional<std::string>> labels =
        writeBackLabels(WriteBackPolicy::Split, decoded.label);
    for (std::size_t k = 0; k < labels.size(); ++k) {
        try {
            stagePieces(plan, range, decoded.text, lineEnds, codecFor(labels[k]), run, outcome,
                        outputs);
        } catch (const UnencodableTextError&) {
            // Only the last label's failure escapes, to the caller.
            if (k + 1 == labels.size()) {
                throw;
            }
            dropStaged(outcome, outputs);
            continue;
        }
        // relabelled is set only when the label used is not the detected one.
        if (labels[k] != decoded.label) {
            outcome.relabelled = fileProblem(entry, labels[k].value_or(""));
        }
        return;
    }
}

// A source read strictly in a label whose bytes its pieces are written in
// is cut from its own bytes, read once more (the decoded text is let go
// first): no encoding. False for any other, left to the decoded text.
bool cutFromBytes(const SplitPlan& plan, const std::string& entry, std::size_t file,
                  PieceRange range, std::shared_ptr<const DecodedFile>& source,
                  const RunSettings& run, SourceOutcome& outcome, StagedOutputs& outputs) {
    // Keep needs the recorded line-end kinds, and a source decoded with the fallback was not read
    // strictly, so neither is cut from bytes.
    if (plan.lineEnds == LineEndStyle::Keep || source->usedFallback) {
        return false;
    }
    const std::optional<std::string> label = source->label;
    const std::optional<std::string> written =
        writeBackLabels(WriteBackPolicy::Split, label).front();
    const Codec read = codecFor(label);
    const Codec write = codecFor(written);
    // Cut only when the first Split label is the detected one and ByteCut accepts the pair.
    if (written != label || !ByteCut::applies(read, write)) {
        return false;
    }
    // This pointer's hold on the decoded text is dropped before the bytes are read, so this code
    // does not hold both at once.
    source.reset();
    std::string bytes;
    FileStamp stamp;
    {
        FileReader reader(entry);
        bytes.reserve(reader.sizeHint());
        do {
            bytes.append(reader.next());
        } while (!reader.atEnd());
        // The stamp is taken from the opened file that was read.
        stamp = stampOf(reader.opened());
    }
    ByteCut cut;
    // The stamp, the strict decode and the code-point count must all match the plan. Otherwise
    // every piece to write fails as changed, and true is returned so the decoded path is not
    // tried.
    if (!(stamp == plan.files[file].stamp) || !cut.load(bytes, read) ||
        cut.length() != plan.files[file].length) {
        dropStaged(outcome, outputs);
        for (std::size_t i = range.first; i < range.end; ++i) {
            if (!plan.pieces[i].repeats) {
                outcome.failed.emplace_back(i, fileProblem(entry, "文件在分割期间被改动，未写入"));
            }
        }
        return true;
    }
    // Empty text and an empty record: with a cut, stagePieces takes everything from the bytes.
    stagePieces(plan, range, {}, LineEndRecord(), write, run, outcome, outputs, &cut);
    return true;
}

SourceOutcome writeSource(SplitPlan& plan, const std::string& entry, std::size_t file,
                          PieceRange range, const RunSettings& run, StagedOutputs& outputs) {
    // Released once this source is written, whatever happens.
    std::shared_ptr<const DecodedFile> source = std::move(plan.files[file].text);
    SourceOutcome outcome;
    // A source whose pieces all repeat others is skipped before any reading.
    bool anyToWrite = false;
    for (std::size_t i = range.first; i < range.end; ++i) {
        anyToWrite = anyToWrite || !plan.pieces[i].repeats;
    }
    if (!anyToWrite) {
        return outcome;  // nothing of it to write: not read again
    }
    // failAll drops whatever was staged and gives every piece to write the same line.
    const auto failAll = [&](const std::string& line) {
        dropStaged(outcome, outputs);
        for (std::size_t i = range.first; i < range.end; ++i) {
            if (!plan.pieces[i].repeats) {
                outcome.failed.emplace_back(i, line);
            }
        }
    };
    try {
        // source is null when the plan holds no text for this file; it is then read below.
        if (source && cutFromBytes(plan, entry, file, range, source, run, outcome, outputs)) {
            return outcome;
        }
        // The stamp is checked before a fresh read, so a changed file is not decoded.
        if (!(stampFile(entry) == plan.files[file].stamp)) {
            failAll(fileProblem(entry, "文件在分割期间被改动，未写入"));
            return outcome;
        }
        LineEndRecord lineEnds;
        if (!source || plan.lineEnds == LineEndStyle::Keep) {
            // Keeping line ends needs their kinds: the plan read the text without them.
            source = std::make_shared<const DecodedFile>(readTextFile(
                entry, kGbkFallback, plan.lineEnds == LineEndStyle::Keep ? &lineEnds : nullptr));
        }
        // A different code-point count means the text is not what the plan cut.
        if (source->text.size() != plan.files[file].length) {
            failAll(fileProblem(entry, "文件在分割期间被改动，未写入"));
            return outcome;
        }
        stageInOneLabel(plan, range, entry, *source, lineEnds, run, outcome, outputs);
    } catch (const TextFileError& error) {
        failAll(fileProblem(entry, error));
    } catch (const std::bad_alloc&) {
        // Running out of memory while reading or encoding fails only this source.
        failAll(fileProblem(entry, "文件太大，无法读入内存"));
    }
    return outcome;
}

}  // namespace

std::string splitPreviewComment(SplitRule rule) {
    // The rule's value is used directly as an index into splitRuleEntries.
    return "文件分割：" + splitRuleEntries()[static_cast<std::size_t>(rule)];
}

// The first refusal is returned and the checks after it do not run. sharedPaths also sets
// piece.repeats, so this must run before writing.
std::optional<Notice> checkSplitOutput(SplitPlan& plan, const std::vector<std::string>& files) {
    if (auto refusal = missingFolder(plan)) {
        return refusal;
    }
    if (auto refusal = nameTooLong(plan)) {
        return refusal;
    }
    if (auto refusal = notRegularAtName(plan)) {
        return refusal;
    }
    std::vector<FileKey> listedKeys;
    listedKeys.reserve(files.size());
    for (const std::string& file : files) {
        listedKeys.push_back(keyOf(file));
    }
    std::vector<FileKey> pieceKeys;
    pieceKeys.reserve(plan.pieces.size());
    for (const SplitPiece& piece : plan.pieces) {
        pieceKeys.push_back(keyOf(piece.path));
    }
    if (auto refusal = onListedFile(plan, files, listedKeys, pieceKeys)) {
        return refusal;
    }
    return sharedPaths(plan, files, listedKeys, pieceKeys);
}

SplitWriteResult writeToCuttingFile(SplitPlan& plan, const std::vector<std::string>& files,
                                    const RunSettings& run) {
    OutputBatch batch(kSplitBatchLimits);
    return writeToCuttingFile(plan, files, run, batch);
}

SplitWriteResult writeToCuttingFile(SplitPlan& plan, const std::vector<std::string>& files,
                                    const RunSettings& run, OutputBatch& batch) {
    // Each source's range runs from its first piece to one past its last; pieces from files 0, 0,
    // 1 give ranges {0,2} and {2,3}. A source with no pieces keeps end 0.
    std::vector<PieceRange> ranges(files.size());
    for (std::size_t i = 0; i < plan.pieces.size(); ++i) {
        PieceRange& range = ranges[plan.pieces[i].file];
        if (range.end == 0) {
            range.first = i;
        }
        range.end = i + 1;
    }
    std::vector<SourceOutcome> outcomes;
    // A cancel during the last source stops the run as well as one between
    // sources: what was committed stays, the rest is dropped.
    const RewriteRun written = rewriteFiles<SourceOutcome>(
        files, run, batch, {.passes = false, .commitAfterCancel = false}, outcomes,
        [&](std::size_t index, const std::string& entry, Random&, StagedOutputs& outputs) {
            return writeSource(plan, entry, index, ranges[index], run, outputs);
        });
    SplitWriteResult result;
    result.notKept = written.notKept;
    result.sourceNotOnDisk.assign(files.size(), false);
    std::vector<std::string> failedAt(plan.pieces.size());
    std::vector<bool> done(plan.pieces.size(), false);
    for (std::size_t file = 0; file < files.size(); ++file) {
        const SourceOutcome& outcome = outcomes[file];
        const RewrittenFile& source = written.files[file];
        for (const auto& [piece, line] : outcome.failed) {
            failedAt[piece] = line;
        }
        // A failed source with no outputs staged nothing that was committed, so each of its pieces
        // to write takes the source's problem, replacing any line set above.
        if (source.status == RewriteStatus::Failed && source.outputs.empty()) {
            // Its job gave up as a whole.
            for (std::size_t i = ranges[file].first; i < ranges[file].end; ++i) {
                if (!plan.pieces[i].repeats) {
                    failedAt[i] = source.problem;
                }
            }
        }
        for (std::size_t k = 0; k < source.outputs.size(); ++k) {
            // Outputs and staged line up by position: the k-th output is the k-th piece staged.
            const std::size_t piece = outcome.staged[k];
            const OutputResult& output = source.outputs[k];
            if (output.status == OutputStatus::Done) {
                done[piece] = true;
                // Its folder was not flushed.
                result.sourceNotOnDisk[file] =
                    result.sourceNotOnDisk[file] || !output.flushError.empty();
            } else if (output.status != OutputStatus::NotReached) {
                failedAt[piece] = fileProblem(plan.pieces[piece].path, output.reason);
            }
        }
        if (!outcome.relabelled.empty()) {
            result.relabelled.push_back(outcome.relabelled);
        }
    }
    result.sourceDone.assign(files.size(), false);
    std::vector<bool> sourceFailed(files.size(), false);
    for (std::size_t i = 0; i < plan.pieces.size(); ++i) {
        const SplitPiece& piece = plan.pieces[i];
        if (piece.repeats) {
            // The file its earlier piece wrote.
            done[i] = done[*piece.repeats];
        }
        if (done[i]) {
            if (!piece.repeats) {
                result.written.push_back(piece.path);
            }
            // A source stays done only while none of its pieces so far failed; one failure makes
            // it false for good, even if later pieces are done.
            result.sourceDone[piece.file] = !sourceFailed[piece.file];
        } else {
            sourceFailed[piece.file] = true;
            result.sourceDone[piece.file] = false;
            // A piece with no line, such as one not reached, counts as not done but adds no
            // message.
            if (!failedAt[i].empty()) {
                result.failed.push_back(failedAt[i]);
            }
        }
    }
    const bool allDone = std::all_of(done.begin(), done.end(), [](bool d) { return d; });
    // Cancellation wins over both success and failure.
    result.status = written.cancelled ? SplitStatus::Cancelled
                    : allDone         ? SplitStatus::Done
                                      : SplitStatus::Failed;
    // The plan's stamps go on to deleteSplitSources, one per file in order.
    for (const PlannedFile& planned : plan.files) {
        result.stamps.push_back(planned.stamp);
    }
    return result;
}

SplitDeletion deleteSplitSources(const std::vector<std::string>& files,
                                 const SplitWriteResult& written, const RunSettings& run) {
    OutputBatch batch;
    return deleteSplitSources(files, written, run, batch);
}

SplitDeletion deleteSplitSources(const std::vector<std::string>& files,
                                 const SplitWriteResult& written, const RunSettings& run,
                                 OutputBatch& batch) {
    SplitDeletion deletion;
    std::vector<SourceToDelete> sources;
    std::set<std::string> notOnDisk;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // A source counts as flushed unless writing noted a flush problem for it; a result shorter
        // than files counts as flushed.
        const bool flushed = i >= written.sourceNotOnDisk.size() || !written.sourceNotOnDisk[i];
        // A done source whose folder was not flushed is listed once by path and is not asked to be
        // deleted.
        if (written.sourceDone[i] && !flushed && notOnDisk.insert(files[i]).second) {
            deletion.notOnDisk.push_back(files[i]);
        }
        // The third field asks for deletion only of sources that are done and flushed; a missing
        // stamp is a default FileStamp.
        sources.push_back({files[i], i < written.stamps.size() ? written.stamps[i] : FileStamp{},
                           written.sourceDone[i] && flushed});
    }
    const SourceDeletion deleted = deleteSources(sources, run, batch);
    for (const auto& [entry, reason] : deleted.undeleted) {
        deletion.undeleted.push_back(fileProblem(entry, reason));
    }
    deletion.changed = deleted.changed;
    deletion.cancelled = deleted.cancelled;
    deletion.deleted = deleted.deleted;
    deletion.notReached = deleted.notReached;
    deletion.kept = entriesStillThere(files);
    return deletion;
}

Notice splitDoneNotice(const std::vector<std::string>& files, const SplitPlan& plan,
                       const SplitWriteResult& written, bool sourcesDeleted) {
    std::vector<std::string> empty;
    std::vector<std::string> problems;
    // Files with a plan problem were unreadable; others with no piece done are listed as having
    // given no pieces.
    for (std::size_t i = 0; i < files.size() && i < plan.files.size(); ++i) {
        if (!plan.files[i].problem.empty()) {
            problems.push_back(plan.files[i].problem);
        } else if (!written.sourceDone[i]) {
            empty.push_back(files[i]);
        }
    }
    // Success is claimed only when every file could be read.
    std::string text =
        problems.empty()
            ? formatMessage("成功将{}个文件分割为{}个文件！",
                            {std::to_string(files.size()), std::to_string(plan.pieces.size())})
            : formatMessage("分割完成：{}个文件分割为{}个文件，另有{}个文件无法读取，未分割。",
                            {std::to_string(files.size() - problems.size()),
                             std::to_string(plan.pieces.size()), std::to_string(problems.size())});
    // Listed only when there are any; with sourcesDeleted the heading also says those files were
    // not deleted.
    if (!empty.empty()) {
        text += formatMessage(sourcesDeleted ? "\n\n以下{}个文件没有分割出文件，未删除："
                                             : "\n\n以下{}个文件没有分割出文件：",
                              {std::to_string(empty.size())}) +
                listed(empty);
    }
    if (!problems.empty()) {
        text +=
            formatMessage("\n\n以下{}个文件无法读取，未分割：", {std::to_string(problems.size())}) +
            listed(problems);
    }
    // One line per source whose pieces were written in a label other than the detected one.
    if (!written.relabelled.empty()) {
        text += "\n\n以下文件的编码无法写出或容纳不下其全部文字，分割文件改用所示编码：" +
                listed(written.relabelled);
    }
    // notKept comes from the batch run: pieces that were written but with something reported
    // after.
    if (!written.notKept.empty()) {
        text += "\n\n以下分割文件已写入，但：" + listed(written.notKept);
    }
    return {problems.empty() ? NoticeKind::Information : NoticeKind::Warning,
            std::string(kSplitDoneTitle), text};
}

Notice splitFailedNotice(const SplitWriteResult& written) {
    // The count is of failure lines, which can be fewer than the pieces not done, since unreached
    // pieces add none.
    std::string text = formatMessage("有{}个分割文件未能写入，源文件均未删除：",
                                     {std::to_string(written.failed.size())}) +
                       listed(written.failed);
    text += formatMessage("\n\n已写入{}个分割文件", {std::to_string(written.written.size())});
    // A full stop ends the sentence when nothing was written; otherwise a colon and the written
    // paths follow.
    text += written.written.empty() ? "。" : "：" + listed(written.written);
    return splitError(text);
}

Notice splitCancelledNotice(const SplitWriteResult& written) {
    std::string text = formatMessage("分割已取消，源文件均未删除。已写入{}个分割文件",
                                     {std::to_string(written.written.size())});
    text += written.written.empty() ? "。" : "：" + listed(written.written);
    return {NoticeKind::Information, std::string(kSplitTitle), text};
}

Notice splitUndeletedNotice(const SplitDeletion& deletion) {
    return {NoticeKind::Warning, std::string(kSplitDoneTitle),
            "以下源文件未能删除：" + listed(deletion.undeleted)};
}

std::optional<Notice> splitDeletionNotice(const SplitDeletion& deletion) {
    std::vector<std::string> parts;
    // Each changed source gets its own sentence. The parts are joined with blank lines, and no
    // parts at all gives nullopt.
    for (const std::string& changed : deletion.changed) {
        parts.push_back(formatMessage("“{}”在分割期间被其他程序改动，未删除", {changed}));
    }
    if (!deletion.notOnDisk.empty()) {
        parts.push_back("以下源文件的分割文件未能写入磁盘，未删除：" + listed(deletion.notOnDisk));
    }
    if (!deletion.undeleted.empty()) {
        // Reuses the text of the undeleted notice, so both read the same.
        parts.push_back(splitUndeletedNotice(deletion).text);
    }
    if (deletion.cancelled) {
        parts.push_back(
            formatMessage("删除源文件已取消：已删除{}个源文件，其余{}个源文件未删除。",
                          {std::to_string(deletion.deleted), std::to_string(deletion.notReached)}));
    }
    if (parts.empty()) {
        return std::nullopt;
    }
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : "\n\n") + part;
    }
    return Notice{NoticeKind::Warning, std::string(kSplitDoneTitle), text};
}

}  // namespace quillmark
