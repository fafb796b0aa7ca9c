#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/notice.h"

namespace quillmark {

// The stored find-and-replace plans, "ReplacePlan.ini": key lines
// "Caption001=..." and so on, in code page 936 with CR LF line ends. An
// editor may have saved the file as UTF-8; it is then read, and appended
// to, as UTF-8, never a mix of the two.

inline constexpr std::string_view kReplacePlanFile = "ReplacePlan.ini";

enum class PlanEncoding {
    Gbk,      // code page 936 (also a file of ASCII only)
    Utf8,     // UTF-8 without a mark
    Utf8Sig,  // UTF-8 after a byte-order mark
};

// The plan file as read: its lines without their ends (CR LF, LF and a lone
// CR each end a line) and the encoding it was read in.
struct PlanFile {
    std::vector<std::u32string> lines;
    PlanEncoding encoding = PlanEncoding::Gbk;
};

// Reads the plan file. Throws FileReadError when it cannot be read. Bytes
// that are neither code page 936 nor UTF-8 are dropped one by one from the
// reading that keeps the text more plausible.
PlanFile readPlanFile(const std::string& path);

// The plan index as the keys carry it: at least three digits, "0"-padded.
std::u32string planIndexText(long long index);

// The captions that the plan drop-down lists after the seven special
// entries: Caption001, Caption002, ... while each follows the one before it
// in the file; the list stops at the first index that does not follow.
std::vector<std::u32string> listedCaptions(const std::vector<std::u32string>& lines);

// What one plan sets; an absent key leaves its control as it is. The find
// and replacement texts are exactly what was saved when the plan carries
// "Escape<index>=1" (its \n, \r and \\ undone); without it they are the
// values as they stand, "\n" staying backslash and n.
struct PlanSettings {
    std::optional<std::u32string> find;
    std::optional<std::u32string> replace;
    std::optional<bool> regular;
    std::optional<bool> caseSensitive;
    std::optional<bool> multiLine;
    // Flag lines whose value is not a whole number (left out above), as they
    // stand in the file.
    std::vector<std::u32string> badFlagLines;
};

// The plan with this index: per key the last line that carries it wins.
// A flag is off for 0 and on for any other whole number.
PlanSettings planSettings(const std::vector<std::u32string>& lines, long long index);

// A plan as the window lists it.
struct ListedPlan {
    std::u32string caption;
    PlanSettings settings;
};

// The plans of the file in the drop-down's order (the first listed is the
// drop-down's position 7), each with what "加载" would set. Reads only.
// Throws FileReadError when the file cannot be read.
std::vector<ListedPlan> readListedPlans(const std::string& path);

// The file's content when there is none yet: two plans, CR LF line ends.
std::string defaultPlanFileBytes();

// Creates the plan file with the default content when nothing is at path.
// False when it is missing and could not be created; an existing file (or
// folder) is never touched.
bool ensurePlanFile(const std::string& path);

// A new plan as the user set it: the drop-down's text, the two fields as
// typed (with their line breaks) and the three boxes.
struct NewPlan {
    std::u32string name;
    std::u32string find;
    std::u32string replace;
    bool regular = true;
    bool caseSensitive = false;
    bool multiLine = true;
};

enum class SaveStatus {
    Saved,
    EmptyFind,
    DuplicateName,
    BadName,
    Unencodable,
    ReadFailed,
    WriteFailed
};

struct SaveResult {
    SaveStatus status = SaveStatus::Saved;
    long long index = 0;  // the new plan's index when saved
    Notice notice;        // what the user is told, in every case
};

// Appends the plan to the file under the index after the last caption line's
// (1 when there is none). The whole new plan is composed and encoded in the
// file's encoding first; the file is then replaced by its old bytes followed
// by the new ones, all or nothing, so on any refusal or failure it stays as
// it was. A missing file is created holding the new plan only. The texts
// load back exactly as typed: a plan whose texts hold a line break (or a
// backslash that could be read as an escape) is written with its escapes and
// marked "Escape<index>=1".
SaveResult savePlan(const std::string& path, const NewPlan& plan);

// The messages of the other plan buttons.
Notice selectPlanAgainNotice();                         // "加载" on no plan
Notice planFileMissingNotice(const std::string& name);  // "加载" on an unreadable file
Notice badFlagNotice(const std::vector<std::u32string>& lines);
Notice editPlanNotice();                               // "编辑方案" opened it
Notice editPlanFailedNotice(const std::string& name);  // the desktop could not

}  // namespace quillmark
