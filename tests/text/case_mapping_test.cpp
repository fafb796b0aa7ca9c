#include <gtest/gtest.h>

#include "text/case_mapping.h"
#include "text/utf.h"

namespace quillmark {
namespace {

struct Row {
    const char* name;
    std::u32string text;
    std::u32string upper;
    std::u32string lower;
    std::u32string title;
};

const Row kRows[] = {
    {"empty", U"", U"", U"", U""},
    {"ascii_words", U"hello WORLD", U"HELLO WORLD", U"hello world", U"Hello World"},
    {"apostrophe_is_uncased", U"it's", U"IT'S", U"it's", U"It'S"},
    {"modifier_apostrophe_too", U"it\u02BCs", U"IT\u02BCS", U"it\u02BCs", U"It\u02BCS"},
    {"digits_and_chinese_separate_words", U"abc中def2ghi_jkl", U"ABC中DEF2GHI_JKL",
     U"abc中def2ghi_jkl", U"Abc中Def2Ghi_Jkl"},
    {"sharp_s_full_mapping", U"straße", U"STRASSE", U"straße", U"Straße"},
    {"sharp_s_starting_a_word", U"ßa", U"SSA", U"ßa", U"Ssa"},
    {"greek_final_sigma", U"ΟΔΟΣ ΟΔΟΣ.", U"ΟΔΟΣ ΟΔΟΣ.", U"οδος οδος.", U"Οδος Οδος."},
    {"greek_sigma_inside_word", U"ΣΑΣΑ", U"ΣΑΣΑ", U"σασα", U"Σασα"},
    {"cyrillic", U"привет МИР", U"ПРИВЕТ МИР", U"привет мир", U"Привет Мир"},
    {"armenian_ligature", U"\u0587", U"\u0535\u0552", U"\u0587", U"\u0535\u0582"},
    {"dz_digraph_title_form", U"\u01C6emal", U"\u01C4EMAL", U"\u01C6emal", U"\u01C5emal"},
    {"root_locale_dotless_and_dotted_i", U"ıi\u0130", U"IIİ", U"ıii\u0307",
     U"Iii\u0307"},
    {"deseret_outside_bmp", U"\U00010428\U00010429 \U00010400\U00010401",
     U"\U00010400\U00010401 \U00010400\U00010401",
     U"\U00010428\U00010429 \U00010428\U00010429",
     U"\U00010400\U00010429 \U00010400\U00010429"},
    {"combining_marks_stay_with_their_letter", U"cafe\u0301s nai\u0308ve",
     U"CAFE\u0301S NAI\u0308VE", U"cafe\u0301s nai\u0308ve", U"Cafe\u0301s Nai\u0308ve"},
    {"fullwidth_letters_are_cased", U"ａｂｃ ｄ", U"ＡＢＣ Ｄ", U"ａｂｃ ｄ", U"Ａｂｃ Ｄ"},
    {"escaped_bytes_kept", U"a\xDC80" U"b\xDCFF", U"A\xDC80" U"B\xDCFF", U"a\xDC80" U"b\xDCFF",
     U"A\xDC80" U"B\xDCFF"},
};

TEST(CaseMapping, UpperCase) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(upperCase(row.text), row.upper);
    }
}

TEST(CaseMapping, LowerCase) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(lowerCase(row.text), row.lower);
    }
}

TEST(CaseMapping, TitleCase) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(titleCase(row.text), row.title);
    }
}

// A surrogate pair spelled as two code points must not merge into one
// character on its way through ICU's UTF-16.
TEST(CaseMapping, SurrogateCodePointsStaySeparate) {
    const std::u32string text = {0xD801, 0xDC28, U'a'};
    EXPECT_EQ(upperCase(text), (std::u32string{0xD801, 0xDC28, U'A'}));
    EXPECT_EQ(lowerCase(text), text);
    EXPECT_EQ(titleCase(text), (std::u32string{0xD801, 0xDC28, U'A'}));
}

}  // namespace
}  // namespace quillmark
