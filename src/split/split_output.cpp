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
#include "encoding/text_codec.h"
#include "encoding/text_file.h"
#include "filelist/entry_path.h"
#include "output/batch_writer.h"
#include "output/source_deletion.h"
#include "output/staged_file.h"
#include "text/utf.h"

namespace quillmark {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameBytes = 255;
// Longer lists in a message are cut, saying how many there were.
constexpr std::size_t kListedAtMost = 20;

Notice splitError(std::string text) {
    return {NoticeKind::Error, std::string(kSplitTitle), std::move(text)};
}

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

// Who a path names: the same file under two spellings is one file.
struct FileKey {
    std::string lexical;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};

FileKey keyOf(const std::string& path) {
    const fs::path p = pathFromUtf8(path);
    FileKey key{.lexical = p.lexically_normal().string()};
    struct stat info {};
    if (::stat(p.c_str(), &info) == 0) {
        key.exists = true;
        key.device = info.st_dev;
        key.inode = info.st_ino;
    }
    return key;
}

bool sameFile(const FileKey& a, const FileKey& b) {
    return a.lexical == b.lexical ||
           (a.exists && b.exists && a.device == b.device && a.inode == b.inode);
}

std::string pieceLabel(const std::vector<std::string>& files, const SplitPiece& piece) {
    return formatMessage("“{}”的第{}个分割", {files[piece.file], std::to_string(piece.unit)});
}

std::optional<Notice> missingFolder(const SplitPlan& plan) {
    std::set<std::string> seen;
    for (const SplitPiece& piece : plan.pieces) {
        const std::string folder = splitEntry(piece.path).folder;
        if (!seen.insert(folder).second) {
            continue;
        }
        std::error_code error;
        const fs::path shown = folder.empty() ? fs::path("/") : pathFromUtf8(folder);
        if (!fs::is_directory(shown, error)) {
            return splitError(formatMessage("输出文件夹不存在，未写入任何文件：\n{}", {folder}));
        }
    }
    return std::nullopt;
}

std::optional<Notice> nameTooLong(const SplitPlan& plan) {
    for (const SplitPiece& piece : plan.pieces) {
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
        byName.emplace(listedKeys[i].lexical, i);
        if (listedKeys[i].exists) {
            byIdentity.emplace(std::make_pair(listedKeys[i].device, listedKeys[i].inode), i);
        }
    }
    for (std::size_t i = 0; i < plan.pieces.size(); ++i) {
        const FileKey& key = pieceKeys[i];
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

// One staged piece, waiting for its turn in the batch.
struct StagedPiece {
    std::size_t piece;
    std::unique_ptr<StagedFile> staged;
    FileStamp stamp;
};

// What writing one source produced.
struct SourceOutcome {
    std::vector<StagedPiece> staged;
    std::vector<std::pair<std::size_t, std::string>> failed;  // piece, reason
    std::string relabelled;
    bool cancelled = false;  // stopped between its pieces: none of them kept
};

bool isCancelled(const RunSettings& run) {
    return run.cancel != nullptr && run.cancel->load();
}

struct PieceRange {
    std::size_t first = 0;
    std::size_t end = 0;
};

std::string gb18030OrGbk(std::u32string_view text) {
    return canEncodeText(text, std::string("GBK")) ? "GBK" : "GB18030";
}

// Encodes and stages every piece of one source in one label; throws
// UnencodableTextError when that label cannot hold one. A cancel between
// pieces drops the source's staged pieces.
void stagePieces(const SplitPlan& plan, PieceRange range, std::u32string_view text,
                 const Codec& codec, const RunSettings& run, SourceOutcome& outcome) {
    for (std::size_t i = range.first; i < range.end; ++i) {
        const SplitPiece& piece = plan.pieces[i];
        if (piece.repeats) {
            continue;
        }
        if (isCancelled(run)) {
            outcome.staged.clear();
            outcome.failed.clear();
            outcome.cancelled = true;
            return;
        }
        const std::string bytes =
            encodeText(text.substr(piece.start, piece.end - piece.start), codec, piece.path);
        try {
            // Taken before the piece is made: a file made meanwhile by
            // another program is not replaced.
            const FileStamp stamp = stampFile(piece.path);
            outcome.staged.push_back(StagedPiece{i,
                                                 std::make_unique<StagedFile>(BatchWriter::stage(
                                                     piece.path, bytes, WriteTarget::Name)),
                                                 stamp});
        } catch (const FileWriteError& error) {
            outcome.failed.emplace_back(i, error.what());
        }
    }
}

SourceOutcome writeSource(SplitPlan& plan, const std::string& entry, std::size_t file,
                          PieceRange range, const RunSettings& run) {
    // Released once this source is written, whatever happens.
    std::shared_ptr<const DecodedFile> source = std::move(plan.files[file].text);
    SourceOutcome outcome;
    bool anyToWrite = false;
    for (std::size_t i = range.first; i < range.end; ++i) {
        anyToWrite = anyToWrite || !plan.pieces[i].repeats;
    }
    if (!anyToWrite) {
        return outcome;  // nothing of it to write: not read again
    }
    const auto failAll = [&](const std::string& reason) {
        outcome.staged.clear();
        outcome.failed.clear();
        for (std::size_t i = range.first; i < range.end; ++i) {
            if (!plan.pieces[i].repeats) {
                outcome.failed.emplace_back(i, reason);
            }
        }
    };
    try {
        if (!(stampFile(entry) == plan.files[file].stamp)) {
            failAll(entry + "：文件在分割期间被改动，未写入");
            return outcome;
        }
        if (!source) {
            source = std::make_shared<const DecodedFile>(readTextFile(entry, kGbkFallback));
        }
        const DecodedFile& decoded = *source;
        if (decoded.text.size() != plan.files[file].length) {
            failAll(entry + "：文件在分割期间被改动，未写入");
            return outcome;
        }
        const std::optional<std::string> label = writeBackLabel(decoded.label, decoded.text);
        if (label != decoded.label) {
            outcome.relabelled = entry + "：" + label.value_or("");
        }
        try {
            stagePieces(plan, range, decoded.text, codecFor(label), run, outcome);
        } catch (const UnencodableTextError&) {
            // Read through the fallback, or holding what the label drops:
            // every piece of the source in one label that holds it all.
            outcome.staged.clear();
            outcome.failed.clear();
            const std::string wider = gb18030OrGbk(decoded.text);
            outcome.relabelled = entry + "：" + wider;
            stagePieces(plan, range, decoded.text, codecFor(wider), run, outcome);
        }
    } catch (const TextFileError& error) {
        failAll(error.what());
    } catch (const std::bad_alloc&) {
        failAll(entry + "：文件太大，无法读入内存");
    }
    return outcome;
}

}  // namespace

std::string splitPreviewComment(SplitRule rule) {
    return "文件分割：" + splitRuleEntries()[static_cast<std::size_t>(rule)];
}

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
    std::vector<PieceRange> ranges(files.size());
    for (std::size_t i = 0; i < plan.pieces.size(); ++i) {
        PieceRange& range = ranges[plan.pieces[i].file];
        if (range.end == 0) {
            range.first = i;
        }
        range.end = i + 1;
    }
    SplitWriteResult result;
    std::vector<std::string> failedAt(plan.pieces.size());
    // A novel gives thousands of pieces: fewer, bigger batches flush less
    // often. Staged pieces hold no open file, only their names.
    BatchWriter writer(BatchWriter::Limits{.files = 8192, .bytes = std::size_t{256} << 20});
    Random unused(0);  // writing draws nothing
    auto outcomes = runOverFiles<SourceOutcome>(
        files, unused, run,
        [&](std::size_t index, const std::string& entry, Random&) {
            return writeSource(plan, entry, index, ranges[index], run);
        },
        [&](std::size_t, SourceOutcome& outcome) {
            for (StagedPiece& staged : outcome.staged) {
                writer.add(staged.piece, std::move(*staged.staged), staged.stamp);
            }
            outcome.staged.clear();
        });
    // A cancel during the last source stops the run as well as one between
    // sources: what was committed stays, the rest is dropped.
    const bool cancelled = outcomes.cancelled || isCancelled(run);
    if (!cancelled) {
        writer.commit();
    }
    // What the workers could not stage, then what the batches could not
    // rename.
    for (std::size_t file = 0; file < outcomes.outcomes.size(); ++file) {
        const SourceOutcome& outcome = outcomes.outcomes[file];
        for (const auto& [piece, reason] : outcome.failed) {
            failedAt[piece] = reason;
        }
        if (!outcomes.failures[file].empty()) {
            for (std::size_t i = ranges[file].first; i < ranges[file].end; ++i) {
                if (!plan.pieces[i].repeats) {
                    failedAt[i] = files[file] + "：" + outcomes.failures[file];
                }
            }
        }
        if (!outcome.relabelled.empty()) {
            result.relabelled.push_back(outcome.relabelled);
        }
    }
    std::vector<bool> done(plan.pieces.size(), false);
    result.sourceNotOnDisk.assign(files.size(), false);
    for (const BatchResult& batch : writer.results()) {
        if (batch.status == BatchStatus::Done) {
            done[batch.id] = true;
            const std::string& path = plan.pieces[batch.id].path;
            if (const std::string problem = attributeProblem(path, batch.report);
                !problem.empty()) {
                result.notKept.push_back(problem);
            }
            if (!batch.reason.empty()) {
                // Its folder was not flushed.
                result.notKept.push_back(batch.reason);
                result.sourceNotOnDisk[plan.pieces[batch.id].file] = true;
            }
        } else {
            failedAt[batch.id] = batch.reason;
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
            result.sourceDone[piece.file] = !sourceFailed[piece.file];
        } else {
            sourceFailed[piece.file] = true;
            result.sourceDone[piece.file] = false;
            if (!failedAt[i].empty()) {
                result.failed.push_back(failedAt[i]);
            }
        }
    }
    const bool allDone = std::all_of(done.begin(), done.end(), [](bool d) { return d; });
    result.status = cancelled ? SplitStatus::Cancelled
                    : allDone ? SplitStatus::Done
                              : SplitStatus::Failed;
    for (const PlannedFile& planned : plan.files) {
        result.stamps.push_back(planned.stamp);
    }
    return result;
}

SplitDeletion deleteSplitSources(const std::vector<std::string>& files,
                                 const SplitWriteResult& written, const RunSettings& run) {
    SplitDeletion deletion;
    std::vector<SourceToDelete> sources;
    std::set<std::string> notOnDisk;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const bool flushed = i >= written.sourceNotOnDisk.size() || !written.sourceNotOnDisk[i];
        if (written.sourceDone[i] && !flushed && notOnDisk.insert(files[i]).second) {
            deletion.notOnDisk.push_back(files[i]);
        }
        sources.push_back({files[i], i < written.stamps.size() ? written.stamps[i] : FileStamp{},
                           written.sourceDone[i] && flushed});
    }
    const SourceDeletion deleted = deleteSources(sources, run);
    for (const auto& [entry, reason] : deleted.undeleted) {
        deletion.undeleted.push_back(entry + "：" + reason);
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
    if (!written.relabelled.empty()) {
        text += "\n\n以下文件的编码无法写出或容纳不下其全部文字，分割文件改用所示编码：" +
                listed(written.relabelled);
    }
    if (!written.notKept.empty()) {
        text += "\n\n以下分割文件已写入，但：" + listed(written.notKept);
    }
    return {problems.empty() ? NoticeKind::Information : NoticeKind::Warning,
            std::string(kSplitDoneTitle), text};
}

Notice splitFailedNotice(const SplitWriteResult& written) {
    std::string text = formatMessage("有{}个分割文件未能写入，源文件均未删除：",
                                     {std::to_string(written.failed.size())}) +
                       listed(written.failed);
    text += formatMessage("\n\n已写入{}个分割文件", {std::to_string(written.written.size())});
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
    for (const std::string& changed : deletion.changed) {
        parts.push_back(formatMessage("“{}”在分割期间被其他程序改动，未删除", {changed}));
    }
    if (!deletion.notOnDisk.empty()) {
        parts.push_back("以下源文件的分割文件未能写入磁盘，未删除：" + listed(deletion.notOnDisk));
    }
    if (!deletion.undeleted.empty()) {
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
