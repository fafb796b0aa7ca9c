/*
 * Checks the phrase-based Chinese converter as a whole and piece by piece. strS2T and strT2S
 * convert whole strings with the shipped tables. Converter takes characters one at a time and
 * commits output once no longer phrase can still match. ConvertMap stores keys together with their
 * proper beginnings as typed nodes. StatesMachine follows one candidate reading and can be cloned
 * when a key may still go on. A small hand-made table lets every node and every committed piece be
 * predicted, and the registry tests cover replacing a named map and registering the shipped
 * tables.
 */
#include <gtest/gtest.h>

#include <memory>

#include "text/utf.h"
#include "zhconv/phrase_converter.h"
#include "zhconv/zhconv.h"

namespace quillmark {
namespace {

struct Example {
    const char* name;
    std::u32string input;
    std::u32string expected;
};

// Lets gtest print only the case name for a parameter, rather than raw UTF-32 text.
void PrintTo(const Example& e, std::ostream* os) {
    *os << e.name;
}

class S2TExamples : public testing::TestWithParam<Example> {};
class T2SExamples : public testing::TestWithParam<Example> {};

TEST_P(S2TExamples, Converts) {
    EXPECT_EQ(strS2T(GetParam().input), GetParam().expected);
}
TEST_P(T2SExamples, Converts) {
    EXPECT_EQ(strT2S(GetParam().input), GetParam().expected);
}

// Greedy longest match from the left would keep 一干 unchanged, as 一干事 and ConversionsDoNotCarryOver
// show, yet in 一干下去 the character 干 becomes 幹, so the choice depends on the text that follows. A
// lone 干 converts because the text ends before any phrase can complete.
INSTANTIATE_TEST_SUITE_P(
    ZhHant, S2TExamples,
    testing::Values(Example{"empty", U"", U""},
                    Example{"ascii_unchanged", U"Hello, world! 123\n", U"Hello, world! 123\n"},
                    Example{"fewest_pieces_beat_longest_first_match", U"一干下去", U"一幹下去"},
                    Example{"tie_goes_to_the_reading_begun_first", U"一干事", U"一干事"},
                    Example{"phrase_cut_off_by_the_end", U"干", U"乾"},
                    Example{"character_alone", U"后", U"後"},
                    Example{"identity_phrase_keeps_characters", U"皇后", U"皇后"},
                    Example{"hang_alone", U"吊", U"弔"},
                    Example{"identity_phrase_hang", U"上吊", U"上吊"},
                    Example{"later_listing_holds", U"龙", U"龍"},
                    Example{"outside_bmp", U"㛟", U"𡞵"}, Example{"hair_alone", U"发", U"發"},
                    Example{"phrase_picks_other_character", U"头发", U"頭髮"},
                    Example{"noodle_alone_stays", U"面", U"面"},
                    Example{"noodles_phrase", U"面条", U"麵條"},
                    Example{"regional_term", U"打印机", U"印表機"},
                    Example{"regional_term_four", U"帮助文件", U"說明檔案"},
                    Example{"not_inverse_of_hans", U"余", U"餘"},
                    Example{"identity_single_entry", U"板", U"板"},
                    Example{"controls_and_emoji_pass", U"后\t\r\n\U0001F600\u0000后",
                            U"後\t\r\n\U0001F600\u0000後"},
                    Example{"lone_surrogate_escape_passes", U"\xDC80后", U"\xDC80後"}));

// On its own 著 becomes 着, but in 著名畫 it stays as it is while 畫 still converts, so one phrase's
// reading wins the tie there.
INSTANTIATE_TEST_SUITE_P(
    ZhHans, T2SExamples,
    testing::Values(
        Example{"empty", U"", U""},
        Example{"no_traditional_character", U"简体中文 abc", U"简体中文 abc"},
        Example{"tie_goes_to_the_reading_begun_first", U"著名畫", U"著名画"},
        Example{"character_alone", U"著", U"着"}, Example{"phrase_converts", U"顯著", U"显著"},
        Example{"identity_phrase", U"土著", U"土著"}, Example{"dry_alone", U"乾", U"干"},
        Example{"identity_phrase_emperor", U"乾隆", U"乾隆"},
        Example{"later_listing_holds", U"畫", U"画"}, Example{"not_inverse_of_hant", U"餘", U"馀"},
        Example{"unlisted_stays", U"弔", U"弔"}, Example{"regional_term", U"印表機", U"打印机"},
        Example{"regional_term_four", U"說明檔案", U"帮助文件"},
        Example{"outside_bmp", U"𡞵", U"㛟"}));

// Both tables keep each value the same length as its key, so a round trip keeps the text's length.
TEST(PhraseConverter, LengthIsKept) {
    const std::u32string text = U"一干下去，头发和面条。打印机的帮助文件在皇后的桌上。";
    EXPECT_EQ(strS2T(text).size(), text.size());
    EXPECT_EQ(strT2S(strS2T(text)).size(), text.size());
}

// Each call starts fresh: a phrase left pending when one call's text ends does not reach into the
// next call, even when the same Converter is reused.
TEST(PhraseConverter, ConversionsDoNotCarryOver) {
    EXPECT_EQ(strS2T(U"皇"), U"皇");  // ends while "皇后" is pending
    EXPECT_EQ(strS2T(U"后"), U"後");
    EXPECT_EQ(strS2T(U"皇后"), U"皇后");
    EXPECT_EQ(strS2T(U"一干"), U"一干");
    EXPECT_EQ(strS2T(U"下去"), U"下去");
    EXPECT_EQ(strS2T(U"一干下去"), U"一幹下去");

    Converter converter("zh-hant");
    EXPECT_EQ(converter.convert(U"皇"), U"皇");
    EXPECT_EQ(converter.convert(U"后"), U"後");
}

TEST(PhraseConverter, UnregisteredNameIsRefused) {
    // Constructing by name looks up the registry; an unregistered name throws Error instead of
    // yielding an empty converter.
    EXPECT_THROW(Converter("zh-tw"), Error);
}

// A small table whose every key and beginning is known.
std::shared_ptr<const ConvertMap> smallMap() {
    // Key b is listed twice, so β must win. The empty value for cd stands for the key itself. Keys
    // plus beginnings give six entries.
    return std::make_shared<const ConvertMap>(
        "small",
        ConvertTable{{U"ab", U"XY"}, {U"abc", U"123"}, {U"b", U"B"}, {U"cd", U""}, {U"b", U"β"}});
}

TEST(ConvertMap, LooksUpNodes) {
    const auto map = smallMap();
    struct Row {
        const char* name;
        std::u32string word;
        NodeCondition condition;
        std::u32string to;
        bool original;
    };
    // MATCHED_SWITCH marks a key that begins a longer key, CONNECTOR a beginning only, whose
    // to_word is the text itself, and TAIL a key with nothing longer. A word outside the map also
    // comes back as TAIL, flagged as original.
    const Row rows[] = {
        {"key_beginning_longer_key", U"ab", NodeCondition::MATCHED_SWITCH, U"XY", false},
        {"beginning_only", U"a", NodeCondition::CONNECTOR, U"a", false},
        {"key_without_child", U"abc", NodeCondition::TAIL, U"123", false},
        {"later_listing_holds", U"b", NodeCondition::TAIL, U"β", false},
        {"empty_value_stands_for_key", U"cd", NodeCondition::TAIL, U"cd", false},
        {"outside_the_map", U"zz", NodeCondition::TAIL, U"zz", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Node node = map->lookup(row.word);
        EXPECT_EQ(node.condition(), row.condition);
        EXPECT_EQ(node.to_word, row.to);
        EXPECT_EQ(node.is_original, row.original);
        EXPECT_EQ(map->contains(row.word), !row.original);
    }
    EXPECT_EQ(map->size(), 6u);  // a, ab, abc, b, c, cd
    // The longest key, abc, sets the limit of 3.
    EXPECT_EQ(map->max_key_length(), 3u);
}

TEST(ConvertMap, NodeHelpers) {
    const auto map = smallMap();
    // Only an unmapped word longer than one character counts as an original long word: zz does,
    // while z and the mapped ab do not.
    EXPECT_TRUE(map->lookup(U"zz").is_original_long_word());
    EXPECT_FALSE(map->lookup(U"z").is_original_long_word());
    EXPECT_FALSE(map->lookup(U"ab").is_original_long_word());
    EXPECT_FALSE(map->lookup(U"abc").is_follow(U"ab"));
    EXPECT_TRUE(map->lookup(U"abc").is_follow(U"a"));
    EXPECT_EQ(map->lookup(U"ab").text(), "<Node, 'ab', 'XY', True, True>");
}

TEST(ConvertMap, RebuildReplacesContent) {
    ConvertMap map("m", ConvertTable{{U"ab", U"XY"}});
    // Rebuilding drops every old entry, beginnings included, so "a" from the old key "ab" is gone.
    map.set_convert_map(ConvertTable{{U"c", U"C"}});
    EXPECT_FALSE(map.contains(U"a"));
    EXPECT_EQ(map.lookup(U"c").to_word, U"C");
    EXPECT_EQ(map.size(), 1u);
}

TEST(StatesMachine, FedAfterFailingRaises) {
    const auto map = smallMap();
    StatesMachine machine;
    const auto clone = machine.feed(U'a', *map);  // "a" begins "ab"
    ASSERT_TRUE(clone.has_value());
    // Feeding a character that begins a longer key finishes this machine with the one character it
    // consumed, and returns a clone that waits for the rest of the key.
    EXPECT_EQ(machine.state, MachineState::END);
    EXPECT_EQ(machine.len, 1u);
    StatesMachine waiting = *clone;
    EXPECT_EQ(waiting.state, MachineState::WAIT_TAIL);
    EXPECT_EQ(waiting.len, 0u);
    waiting.feed(U'z', *map);  // "az" is no phrase
    EXPECT_EQ(waiting.state, MachineState::FAIL);
    // Feeding a failed machine throws, and the message names the node it was built on.
    try {
        waiting.feed(U'b', *map);
        FAIL() << "no exception";
    } catch (const StatesMachineException& e) {
        EXPECT_STREQ(e.what(),
                     "Translate States Machine have error with input data "
                     "<Node, 'ab', 'XY', True, True>");
    }
}

TEST(Converter, ValuesOfOtherLengths) {
    Converter converter(smallMap());
    // The empty value of cd keeps "cd" as written, so either reading would end in "d".
    EXPECT_EQ(converter.convert(U"abcd"), U"123d");  // abc + d beats ab + cd
    EXPECT_EQ(converter.convert(U"abd"), U"XYd");
    // cd stays as written and then ab becomes XY; a lone "a" is only a beginning, so it is left as
    // it is.
    EXPECT_EQ(converter.convert(U"cdab"), U"cdXY");
    EXPECT_EQ(converter.convert(U"a"), U"a");
}

TEST(Converter, FeedReturnsCommittedText) {
    Converter converter(smallMap());
    // feed returns all text committed so far, not just the newly committed part.
    EXPECT_EQ(converter.feed(U'x'), U"x");
    EXPECT_EQ(converter.feed(U'a'), U"x");  // "a" may begin a phrase
    EXPECT_EQ(converter.feed(U'b'), U"x");  // "ab" may go on to "abc"
    // "abx" is no key, so "ab" commits as XY, and x, which begins no key, commits at once.
    EXPECT_EQ(converter.feed(U'x'), U"xXYx");
    converter.end();
    EXPECT_EQ(converter.get_result(), U"xXYx");
}

TEST(Registry, RegisteringReplacesTheMap) {
    // Registering under an existing name replaces that name's map, and each new Converter picks up
    // the current one.
    registery("test-registry", ConvertTable{{U"a", U"1"}});
    EXPECT_EQ(Converter("test-registry").convert(U"ab"), U"1b");
    registery("test-registry", ConvertTable{{U"b", U"2"}});
    EXPECT_EQ(Converter("test-registry").convert(U"ab"), U"a2");
}

TEST(Registry, ShippedTablesAreRegisteredOnce) {
    registerShippedTables();
    const auto hant = MAPS().find("zh-hant");
    ASSERT_NE(hant, nullptr);
    // Registering again keeps the same map pointer, so the shipped tables are built only once.
    registerShippedTables();
    EXPECT_EQ(MAPS().find("zh-hant"), hant);
    EXPECT_NE(MAPS().find("zh-hans"), nullptr);
}

}  // namespace
}  // namespace quillmark
