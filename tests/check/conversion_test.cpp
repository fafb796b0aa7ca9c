/*
 * Checks convertTextFileCode with a ConversionTarget. Each case writes files into a TempDir, runs
 * checkTextFileCodes to get rows, converts them, and compares the file bytes, the row status and
 * label, the notices and the file's inode. An unchanged inode shows the file was left alone, while
 * a rewrite gives it a new inode. The expected bytes come from iconv, and targets are found by
 * option through conversionTarget or walked through kConversionTargets.
 */
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "check/encoding_check.h"
#include "output/staged_file.h"
#include "support/temp_dir.h"

namespace quillmark {
namespace {

using testkit::readBytes;
using testkit::TempDir;

// UTF-8 text in another encoding by glibc's iconv itself, so the expected
// bytes do not come from the code under test.
std::string iconvBytes(const std::string& utf8, const char* to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << to;
    // The buffer allows four output bytes per input byte plus slack, which is more than these
    // encodings need. A single iconv call converts everything, and the resize keeps only the bytes
    // written: "ab" into UTF-16LE keeps 4 of 24.
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(cd, &in, &inLeft, &o, &outLeft);
    EXPECT_NE(done, static_cast<std::size_t>(-1)) << to;
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// Puts a CR before every LF, even one that already follows a CR. The inputs here use LF only, so
// "a\nb" becomes "a\r\nb".
std::string withCrLf(const std::string& utf8) {
    std::string out;
    for (const char c : utf8) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// Long enough for the detector to be sure of each encoding.
const std::string kSimplified =
    repeated("第一章 夜雨\n这是一个测试文件，朱镕基在北京说了很多话。\n", 20);
const std::string kTraditional =
    repeated("第一章 夜雨\n這是一個測試文件，我們在臺北說了很多話。\n", 20);

// text stays LF even where bytes use CR LF, because targetBytes adds the CR itself.
struct Source {
    const char* name;
    std::string bytes;
    std::string text;             // what the reading rule gives, as UTF-8 with LF
    std::vector<const char*> in;  // the targets whose bytes it already holds
};

std::vector<Source> sources() {
    // A GBK file with one stray byte: it needs the fallback, so it is
    // always rewritten, even into GBK.
    const std::string gbk = iconvBytes(kSimplified, "GBK");
    // The stray byte goes at the start of the second line. find works on the GBK bytes because LF
    // is the single byte 0x0A there as well.
    const std::size_t firstLine = gbk.find('\n') + 1;
    const std::string stray = gbk.substr(0, firstLine) + "\xFF" + gbk.substr(firstLine);
    // utf16be lists no target because no target writes UTF-16BE. straygbk lists none because its
    // fallback forces a rewrite into every target.
    return {
        {"gbk", iconvBytes(kSimplified, "GBK"), kSimplified, {"gbk", "gb18030"}},
        {"big5", iconvBytes(withCrLf(kTraditional), "BIG5"), kTraditional, {"big5"}},
        {"utf8", kSimplified, kSimplified, {"utf-8"}},
        {"utf8bom", "\xEF\xBB\xBF" + withCrLf(kSimplified), kSimplified, {"utf-8-bom"}},
        {"utf16le",
         "\xFF\xFE" + iconvBytes(withCrLf(kSimplified), "UTF-16LE"),
         kSimplified,
         {"utf-16le"}},
        {"utf16be", "\xFE\xFF" + iconvBytes(withCrLf(kTraditional), "UTF-16BE"), kTraditional, {}},
        {"straygbk", stray, kSimplified, {}},
    };
}

// What the target's bytes of text are: CR LF line ends, the mark first.
std::string targetBytes(const ConversionTarget& target, const std::string& text) {
    // Conversion writes CR LF line ends, so the expected bytes start from the CR LF form. Any
    // option not matched first ends in the iconv branch as BIG5, GBK or GB18030.
    const std::string crlf = withCrLf(text);
    const std::string to(target.option);
    if (to == "utf-8") {
        return crlf;
    }
    if (to == "utf-8-bom") {
        return "\xEF\xBB\xBF" + crlf;
    }
    if (to == "utf-16le") {
        // Encoding names with an explicit byte order write no byte-order mark, so the mark is put
        // in front by hand.
        return "\xFF\xFE" + iconvBytes(crlf, "UTF-16LE");
    }
    return iconvBytes(crlf, to == "big5" ? "BIG5" : to == "gbk" ? "GBK" : "GB18030");
}

bool holds(const std::vector<const char*>& in, std::string_view option) {
    for (const char* name : in) {
        if (option == name) {
            return true;
        }
    }
    return false;
}

// If stat fails, the expectation records the failure and the zeroed inode is returned.
ino_t inodeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_ino;
}

class Conversion : public ::testing::Test {
  protected:
    // A fresh Random with the same seed on every call keeps samples, and so rows, repeatable
    // between calls.
    std::vector<CodeCheckRow> check(const std::vector<std::string>& files) {
        Random random(7);
        return checkTextFileCodes(files, random);
    }
    TempDir dir_;
};

TEST_F(Conversion, EverySourceIntoEveryTarget) {
    for (const ConversionTarget& target : kConversionTargets) {
        for (const Source& source : sources()) {
            SCOPED_TRACE(std::string(source.name) + " -> " + std::string(target.option));
            // Each source and target pair gets its own file name, so no pair sees another pair's
            // result.
            const std::string path = dir_.write(
                std::string(source.name) + "-" + std::string(target.option) + ".txt", source.bytes);
            const ino_t inode = inodeOf(path);
            std::vector<CodeCheckRow> rows = check({path});
            const CodeRepairResult result =
                convertTextFileCode(rows, {}, {.target = &target, .all = true});
            // The outcomes are tried in this order. A target whose bytes the file already holds
            // leaves it alone, simplified text into BIG5 fails and leaves the file untouched, and
            // every other pair is rewritten with one success notice.
            const bool simplifiedIntoBig5 = target.option == "big5" && source.text == kSimplified;
            if (holds(source.in, target.option)) {
                EXPECT_EQ(rows[0].status, CodeStatus::Normal);
                EXPECT_EQ(readBytes(path), source.bytes);
                EXPECT_EQ(inodeOf(path), inode) << "a file already in the target is not rewritten";
                EXPECT_EQ(result.converted(), 0u);
            } else if (simplifiedIntoBig5) {
                EXPECT_EQ(rows[0].status, CodeStatus::ConversionFailed);
                EXPECT_EQ(readBytes(path), source.bytes);
                EXPECT_EQ(inodeOf(path), inode);
                // Named with the first character BIG5 lacks: 这.
                ASSERT_EQ(result.notices.size(), 1u);
                EXPECT_NE(result.notices[0].text.find(path), std::string::npos);
                EXPECT_NE(result.notices[0].text.find("“这”（U+8FD9）"), std::string::npos)
                    << result.notices[0].text;
            } else {
                EXPECT_EQ(rows[0].status, CodeStatus::Converted);
                EXPECT_EQ(rows[0].label, target.label);
                EXPECT_EQ(readBytes(path), targetBytes(target, source.text));
                ASSERT_EQ(result.notices.size(), 1u);
                EXPECT_EQ(result.notices[0].text,
                          "尝试读取1个文件，有1个转换为" + std::string(target.shown) + "成功！");
            }
        }
    }
}

TEST_F(Conversion, WithoutAllOnlyTheFilesThatNeedTheFallbackAreConverted) {
    // sources() ends with the stray GBK source, which needs the fallback.
    const Source stray = sources().back();
    const std::string broken = dir_.write("stray.txt", stray.bytes);
    const std::string fine = dir_.write("gbk.txt", iconvBytes(kSimplified, "GBK"));
    const std::string fineBefore = readBytes(fine);
    std::vector<CodeCheckRow> rows = check({broken, fine});
    const ConversionTarget* utf8 = conversionTarget("utf-8");
    // Without .all only rows whose reading needs the fallback are rewritten. The clean GBK file
    // stays Normal even though UTF-8 is a different encoding.
    const CodeRepairResult result = convertTextFileCode(rows, {}, {.target = utf8});
    EXPECT_EQ(readBytes(broken), withCrLf(kSimplified));
    EXPECT_EQ(readBytes(fine), fineBefore);
    EXPECT_EQ(rows[0].status, CodeStatus::Converted);
    EXPECT_EQ(rows[1].status, CodeStatus::Normal);
    EXPECT_EQ(result.notices[0].text, "尝试读取2个文件，有1个转换为UTF-8成功！");
}

TEST_F(Conversion, LabelsAreComparedAsEncodings) {
    // ASCII is already every ASCII-compatible target's, and no UTF-16 one's;
    // GB2312 is GBK and GB18030; an empty file has no bytes to change.
    const std::string ascii = dir_.write("ascii.txt", "plain text\nonly\n");
    const std::string gb2312 = dir_.write(
        "gb2312.txt", iconvBytes(repeated("第一章 夜雨\n我们在北京说了很多话。\n", 20), "GB2312"));
    const std::string empty = dir_.write("empty.txt", "");
    // For each target, fresh copies of the three files are checked and converted together with
    // .all set.
    for (const char* option : {"gbk", "gb18030", "big5", "utf-8", "utf-16le", "utf-8-bom"}) {
        SCOPED_TRACE(option);
        const std::string asciiCopy = dir_.write(std::string("a-") + option, readBytes(ascii));
        const std::string gbCopy = dir_.write(std::string("g-") + option, readBytes(gb2312));
        const std::string emptyCopy = dir_.write(std::string("e-") + option, "");
        const ino_t asciiInode = inodeOf(asciiCopy);
        const ino_t gbInode = inodeOf(gbCopy);
        std::vector<CodeCheckRow> rows = check({asciiCopy, gbCopy, emptyCopy});
        convertTextFileCode(rows, {}, {.target = conversionTarget(option), .all = true});
        // Only targets that write a mark change the ASCII and empty files. An empty file then
        // becomes just the mark, as the UTF-16LE case shows.
        const bool marked =
            std::string_view(option) == "utf-16le" || std::string_view(option) == "utf-8-bom";
        EXPECT_EQ(inodeOf(asciiCopy) == asciiInode, !marked);
        EXPECT_EQ(rows[0].status, marked ? CodeStatus::Converted : CodeStatus::Normal);
        const bool gbKept =
            std::string_view(option) == "gbk" || std::string_view(option) == "gb18030";
        const bool intoBig5 = std::string_view(option) == "big5";  // 们 is no BIG5 character
        // The GB2312 copy keeps its inode when it is already GBK or GB18030 and also when BIG5
        // conversion fails. For every other target it is rewritten.
        EXPECT_EQ(inodeOf(gbCopy) == gbInode, gbKept || intoBig5);
        EXPECT_EQ(rows[1].status, gbKept     ? CodeStatus::Normal
                                  : intoBig5 ? CodeStatus::ConversionFailed
                                             : CodeStatus::Converted);
        EXPECT_EQ(rows[2].status, marked ? CodeStatus::Converted : CodeStatus::Normal);
        if (std::string_view(option) == "utf-16le") {
            EXPECT_EQ(readBytes(emptyCopy), "\xFF\xFE");
            EXPECT_EQ(readBytes(asciiCopy),
                      "\xFF\xFE" + iconvBytes("plain text\r\nonly\r\n", "UTF-16LE"));
        }
    }
}

TEST_F(Conversion, AGb18030FileIsInGbkOnlyWithoutFourByteForms) {
    // 𠮷 needs GB18030's four-byte form: GBK cannot hold it.
    const std::string text = kSimplified + "𠮷\n";
    const std::string path = dir_.write("four.txt", iconvBytes(text, "GB18030"));
    std::vector<CodeCheckRow> rows = check({path});
    const CodeRepairResult result =
        convertTextFileCode(rows, {}, {.target = conversionTarget("gbk"), .all = true});
    EXPECT_EQ(rows[0].status, CodeStatus::ConversionFailed);
    EXPECT_NE(result.notices[0].text.find("U+20BB7"), std::string::npos) << result.notices[0].text;
}

TEST_F(Conversion, KeepGivesEachLineEndBackAsTheFileHadIt) {
    // Mixes CR LF, LF and a lone CR, holds an empty line, and has no line end at the end of the
    // file.
    const std::string mixed = "第一行\r\n第二行\n第三行\r第四行\r\n\n末行";
    const std::string gbk = iconvBytes(mixed, "GBK") + "\xFF";  // a stray: it needs the fallback
    for (const char* option : {"utf-8", "gb18030", "utf-16le"}) {
        SCOPED_TRACE(option);
        const std::string path = dir_.write(std::string("mixed-") + option, gbk);
        std::vector<CodeCheckRow> rows = check({path});
        const ConversionTarget* target = conversionTarget(option);
        // .all is not set, so only the stray makes these files convert. Keep re-encodes the text
        // with each line end as it stood and drops the stray byte.
        convertTextFileCode(rows, {}, {.target = target, .lineEnds = LineEndStyle::Keep});
        const std::string expected = std::string_view(option) == "utf-8" ? mixed
                                     : std::string_view(option) == "gb18030"
                                         ? iconvBytes(mixed, "GB18030")
                                         : "\xFF\xFE" + iconvBytes(mixed, "UTF-16LE");
        EXPECT_EQ(readBytes(path), expected);
    }
    // Files that decode, read each of the reading rule's ways: GBK proved
    // by its quick check, and well-formed UTF-8.
    const std::string longer = repeated(mixed + "\n", 40);
    const std::string gbkFile = dir_.write("mixed-gbk", iconvBytes(longer, "GBK"));
    const std::string utf8File = dir_.write("mixed-utf8", longer);
    std::vector<CodeCheckRow> decoding = check({gbkFile, utf8File});
    convertTextFileCode(
        decoding, {},
        {.target = conversionTarget("utf-8-bom"), .all = true, .lineEnds = LineEndStyle::Keep});
    EXPECT_EQ(readBytes(gbkFile), "\xEF\xBB\xBF" + longer);
    EXPECT_EQ(readBytes(utf8File), "\xEF\xBB\xBF" + longer);
    // LF throughout, and the repair as it always was with its line ends kept.
    const std::string lf = dir_.write("lf.txt", gbk);
    std::vector<CodeCheckRow> rows = check({lf});
    // Lf turns each CR LF, lone CR and LF into one LF, so "\r\n\n" becomes "\n\n" rather than
    // three line ends.
    convertTextFileCode(rows, {},
                        {.target = conversionTarget("utf-8"), .lineEnds = LineEndStyle::Lf});
    EXPECT_EQ(readBytes(lf), "第一行\n第二行\n第三行\n第四行\n\n末行");
    const std::string repaired = dir_.write("repaired.txt", gbk);
    rows = check({repaired});
    // Without a target the repair writes GBK: the text encoded as GBK, with each line end as it
    // was.
    convertTextFileCode(rows, {}, {.lineEnds = LineEndStyle::Keep});
    EXPECT_EQ(readBytes(repaired), iconvBytes(mixed, "GBK"));
}

TEST_F(Conversion, ADryRunWritesNothingAndMarksWhatItWould) {
    const std::string gbk = dir_.write("gbk.txt", iconvBytes(kSimplified, "GBK"));
    const std::string utf8 = dir_.write("utf8.txt", kSimplified + "한\n");
    const std::string big5 = dir_.write("big5.txt", iconvBytes(kTraditional, "BIG5"));
    std::vector<CodeCheckRow> rows = check({gbk, utf8, big5});
    const std::string before = readBytes(gbk) + readBytes(utf8) + readBytes(big5);
    // With dryRun each row shows what a real run would do. result.changed lists the indexes that
    // would be rewritten, here only the BIG5 file at index 2.
    const CodeRepairResult result = convertTextFileCode(
        rows, {}, {.target = conversionTarget("gbk"), .all = true, .dryRun = true});
    EXPECT_EQ(readBytes(gbk) + readBytes(utf8) + readBytes(big5), before);
    EXPECT_EQ(rows[0].status, CodeStatus::Normal);
    EXPECT_EQ(rows[1].status, CodeStatus::ConversionFailed);  // 한 is no GBK character
    EXPECT_EQ(rows[2].status, CodeStatus::NeedsConversion);
    EXPECT_EQ(result.changed, std::vector<std::size_t>{2});
    EXPECT_NE(result.notices[0].text.find("“한”"), std::string::npos) << result.notices[0].text;
}

TEST_F(Conversion, AFileChangedDuringTheRunIsLeftAsTheOtherProgramLeftIt) {
    const std::string path = dir_.write("gbk.txt", iconvBytes(kSimplified, "GBK"));
    std::vector<CodeCheckRow> rows = check({path});
    // The hook replaces the file while the conversion is under way. The conversion must notice
    // this, fail the row, leave the other program's bytes and leave no temporary behind.
    setBeforeFirstByteHookForTesting(
        [&](const std::string&) { dir_.write("gbk.txt", "changed by someone else\n"); });
    convertTextFileCode(rows, {}, {.target = conversionTarget("utf-8"), .all = true});
    // The hook stays set until it is cleared, so it is reset here to keep it out of later cases.
    setBeforeFirstByteHookForTesting({});
    EXPECT_EQ(readBytes(path), "changed by someone else\n");
    EXPECT_EQ(rows[0].status, CodeStatus::ConversionFailed);
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"gbk.txt"});  // no temporary left
}

}  // namespace
}  // namespace quillmark
