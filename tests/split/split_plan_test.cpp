/*
 * Checks the splitting rules one by one, then the planner that combines them. The first tests call
 * the pure helpers directly over tables of cases: chapter pieces found by a multiline expression,
 * titles cleaned for file names, line and character pieces, the character size parsed from a count
 * and a ratio, and the naming rules. Offsets in every table count code points, not bytes. The
 * later tests call planSplit. They check the order in which it refuses bad settings before reading
 * any file, then use real files in a TempDir to check how counters run across sources, where
 * pieces go and how unreadable entries are reported.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "split/split_plan.h"
#include "support/temp_dir.h"
#include "text/regex.h"
#include "text/utf.h"

namespace quillmark {
namespace {

using testkit::TempDir;

// The first preset is the expression most cases run with; rows that need other behaviour pass
// their own pattern.
const std::u32string kPreset = utf8ToU32(chapterExpressionPresets().front());

std::vector<TextPiece> chapters(std::u32string_view text, std::size_t perPiece,
                                std::u32string_view pattern = kPreset) {
    // Multiline makes ^ match at the start of every line, which the mid-line case relies on: a
    // heading after other text on its line is not found.
    const Regex expression(pattern, RegexOptions{.multiline = true});
    return chapterPieces(text, expression, perPiece);
}

TEST(SplitChapters, PiecesAndTitles) {
    struct Case {
        const char* name;
        std::u32string text;
        std::size_t perPiece;
        std::u32string pattern;
        std::vector<TextPiece> expected;
    };
    // Headings 1..7 are "第N章\n", 4 code points each.
    const std::u32string seven = U"第一章\n第二章\n第三章\n第四章\n第五章\n第六章\n第七章\n";
    // In the first case the preface ends at 3 and stays in the first piece, which ends where the
    // second heading starts: 3 + 6 + 3 = 12; the second runs to 12 + 6 + 3 = 21. With N = 3 over
    // seven 4-point headings, pieces open at headings 1, 4 and 7: 0–12, 12–24, 24–28. The
    // blank-lines case opens the second piece at 7, after "第一章\n正文\n" but before the two empty
    // lines. In the last case \A and 第一章 both match at 0 and give a single piece.
    const Case cases[] = {
        {"N = 1 with a preface: it opens the first piece",
         U"序言\n第一章 甲\n正文\n第二章 乙\n正文\n",
         1,
         kPreset,
         {{0, 12, U"第一章 甲"}, {12, 21, U"第二章 乙"}}},
        {"N = 3 over 7 headings",
         seven,
         3,
         kPreset,
         {{0, 12, U"第一章"}, {12, 24, U"第四章"}, {24, 28, U"第七章"}}},
        {"N = 3 over 2 headings", U"第一章\n第二章\n", 3, kPreset, {{0, 8, U"第一章"}}},
        {"N = 2 over 1 heading", U"前\n第一章\n后", 2, kPreset, {{0, 7, U"第一章"}}},
        {"no heading: no piece", U"只有正文\n没有章节\n", 1, kPreset, {}},
        {"empty text", U"", 1, kPreset, {}},
        {"blank lines before a heading open its piece, the title has no line feed",
         U"第一章\n正文\n\n\n第二章\n",
         1,
         kPreset,
         {{0, 7, U"第一章"}, {7, 13, U"第二章"}}},
        {"full-width indent stays in the title",
         U"　　第一章 甲\n正文\n",
         1,
         kPreset,
         {{0, 11, U"　　第一章 甲"}}},
        {"case-sensitive", U"Chapter 1\nchapter 2\n", 1, U"^Chapter.*", {{0, 20, U"Chapter 1"}}},
        {"headings mid-line do not count with ^",
         U"见第一章\n第二章\n",
         1,
         kPreset,
         {{0, 9, U"第二章"}}},
        {"an empty match before another at the same place is merged",
         U"第一章\n甲\n第二章\n乙\n",
         1,
         U"\\A|第.章",
         {{0, 6, U"第一章"}, {6, 12, U"第二章"}}},
    };
    for (const Case& c : cases) {
        // The case name goes out with a failure, so the failing row can be found in the table.
        EXPECT_EQ(chapters(c.text, c.perPiece, c.pattern), c.expected) << c.name;
    }
}

TEST(SplitChapters, TitleLosesTheTenCharactersOnly) {
    // Nine characters sit between the letters and all go, and the trailing line feed is the tenth;
    // the leading full-width space and the space after 章 stay.
    EXPECT_EQ(chapterTitle(U"　第1章 a\"b<c>d/e\\f|g:h*i?j\n"), U"　第1章 abcdefghij");
    // Tab, dot, apostrophe and brackets are not among the ten, and a leading space is kept, so
    // this title comes back unchanged.
    EXPECT_EQ(chapterTitle(U" 第二章\t.'[]"), U" 第二章\t.'[]");
}

TEST(SplitLines, PiecesByCountedLines) {
    struct Case {
        const char* name;
        std::u32string text;
        std::size_t perPiece;
        bool ignoreBlankLines;
        std::vector<std::pair<std::size_t, std::size_t>> expected;
    };
    // Ten one-letter lines of two code points each, 20 in all; with no blank line among them, both
    // settings give the same pieces.
    const std::u32string ten = U"a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n";
    // Only counted lines close a piece. Uncounted blank lines join the piece of the next counted
    // line, or the last piece when none follows. With "a\n \nb\nc\nd\n" and L = 2, ignoring blanks
    // gives a, blank, b in 0–6 and c, d in 6–10, while counting them gives 0–4, 4–8 and a short
    // 8–10. A text of only uncounted blank lines gives no piece at all.
    const Case cases[] = {
        {"L = 3 over ten lines, blank lines ignored",
         ten,
         3,
         true,
         {{0, 6}, {6, 12}, {12, 18}, {18, 20}}},
        {"L = 3 over ten lines, blank lines counted",
         ten,
         3,
         false,
         {{0, 6}, {6, 12}, {12, 18}, {18, 20}}},
        {"two lines, L = 3", U"a\nb\n", 3, true, {{0, 4}}},
        {"L = 2, a blank line kept but not counted",
         U"a\n \nb\nc\nd\n",
         2,
         true,
         {{0, 6}, {6, 10}}},
        {"L = 2, a blank line counted", U"a\n \nb\nc\nd\n", 2, false, {{0, 4}, {4, 8}, {8, 10}}},
        {"a last line of spaces without a line feed counts", U"a\n   ", 1, true, {{0, 2}, {2, 5}}},
        {"tab and full-width space are white space", U"a\n　\t\nb\n", 1, true, {{0, 2}, {2, 7}}},
        {"blank lines after the last counted line end the last piece",
         U"a\nb\n\n \n",
         1,
         true,
         {{0, 2}, {2, 7}}},
        {"blank lines before the first counted line", U"\n\na\n", 1, true, {{0, 4}}},
        {"only blank lines, ignored: no piece", U"\n \n\t\n", 1, true, {}},
        {"only blank lines, counted", U"\n \n", 1, false, {{0, 1}, {1, 3}}},
        {"empty text", U"", 1, false, {}},
        {"a letter makes a line not blank", U"a\n x\nb\n", 1, true, {{0, 2}, {2, 5}, {5, 7}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::size_t, std::size_t>> got;
        for (const TextPiece& piece : linePieces(c.text, c.perPiece, c.ignoreBlankLines)) {
            got.emplace_back(piece.start, piece.end);
            // Line pieces never carry a title; in this document only chapter pieces do.
            EXPECT_TRUE(piece.title.empty()) << c.name;
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(SplitLines, WhiteSpaceIsTheExpressionsOwn) {
    const Regex space(U"\\s");
    // Every code point of the Basic Multilingual Plane is tried, so isRegexSpace and the engine's
    // \s must agree on each one, tab and full-width space included.
    for (char32_t c = 0; c < 0x10000; ++c) {
        // Lone surrogates are not code points a text can hold, so they are skipped.
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        const std::u32string one(1, c);
        EXPECT_EQ(isRegexSpace(c), space.matchAt(one).has_value())
            << std::hex << static_cast<unsigned>(c);
    }
}

TEST(SplitChars, PiecesOfTheSize) {
    // 25000 in pieces of 10000 leaves a short last piece of 5000.
    const std::vector<TextPiece> pieces = charPieces(25000, 10000);
    const std::vector<TextPiece> expected{
        {0, 10000, U""}, {10000, 20000, U""}, {20000, 25000, U""}};
    EXPECT_EQ(pieces, expected);
    // Zero length gives no piece. A size at or past the length gives one piece ending at the
    // length, and even the largest size_t ends at 10.
    EXPECT_TRUE(charPieces(0, 10).empty());
    EXPECT_EQ(charPieces(5, 100), (std::vector<TextPiece>{{0, 5, U""}}));
    EXPECT_EQ(charPieces(10, std::numeric_limits<std::size_t>::max()),
              (std::vector<TextPiece>{{0, 10, U""}}));
}

TEST(SplitChars, SizeFromCountAndRatio) {
    struct Case {
        const char* count;
        const char* ratio;
        std::optional<std::size_t> expected;
    };
    // The size is count times ratio. 2.3 × 100 is just under 230 in binary floating point, and the
    // expected 229 shows the product is cut down, not rounded. 0.009 × 100 = 0.9 falls below 1 and
    // is refused, as are zero and negative counts. Surrounding spaces, a plus sign and an exponent
    // are accepted. A comma, empty text, inf, nan, a ratio that is not a number and a product that
    // overflows (1e308 × 1000000) are not.
    const Case cases[] = {
        {"100", "100", 10000}, {"2.3", "100", 229},      {" 2.3 ", "100", 229}, {"+3", "10", 30},
        {"1e3", "1", 1000},    {"0.01", "100", 1},       {"0.009", "100", {}},  {"0", "100", {}},
        {"-5", "100", {}},     {"abc", "100", {}},       {"", "100", {}},       {"inf", "100", {}},
        {"nan", "1", {}},      {"1e308", "1000000", {}}, {"2,3", "100", {}},    {"100", "x", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(charPieceSize(c.count, c.ratio), c.expected) << c.count << " × " << c.ratio;
    }
}

TEST(SplitNaming, NewFileNames) {
    struct Case {
        const char* name;
        int rule;
        long long start, width;
        std::string entry;
        std::size_t running, unit;
        std::u32string title;
        std::string expected;
    };
    // 300 code points, enough to push a title-only name past what the rules accept.
    const std::u32string longTitle(300, U'长');
    // Each row gives rule, start S, width W, source path, running count, piece number and title.
    // The number printed is S plus the count minus one: S = 5 and count 1 give "05", and S = −1
    // with width 3 gives "-01", sign before the fill. Rules 0 and 1 print the running count and
    // rules 2 and 3 the piece number. Rule 4 uses the title and falls back to the number when the
    // title is empty, "." or "..", holds a tab or is too long. The extension starts at the last
    // dot, and a name whose only dot comes first has none.
    const Case cases[] = {
        {"0: running count before the name", 0, 1, 3, "/d/小说.txt", 2, 1, U"", "002 小说.txt"},
        {"1: running count after the stem", 1, 1, 3, "/d/小说.txt", 2, 1, U"", "小说 002.txt"},
        {"2: piece number before the name", 2, 1, 2, "/d/小说.txt", 5, 2, U"", "02 小说.txt"},
        {"3: piece number after the stem", 3, 1, 2, "/d/小说.txt", 5, 2, U"", "小说 02.txt"},
        {"4: title and extension", 4, 1, 2, "/d/小说.txt", 1, 1, U"第一章", "第一章.txt"},
        {"5: piece number and title", 5, 1, 2, "/d/小说.txt", 3, 3, U"第三章", "03 第三章.txt"},
        {"6: number alone", 6, 1, 3, "/d/小说.txt", 3, 1, U"", "003.txt"},
        {"S = 5, W = 2: first piece", 6, 5, 2, "/d/a.txt", 1, 1, U"", "05.txt"},
        {"W = 1: tenth piece not cut", 6, 1, 1, "/d/a.txt", 10, 10, U"", "10.txt"},
        {"W = 0: no fill", 6, 1, 0, "/d/a.txt", 7, 7, U"", "7.txt"},
        {"S = 0: first piece is 0", 6, 0, 2, "/d/a.txt", 1, 1, U"", "00.txt"},
        {"S = -1: sign before the fill", 6, -1, 3, "/d/a.txt", 1, 1, U"", "-01.txt"},
        {".bashrc has no extension", 1, 1, 2, "/d/.bashrc", 1, 1, U"", ".bashrc 01"},
        {".bashrc, number alone", 6, 1, 2, "/d/.bashrc", 1, 1, U"", "01"},
        {".bashrc, title", 4, 1, 2, "/d/.bashrc", 1, 1, U"甲", "甲"},
        {"a.b.txt: the last dot", 1, 1, 2, "/d/a.b.txt", 1, 1, U"", "a.b 01.txt"},
        {"a.b.txt, title", 4, 1, 2, "/d/a.b.txt", 1, 1, U"甲", "甲.txt"},
        {"no extension", 3, 1, 2, "/d/README", 4, 1, U"", "README 01"},
        {"name bytes that are not UTF-8 kept", 1, 1, 2, "/d/\xD6\xD0.txt", 1, 1, U"",
         "\xD6\xD0 01.txt"},
        {"4: empty title gives the piece number", 4, 1, 2, "/d/a.txt", 3, 3, U"", "03.txt"},
        {"4: \".\" gives the piece number", 4, 1, 2, "/d/a", 1, 1, U".", "01"},
        {"4: \"..\" gives the piece number", 4, 1, 2, "/d/a", 1, 1, U"..", "01"},
        {"4: a tab gives the piece number", 4, 1, 2, "/d/a.txt", 2, 2, U"第\t章", "02.txt"},
        {"5: a tab gives the piece number", 5, 1, 2, "/d/a.txt", 2, 2, U"第\t章", "02 02.txt"},
        {"5: empty title is a usable name", 5, 1, 2, "/d/a.txt", 1, 1, U"", "01 .txt"},
        {"4: too long a name", 4, 1, 2, "/d/a.txt", 1, 1, longTitle, "01.txt"},
        {"4: spaces kept", 4, 1, 2, "/d/a.txt", 1, 1, U"　第一章", "　第一章.txt"},
    };
    for (const Case& c : cases) {
        // SplitNaming takes rule, start and width in that order.
        const SplitNaming naming{c.rule, c.start, c.width};
        EXPECT_EQ(getNewFileName(naming, c.entry, c.running, c.unit, c.title), c.expected)
            << c.name;
    }
}

// --- Planning over listed files ---

std::vector<std::string> names(const SplitPlan& plan) {
    std::vector<std::string> result;
    for (const SplitPiece& piece : plan.pieces) {
        result.push_back(piece.name);
    }
    return result;
}

// Each row fixes the setting the row before it tripped, so every row shows one check running
// before the checks after it.
TEST(SplitPlanning, StartChecksInOrder) {
    struct Case {
        const char* name;
        SplitSettings settings;
        Notice expected;
    };
    // The path does not exist; if any row read it, the plan's file list would not be empty.
    const std::vector<std::string> missing{"/nonexistent/quillmark/a.txt"};
    const auto info = [](const char* title, const char* text) {
        return Notice{NoticeKind::Information, title, text};
    };
    const auto warn = [](const char* title, const char* text) {
        return Notice{NoticeKind::Warning, title, text};
    };
    // The "empty list" row also leaves the output folder empty, and the "lines named by title" row
    // also has a bad line count; in both, the earlier check is the one that speaks.
    const Case cases[] = {
        {"empty list before anything",
         {.files = {}, .outputToSourceFolder = false},
         info("文件分割", "请加入要分割的文件！")},
        {"no output folder",
         {.files = missing, .outputToSourceFolder = false, .outputFolder = "", .expression = ""},
         info("文件分割", "请指定输入文件夹！")},
        // The window's field: one character is a slip, not a folder.
        {"output folder of one character typed in the window",
         {.files = missing,
          .outputToSourceFolder = false,
          .outputFolder = "d",
          .shortestOutputFolder = 2,
          .expression = ""},
         info("文件分割", "请指定输入文件夹！")},
        // A one-character folder is a folder elsewhere: the next check speaks.
        {"output folder of one character",
         {.files = missing, .outputToSourceFolder = false, .outputFolder = "d", .expression = ""},
         info("按章节分割", "请输入正则表达式！")},
        {"empty expression",
         {.files = missing, .expression = ""},
         info("按章节分割", "请输入正则表达式！")},
        {"lines named by title, before the count",
         {.files = missing, .rule = SplitRule::Lines, .lineCount = "x", .naming = 4},
         warn("按行分割", "按行分割时不能以章节名来命名！")},
        {"characters named by number and title",
         {.files = missing, .rule = SplitRule::Characters, .naming = 5},
         warn("按字符分割", "按字符数分割时不能以章节名来命名！")},
        {"chapter count not a number",
         {.files = missing, .chapterCount = "两"},
         info("文件分割", "“两”不是有效的数字！")},
        {"chapter count below 1",
         {.files = missing, .chapterCount = "0"},
         info("文件分割", "章节数不能小于1：“0”")},
        {"line count below 1",
         {.files = missing, .rule = SplitRule::Lines, .lineCount = "-3", .naming = 0},
         info("文件分割", "行数不能小于1：“-3”")},
        {"character size below 1",
         {.files = missing, .rule = SplitRule::Characters, .charCount = "0.001", .naming = 6},
         info("文件分割", "分割字符数须是数字，且乘以倍率后不小于1：“0.001”×100")},
        {"start not a number",
         {.files = missing, .indexStart = "一"},
         info("文件分割", "“一”不是有效的数字！")},
        {"width not a number",
         {.files = missing, .indexWidth = ""},
         info("文件分割", "“”不是有效的数字！")},
        {"width beyond any name",
         {.files = missing, .indexWidth = "256"},
         info("文件分割", "序号字符数不能大于255：“256”")},
    };
    for (const Case& c : cases) {
        const SplitPlanResult result = planSplit(c.settings);
        EXPECT_EQ(result.status, SplitStatus::Refused) << c.name;
        ASSERT_TRUE(result.notice) << c.name;
        EXPECT_EQ(*result.notice, c.expected) << c.name;
        // The missing path would appear in the plan's file list with a problem if it had been
        // opened, so an empty list shows the refusal came first.
        EXPECT_TRUE(result.plan.files.empty()) << c.name << ": nothing read";
    }
}

TEST(SplitPlanning, ExpressionTheEngineRejects) {
    // An unbalanced parenthesis passes the empty-expression check and fails only when compiled;
    // the notice quotes the expression back.
    const SplitPlanResult result =
        planSplit({.files = {"/nonexistent/quillmark/a.txt"}, .expression = "第(章"});
    EXPECT_EQ(result.status, SplitStatus::Refused);
    ASSERT_TRUE(result.notice);
    EXPECT_EQ(result.notice->title, "按章节分割");
    EXPECT_NE(result.notice->text.find("第(章"), std::string::npos) << result.notice->text;
}

TEST(SplitPlanning, CountersOverTwoSources) {
    TempDir dir;
    // a.txt holds two chapters in four lines and b.txt one chapter in two lines, so chapters give
    // three pieces and lines give six here.
    const std::string a = dir.write("a.txt", "第一章\n甲\n第二章\n乙\n");
    const std::string b = dir.write("b.txt", "第一章\n丙\n");
    struct Case {
        const char* name;
        SplitRule rule;
        int naming;
        std::vector<std::string> expected;
    };
    // Chapter piece numbers run on from one source to the next (a's 1 and 2, then b's 3), while
    // line piece numbers restart at S for each source. The running count of rules 0 and 6 runs on
    // either way.
    const Case cases[] = {
        {"rule 6, chapters: numbers run on",
         SplitRule::Chapters,
         6,
         {"01.txt", "02.txt", "03.txt"}},
        {"rule 2, chapters: numbers run on",
         SplitRule::Chapters,
         2,
         {"01 a.txt", "02 a.txt", "03 b.txt"}},
        {"rule 2, lines: each source from S",
         SplitRule::Lines,
         2,
         {"01 a.txt", "02 a.txt", "03 a.txt", "04 a.txt", "01 b.txt", "02 b.txt"}},
        {"rule 0, lines: the running count",
         SplitRule::Lines,
         0,
         {"01 a.txt", "02 a.txt", "03 a.txt", "04 a.txt", "05 b.txt", "06 b.txt"}},
        {"rule 6, lines: numbers run on",
         SplitRule::Lines,
         6,
         {"01.txt", "02.txt", "03.txt", "04.txt", "05.txt", "06.txt"}},
    };
    for (const Case& c : cases) {
        // One worker and two must give the same names in the same order, so the plan follows the
        // list order whatever the jobs setting.
        for (unsigned jobs : {1u, 2u}) {
            const SplitPlanResult result =
                planSplit({.files = {a, b}, .rule = c.rule, .naming = c.naming}, {.jobs = jobs});
            ASSERT_EQ(result.status, SplitStatus::Done) << c.name;
            EXPECT_EQ(names(result.plan), c.expected) << c.name << ", jobs " << jobs;
        }
    }
}

TEST(SplitPlanning, PiecesPlacesAndUnreadableFiles) {
    TempDir dir;
    // "前言\n" (3) plus "第一章 起\n" (6) plus "甲\n" (2) is 11 code points, so the one piece covers 0–11
    // with the preface in it.
    const std::string a = dir.write("a.txt", "前言\n第一章 起\n甲\n");
    const std::string none = dir.write("none.txt", "没有章节\n");
    // A file with no heading, a path that does not exist and a folder sit between the two sources.
    const std::string missing = dir.file("missing.txt");
    const std::string folder = (dir.path() / "sub").string();
    std::filesystem::create_directory(folder);
    const std::string b = dir.write("sub/b.txt", "第二章 承\n乙\n");
    const SplitPlanResult result = planSplit({.files = {a, none, missing, folder, b}});
    ASSERT_EQ(result.status, SplitStatus::Done);
    const SplitPlan& plan = result.plan;
    ASSERT_EQ(plan.pieces.size(), 2u);
    EXPECT_EQ(plan.pieces[0].file, 0u);
    EXPECT_EQ(plan.pieces[0].start, 0u);
    EXPECT_EQ(plan.pieces[0].end, 11u);
    // With these settings each piece lands beside its source, named by piece number and then
    // title.
    EXPECT_EQ(plan.pieces[0].path, dir.file("01 第一章 起.txt"));
    EXPECT_EQ(plan.pieces[1].file, 4u);
    // b's piece is numbered 2 because the chapter count runs on past the entries that gave no
    // piece.
    EXPECT_EQ(plan.pieces[1].unit, 2u);
    EXPECT_EQ(plan.pieces[1].path, dir.file("sub/02 第二章 承.txt"));
    // There is one entry per listed path, in list order. A file without chapters has no problem,
    // while the missing path and the folder each report theirs by name.
    ASSERT_EQ(plan.files.size(), 5u);
    EXPECT_EQ(plan.files[0].length, 11u);
    EXPECT_TRUE(plan.files[1].problem.empty());
    EXPECT_NE(plan.files[2].problem.find(missing), std::string::npos) << plan.files[2].problem;
    EXPECT_NE(plan.files[3].problem.find(folder), std::string::npos) << plan.files[3].problem;
    EXPECT_TRUE(plan.files[4].problem.empty());
}

TEST(SplitPlanning, OneChosenOutputFolder) {
    TempDir dir;
    const std::string a = dir.write("a.txt", "一\n二\n");
    // The two one-line pieces go into the chosen folder rather than beside the source.
    const SplitPlanResult result = planSplit({.files = {a},
                                              .rule = SplitRule::Lines,
                                              .outputToSourceFolder = false,
                                              .outputFolder = dir.file("out"),
                                              .naming = 1});
    ASSERT_EQ(result.status, SplitStatus::Done);
    ASSERT_EQ(result.plan.pieces.size(), 2u);
    // Rule 1 puts the number after the stem, so the second piece of a.txt is "a 02.txt".
    EXPECT_EQ(result.plan.pieces[1].path, dir.file("out") + "/a 02.txt");
}

}  // namespace
}  // namespace quillmark
