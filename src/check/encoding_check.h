#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/batch_runner.h"
#include "common/notice.h"
#include "common/random.h"
#include "encoding/line_ends.h"

namespace quillmark {

// The check and the repair fall back to, and the repair writes, GBK rather
// than GB2312: GBK writes every character GB2312 holds with the same bytes,
// and keeps the thousands GB2312 would destroy (镕, 啰, 堃, traditional forms).
// A file the reading rule keeps in its detected encoding, dropping only its
// bad bytes (see readTextFile), keeps that encoding instead.
inline constexpr std::string_view kCheckFallbackLabel = "GBK";

// What the "编码" column shows for a file the detector named no encoding for:
// the encoding that decoded it, the system code page.
inline constexpr std::string_view kNoLabelShownAs = "GBK";

inline constexpr std::size_t kSampleLength = 30;

enum class CodeStatus {
    Normal,            // "正常": the detected label decoded the file
    NeedsConversion,   // "需转码": the fallback was needed
    Converted,         // "已转码": the repair rewrote the file
    Unreadable,        // "无法读取": the file could not be read; never repaired
    ConversionFailed,  // "转码失败": the repair could not replace the file; it is unchanged
};
std::string_view codeStatusText(CodeStatus status);
// The status a row's "备注" text stands for; "正常" for a text that is none.
CodeStatus codeStatusFromText(std::string_view text);

// What the check read of a file that needs the repair, kept so that the
// repair can write it without reading it again.
struct KeptReading;

// One row of the check's table.
struct CodeCheckRow {
    std::string path;
    std::u32string sample;  // "文本片断"
    std::string label;      // "编码"
    CodeStatus status = CodeStatus::Normal;
    std::string problem;  // why the file could not be read or converted
    // The check's reading, when it kept one; never shown, so rows compare
    // by what they show.
    std::shared_ptr<const KeptReading> kept;

    friend bool operator==(const CodeCheckRow& a, const CodeCheckRow& b) {
        return a.path == b.path && a.sample == b.sample && a.label == b.label &&
               a.status == b.status && a.problem == b.problem;
    }
};

// How much of what it read the check keeps for the repair. A small file's
// second read costs about as much as writing it back, so those are kept; a
// big one is read again, piece by piece, as it always was. The total keeps
// a check of a whole library within memory the split also allows itself.
struct KeptReadingLimits {
    std::size_t perFile = std::size_t{1} << 20;  // the file's size on disk
    std::size_t total = std::size_t{256} << 20;  // the kept text, over the whole check
};

// Up to 30 consecutive code points from a random start (a text of 30 or
// fewer is taken whole), then every white-space character removed.
std::u32string drawSample(std::u32string_view text, Random& random);

// One row per file, in list order, run on settings' threads; each file's
// sample comes from its own generator seeded from random in list order. A
// cancelled run gives the rows of the files done, the first ones. A file
// that needs the repair keeps its text in its row, within limits, with the
// stamp it had when read; one written to moments before is not kept, since
// a change within the same tick of its clock would not show in its stamp.
std::vector<CodeCheckRow> checkTextFileCodes(const std::vector<std::string>& files, Random& random,
                                             const RunSettings& settings = {},
                                             const KeptReadingLimits& limits = {});
std::size_t countNeedingConversion(const std::vector<CodeCheckRow>& rows);

// An encoding the repair can convert into: its name on the command line, the
// label it is written in (as the "编码" column names it) and its name in the
// window and the messages.
struct ConversionTarget {
    std::string_view option;
    std::string_view label;
    std::string_view shown;
};
inline constexpr std::array<ConversionTarget, 6> kConversionTargets = {{
    {"gbk", "GBK", "GBK"},
    {"utf-8", "UTF-8", "UTF-8"},
    {"utf-8-bom", "UTF-8-SIG", "UTF-8（带BOM）"},
    {"gb18030", "GB18030", "GB18030"},
    {"big5", "BIG5", "BIG5"},
    {"utf-16le", "UTF-16", "UTF-16LE（带BOM）"},
}};
// The target of that command-line name; null for none.
const ConversionTarget* conversionTarget(std::string_view option);
// A label as the window names it: a target's by its name in the drop-down
// ("UTF-8（带BOM）" for "UTF-8-SIG"), any other as it is.
std::string_view shownCodeLabel(std::string_view label);

// What the repair writes. The defaults are the repair as it always was.
struct ConversionSettings {
    // Null: each file that needs the fallback is rewritten in the label the
    // check read it in (GBK, or its own when only stray bytes were dropped).
    // Otherwise it is converted into this target, and a text the target
    // cannot hold leaves its file as it was.
    const ConversionTarget* target = nullptr;
    // Every listed file whose bytes are not the target's (GBK without a
    // target) is converted too; a file already in it is left alone, whatever
    // its line ends.
    bool all = false;
    LineEndStyle lineEnds = LineEndStyle::CrLf;
    // Nothing is written: the rows of the files that would be are marked
    // "需转码", those that could not be "转码失败".
    bool dryRun = false;
};

struct CodeRepairResult {
    std::size_t tried = 0;    // rows looked at
    std::size_t failed = 0;   // files that could not be read or replaced
    bool cancelled = false;   // the rows not tried were left alone
    std::size_t notKept = 0;  // converted, but owner, mode or folder flush not kept
    std::vector<Notice> notices;
    // The rows whose files were (or, in a dry run, would be) rewritten.
    std::vector<std::size_t> changed;

    // Files rewritten (in a dry run: that would be).
    std::size_t converted() const { return changed.size(); }
};

// The repair: each row's file is read again, unless its row kept the
// check's reading and the file's stamp is still the one it had then; a file
// that still needs the fallback is rewritten in GBK with its fallback text,
// and its row marked "已转码" (and its kept reading dropped). Rows that could
// not be read at the check are left alone: their text was never shown. A
// file in several rows, by any of its names, is read for a later row only
// once the earlier one's repair is on disk, so that row keeps "需转码" and is
// not counted. The rewrites are durable, flushed a batch at a time; a file
// changed by another program during the run is not replaced. The notices:
// the summary, then any failures, then owners or modes not kept. A
// cancelled run leaves the rows not tried alone. With a target (or all),
// files are converted as conversion says; the rewrites of files not kept
// are read and written piece by piece, never whole.
CodeRepairResult convertTextFileCode(std::vector<CodeCheckRow>& rows,
                                     const RunSettings& settings = {},
                                     const ConversionSettings& conversion = {});

// How many files repairs in this process have read from disk: what the
// tests watch to see a kept reading used.
std::size_t filesReadByRepairsForTesting();

}  // namespace quillmark
