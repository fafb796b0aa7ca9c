#include "check/encoding_check.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <memory>
#include <new>
#include <optional>

#include "common/fs_path.h"
#include "encoding/big_buffer.h"
#include "encoding/encoding_label.h"
#include "encoding/file_reader.h"
#include "encoding/text_codec.h"
#include "encoding/text_file.h"
#include "encoding/utf8_crlf.h"
#include "encoding/write_back.h"
#include "output/batch_rewrite.h"
#include "output/file_stamp.h"
#include "output/output_batch.h"
#include "text/utf.h"

namespace quillmark {

struct KeptReading {
    std::string utf8;   // the text as the check decoded it, with LF line ends
    std::string label;  // the label the check read it in
    FileStamp stamp;    // the file's, taken before the check read it
};

namespace {

constexpr std::string_view kRepairTitle = "转码写入";

// A library holds thousands of small files: fewer, bigger batches flush the
// file system less often. Staged files hold no open file, only their names,
// and their content counts towards the bytes as it does for the split.
constexpr OutputBatch::Limits kRepairBatchLimits{.files = 8192, .bytes = std::size_t{256} << 20};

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

// How the check reads a file, by what its reading told.
CheckReading checkReading(const TextFileInfo& info) {
    if (!info.usedFallback) {
        return {{}, info.label.value_or(std::string(kNoLabelShownAs)), false};
    }
    if (info.droppedInLabel) {
        return {{}, *info.label, true};
    }
    return {{}, std::string(kCheckFallbackLabel), true};
}

CheckReading readForCheck(const std::string& path, LineEndRecord* lineEnds = nullptr) {
    DecodedFile file = readTextFile(path, kCheckFallbackLabel, lineEnds);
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

bool startsCodePoint(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// drawSample over the text as UTF-8 of count code points, with the very same
// draw: the check holds a file's text in UTF-8, three quarters of its code
// points' size or less.
std::u32string drawSampleFromUtf8(std::string_view utf8, std::size_t count, Random& random) {
    std::size_t first = 0;
    std::size_t length = count;
    if (count > kSampleLength) {
        first = randomBetween(random, 0, count - kSampleLength - 1);
        length = kSampleLength;
    }
    std::size_t at = 0;
    for (std::size_t seen = 0; at < utf8.size(); ++at) {
        if (startsCodePoint(utf8[at]) && seen++ == first) {
            break;
        }
    }
    std::size_t end = at;
    for (std::size_t taken = 0; end < utf8.size(); ++end) {
        if (startsCodePoint(utf8[end]) && taken++ == length) {
            break;
        }
    }
    const std::u32string piece = utf8ToU32(utf8.substr(at, end - at));
    return drawSample(piece, random);  // no draw: 30 code points or fewer
}

std::atomic<std::size_t> filesReadByRepairs{0};

// Whether a change made from now on could leave the stamp as it is: a write
// within the same tick of the file system's clock keeps the modification
// time, and one that keeps the size too would not show. A time without
// nanoseconds comes from a file system that counts whole seconds, or two.
bool mayChangeUnseen(const FileStamp& stamp) {
    using namespace std::chrono;
    const nanoseconds modified =
        seconds(stamp.modifiedSeconds) + nanoseconds(stamp.modifiedNanoseconds);
    const nanoseconds tick =
        stamp.modifiedNanoseconds == 0 ? nanoseconds(seconds(2)) : nanoseconds(milliseconds(50));
    return modified + tick > system_clock::now().time_since_epoch();
}

// What one check keeps of what it read, shared by its threads.
class KeptBudget {
  public:
    explicit KeptBudget(const KeptReadingLimits& limits) : limits_(limits) {}

    // Whether the file read at stamp may be kept, if it needs the repair.
    bool mayKeep(const FileStamp& stamp) const {
        return stamp.exists && stamp.size >= 0 &&
               static_cast<std::uint64_t>(stamp.size) <= limits_.perFile &&
               used_.load(std::memory_order_relaxed) < limits_.total && !mayChangeUnseen(stamp);
    }

    // The reading, or null once the budget cannot hold it.
    std::shared_ptr<const KeptReading> keep(std::string utf8, const std::string& label,
                                            const FileStamp& stamp) {
        // The room reserved for the decoding may be half again the text.
        if (utf8.capacity() - utf8.size() > utf8.size() / 8) {
            utf8.shrink_to_fit();
        }
        const std::size_t cost = utf8.capacity() + sizeof(KeptReading) + label.size();
        std::size_t used = used_.load(std::memory_order_relaxed);
        do {
            if (cost > limits_.total - std::min(used, limits_.total)) {
                return nullptr;
            }
        } while (!used_.compare_exchange_weak(used, used + cost, std::memory_order_relaxed));
        return std::make_shared<const KeptReading>(KeptReading{std::move(utf8), label, stamp});
    }

  private:
    KeptReadingLimits limits_;
    std::atomic<std::size_t> used_{0};
};

CodeCheckRow checkOne(const std::string& path, Random& random, KeptBudget& budget) {
    CodeCheckRow row{.path = path};
    try {
        // The stamp of the file as opened, before reading, as the repair
        // takes it: a change made while we read shows too.
        FileReader reader(path);
        const FileStamp stamp = stampOf(reader.opened());
        const bool mayKeep = budget.mayKeep(stamp);
        std::string utf8;
        reserveBig(utf8,
                   static_cast<std::size_t>(std::max<std::int64_t>(stamp.size, 0)) * 3 / 2 + 16);
        std::size_t count = 0;
        const TextFileInfo info =
            streamTextFileAsUtf8(reader, path, kCheckFallbackLabel, [&](std::string_view piece) {
                utf8.append(piece);
                count += static_cast<std::size_t>(
                    std::count_if(piece.begin(), piece.end(), startsCodePoint));
            });
        row.sample = drawSampleFromUtf8(utf8, count, random);
        const CheckReading file = checkReading(info);
        row.label = file.label;
        row.status = file.needsConversion ? CodeStatus::NeedsConversion : CodeStatus::Normal;
        if (file.needsConversion && mayKeep) {
            row.kept = budget.keep(std::move(utf8), file.label, stamp);
        }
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
    bool wouldConvert = false;  // a dry run found it would be rewritten
    // Read again, the file decodes now (an earlier row of it was repaired,
    // or another program mended it): the label its row shows.
    std::optional<std::string> readsAs;
};

// A file the repair could not read or write: its row says which, and the
// batch names it. Memory running out is taken as a file too big to read.
void failed(RepairJob& job, StagedOutputs& outputs, const std::exception& error) {
    const bool converting = dynamic_cast<const TextFileError*>(&error) != nullptr &&
                            dynamic_cast<const FileReadError*>(&error) == nullptr;
    job.failedStatus = converting ? CodeStatus::ConversionFailed : CodeStatus::Unreadable;
    outputs.fail(error);
}

// The check's reading of the file, when it kept one and the file is still
// as it read it. Line ends kept as they were need their kinds, which the
// check does not note: such files are read again.
const KeptReading* stillAsKept(const KeptReading* kept, const FileStamp& stamp,
                               const ConversionSettings& conversion) {
    if (kept == nullptr || conversion.lineEnds == LineEndStyle::Keep || !(stamp == kept->stamp)) {
        return nullptr;
    }
    return kept;
}

// The row's file (read again unless its kept reading is still the file's)
// and, when it still needs the fallback, its new content staged for the
// batch.
RepairJob repairOne(const std::string& path, const KeptReading* keptReading,
                    const ConversionSettings& conversion, StagedOutputs& outputs) {
    RepairJob job;
    try {
        // Taken before reading: a change made while we read shows too.
        const FileStamp stamp = stampFile(path);
        LineEndRecord lineEnds;
        const bool keep = conversion.lineEnds == LineEndStyle::Keep;
        CheckReading file;
        if (const KeptReading* kept = stillAsKept(keptReading, stamp, conversion)) {
            file = {utf8ToU32(kept->utf8), kept->label, true};
        } else {
            filesReadByRepairs.fetch_add(1, std::memory_order_relaxed);
            file = readForCheck(path, keep ? &lineEnds : nullptr);
        }
        if (!file.needsConversion) {
            job.readsAs = file.label;
            return job;
        }
        const bool crlf = conversion.lineEnds == LineEndStyle::CrLf;
        if (!crlf) {
            writeLineEnds(file.text, conversion.lineEnds, &lineEnds);
        }
        const WriteBackBytes encoded =
            encodeForWriteBack(WriteBackPolicy::Repair, file.label, file.text, path, crlf);
        job.label = file.label;
        if (conversion.dryRun) {
            job.wouldConvert = true;
            return job;
        }
        outputs.rewrite(OutputBatch::stage(path, encoded.bytes), stamp);
    } catch (const TextFileError& error) {
        failed(job, outputs, error);
    } catch (const std::bad_alloc& error) {
        failed(job, outputs, error);
    }
    return job;
}

const ConversionTarget& defaultTarget() {
    return *conversionTarget("gbk");
}

bool startsWith(const std::string& path, std::string_view mark) {
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    std::string head(mark.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return in && head == mark;
}

// Whether the file, read without the fallback, already holds the target's
// bytes of its text: converting it would write it as it is, line ends aside.
bool alreadyInTarget(const std::string& path, const TextFileInfo& info,
                     const ConversionTarget& target, const FileStamp& stamp) {
    if (info.usedFallback) {
        return false;
    }
    const std::string label(target.label);
    const Codec codec = codecFor(label);
    if (stamp.exists && stamp.size == 0 && codec.signature.empty()) {
        return true;  // no bytes: as they are in any target without a mark
    }
    switch (targetBytes(info.label, label)) {
        case TargetBytes::Yes:
            return true;
        case TargetBytes::IfDecodesInTarget:
            return decodesStrictly(path, label);
        case TargetBytes::IfStartsWithMark:
            return startsWith(path, codec.signature);
        case TargetBytes::No:
            break;
    }
    return false;
}

// The character the target cannot hold, at its place in the whole text.
[[noreturn]] void cannotHold(const UnencodableTextError& error, std::u32string_view piece,
                             std::size_t before, const std::string& path) {
    const std::size_t at = piece.find(error.character());
    throw UnencodableTextError(path, error.label(), error.character(),
                               before + (at == std::u32string_view::npos ? 0 : at));
}

// The row's file read again and, when it needs the fallback or (with all)
// is not in the target yet, converted into the target piece by piece into
// a staged temporary: the file's text is never held whole. A kept reading
// still the file's is converted instead, as one piece.
RepairJob convertOne(const std::string& path, const KeptReading* keptReading,
                     const ConversionSettings& conversion, StagedOutputs& outputs) {
    const ConversionTarget& target =
        conversion.target != nullptr ? *conversion.target : defaultTarget();
    const Codec codec = codecFor(std::string(target.label));
    Codec body = codec;
    body.signature = {};
    const LineEndStyle style = conversion.lineEnds;
    RepairJob job;
    try {
        // Taken before reading: a change made while we read shows too.
        const FileStamp stamp = stampFile(path);
        LineEndRecord lineEnds;
        StreamHooks hooks;
        if (style == LineEndStyle::Keep) {
            hooks.lineEnds = &lineEnds;
        }
        const KeptReading* kept = stillAsKept(keptReading, stamp, conversion);
        if (kept == nullptr) {
            filesReadByRepairs.fetch_add(1, std::memory_order_relaxed);
        }
        std::optional<StagedFile> staged;
        bool convert = false;
        hooks.start = [&](const TextFileInfo& info) {
            if (!info.usedFallback) {
                job.readsAs = checkReading(info).label;
            }
            convert = info.usedFallback ||
                      (conversion.all && !alreadyInTarget(path, info, target, stamp));
            if (convert && !conversion.dryRun) {
                staged.emplace(path, codec.signature);
            }
            // A dry run into UTF-8 has nothing to find: it holds every text.
            return convert && !(conversion.dryRun && codec.engine == Codec::Engine::Utf8);
        };
        // A kept reading is of a file that needed the fallback.
        const TextFileInfo keptInfo{.usedFallback = true};
        const auto put = [&staged](std::string_view bytes) {
            if (staged && !bytes.empty()) {
                staged->append(bytes);
            }
        };
        if (codec.engine == Codec::Engine::Utf8) {
            // UTF-8 holds every character read: nothing can be refused.
            LineEndWriter<std::string> writer(style, &lineEnds);
            std::string out;
            const auto convertPiece = [&](std::string_view piece) {
                out.clear();
                if (style == LineEndStyle::CrLf) {
                    appendUtf8WithCrLf(piece, out);
                } else {
                    writer.write(piece, out);
                }
                put(out);
            };
            if (kept == nullptr) {
                streamTextFileAsUtf8(path, kCheckFallbackLabel, convertPiece, true, hooks);
            } else if (hooks.start(keptInfo)) {
                convertPiece(kept->utf8);
            }
            out.clear();
            writer.finish(out);
            put(out);
        } else {
            LineEndWriter<std::u32string> writer(style, &lineEnds);
            const bool crlf = style == LineEndStyle::CrLf;
            std::u32string lined;
            std::size_t before = 0;  // code points handed on before the piece
            const auto encode = [&](std::u32string_view piece, std::u32string_view text) {
                try {
                    put(encodeText(text, body, path, crlf));
                } catch (const UnencodableTextError& error) {
                    cannotHold(error, piece, before, path);
                }
                before += piece.size();
            };
            const auto convertPiece = [&](std::u32string_view piece) {
                if (crlf) {
                    encode(piece, piece);
                    return;
                }
                lined.clear();
                writer.write(piece, lined);
                encode(piece, lined);
            };
            if (kept == nullptr) {
                streamTextFile(path, kCheckFallbackLabel, convertPiece, hooks);
            } else if (hooks.start(keptInfo)) {
                convertPiece(utf8ToU32(kept->utf8));
            }
            lined.clear();
            writer.finish(lined);
            encode(U"", lined);
        }
        if (!convert) {
            return job;
        }
        job.label = target.label;
        if (conversion.dryRun) {
            job.wouldConvert = true;
            return job;
        }
        staged->close();
        outputs.rewrite(std::move(*staged), stamp);
    } catch (const TextFileError& error) {
        failed(job, outputs, error);
    } catch (const std::bad_alloc& error) {
        failed(job, outputs, error);
    }
    return job;
}

}  // namespace

const ConversionTarget* conversionTarget(std::string_view option) {
    for (const ConversionTarget& target : kConversionTargets) {
        if (target.option == option) {
            return &target;
        }
    }
    return nullptr;
}

std::string_view shownCodeLabel(std::string_view label) {
    for (const ConversionTarget& target : kConversionTargets) {
        if (target.label == label) {
            return target.shown;
        }
    }
    return label;
}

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
                                             const RunSettings& settings,
                                             const KeptReadingLimits& limits) {
    KeptBudget budget(limits);
    return runOverFiles<CodeCheckRow>(
               files, random, settings,
               [&budget](std::size_t, const std::string& path, Random& fileRandom) {
                   return checkOne(path, fileRandom, budget);
               })
        .outcomes;
}

std::size_t filesReadByRepairsForTesting() {
    return filesReadByRepairs.load(std::memory_order_relaxed);
}

std::size_t countNeedingConversion(const std::vector<CodeCheckRow>& rows) {
    return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const auto& row) {
        return row.status == CodeStatus::NeedsConversion;
    }));
}

namespace {

// The closing messages of a run that converted into a target.
void addConversionNotices(const ConversionTarget& target, const ConversionSettings& conversion,
                          std::size_t total, const std::vector<std::string>& problems,
                          CodeRepairResult& result) {
    const std::string tried = std::to_string(result.tried);
    const std::string converted = std::to_string(result.converted());
    const std::string shown(target.shown);
    if (conversion.dryRun) {
        std::string text =
            formatMessage("尝试读取{}个文件，有{}个需要转换为{}（试运行，未写入任何文件）",
                          {tried, converted, shown});
        if (result.cancelled) {
            text = cancelledNotice(std::string(kRepairTitle), result.tried, total, text).text;
        }
        result.notices.push_back(
            problems.empty() ? Notice{NoticeKind::Information, std::string(kRepairTitle), text}
                             : listNotice(NoticeKind::Warning, kRepairTitle,
                                          text + "\n有{}个文件无法转换：", problems));
        return;
    }
    if (result.cancelled) {
        Notice cancelled = cancelledNotice(std::string(kRepairTitle), result.tried, total,
                                           formatMessage("有{}个转换为{}成功", {converted, shown}));
        if (!problems.empty()) {
            cancelled = listNotice(
                NoticeKind::Warning, kRepairTitle,
                cancelled.text + "\n处理过的文件中有{}个未能转换，原文件未改动：", problems);
        }
        result.notices.push_back(std::move(cancelled));
    } else if (!problems.empty()) {
        result.notices.push_back(listNotice(
            NoticeKind::Warning, kRepairTitle,
            formatMessage("尝试读取{}个文件，有{}个转换为{}成功，", {tried, converted, shown}) +
                "有{}个文件未能转换，原文件未改动：",
            problems));
    } else {
        result.notices.push_back(Notice{
            NoticeKind::Information, std::string(kRepairTitle),
            formatMessage("尝试读取{}个文件，有{}个转换为{}成功！", {tried, converted, shown})});
    }
}

}  // namespace

CodeRepairResult convertTextFileCode(std::vector<CodeCheckRow>& rows, const RunSettings& settings,
                                     const ConversionSettings& conversion) {
    CodeRepairResult result;
    if (rows.empty()) {
        return result;
    }
    std::vector<std::string> paths;
    for (const CodeCheckRow& row : rows) {
        paths.push_back(row.path);
    }
    const bool converting = conversion.target != nullptr || conversion.all;
    OutputBatch batch(kRepairBatchLimits);
    std::vector<RepairJob> jobs;
    // A file listed twice is read again once its first repair is on disk:
    // it then decodes, and its later rows are left alone.
    const RewriteRun run = rewriteFiles<RepairJob>(
        paths, settings, batch, {.passes = !conversion.dryRun}, jobs,
        [&](std::size_t index, const std::string& path, Random&, StagedOutputs& outputs) {
            // Never read at the check, so never shown: left alone.
            if (rows[index].status == CodeStatus::Unreadable) {
                return RepairJob{};
            }
            const KeptReading* kept = rows[index].kept.get();
            return converting ? convertOne(path, kept, conversion, outputs)
                              : repairOne(path, kept, conversion, outputs);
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
            row.kept.reset();
            result.changed.push_back(i);
        } else if (file.status == RewriteStatus::Failed || file.status == RewriteStatus::Changed) {
            row.status = jobs[i].failedStatus;
            row.problem = file.problem;
            problems.push_back(file.problem);
        } else if (jobs[i].wouldConvert) {
            row.status = CodeStatus::NeedsConversion;
            result.changed.push_back(i);
        } else if (file.ran && jobs[i].readsAs && row.status == CodeStatus::NeedsConversion) {
            // The row shows the file as it is now, not as the check found it.
            row.status = CodeStatus::Normal;
            row.label = *jobs[i].readsAs;
            row.kept.reset();
        }
    }
    const std::vector<std::string>& notKept = run.notKept;
    result.failed = problems.size();
    const std::string converted = std::to_string(result.converted());
    if (converting) {
        addConversionNotices(conversion.target != nullptr ? *conversion.target : defaultTarget(),
                             conversion, rows.size(), problems, result);
    } else if (conversion.dryRun) {
        std::string text =
            formatMessage("尝试读取{}个文件，有{}个需要转码（试运行，未写入任何文件）",
                          {std::to_string(result.tried), converted});
        if (result.cancelled) {
            text = cancelledNotice(std::string(kRepairTitle), result.tried, rows.size(), text).text;
        }
        result.notices.push_back(
            problems.empty() ? Notice{NoticeKind::Information, std::string(kRepairTitle), text}
                             : listNotice(NoticeKind::Warning, kRepairTitle,
                                          text + "\n有{}个文件无法转码：", problems));
    } else if (result.cancelled) {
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
            listNotice(NoticeKind::Warning, kRepairTitle,
                       converting ? "有{}个文件已转换，但：" : "有{}个文件已转码，但：", notKept));
    }
    result.notKept = notKept.size();
    return result;
}

}  // namespace quillmark
