// The engine against the literal machine-list engine (reference_phrase_converter),
// on seeded random texts made of table keys and their beginnings.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>

#include "text/utf.h"
#include "zhconv/conversion_tables.h"
#include "zhconv/phrase_converter.h"
#include "zhconv/reference_phrase_converter.h"
#include "zhconv/zhconv.h"

namespace quillmark {
namespace {

// Keys, every proper beginning of a key, and a few characters no table has.
std::vector<std::u32string> textPieces(const ConvertTable& table) {
    std::set<std::u32string> pieces;
    for (const auto& pair : table) {
        for (std::size_t n = 1; n <= pair.first.size(); ++n) {
            pieces.insert(pair.first.substr(0, n));
        }
    }
    for (const char32_t other : std::u32string_view(U"x \n。\U0001F600")) {
        pieces.insert(std::u32string(1, other));
    }
    return {pieces.begin(), pieces.end()};
}

std::u32string randomText(const std::vector<std::u32string>& pieces, std::size_t maxPieces,
                          std::mt19937_64& random) {
    std::uniform_int_distribution<std::size_t> count(0, maxPieces);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::u32string text;
    for (std::size_t n = count(random); n > 0; --n) {
        text += pieces[pick(random)];
    }
    return text;
}

// Phrases that overlap: each next key begins with the last characters of the
// text so far, so readings multiply (the engine's worst case).
class ChainedTexts {
  public:
    explicit ChainedTexts(const ConvertTable& table) {
        for (const auto& pair : table) {
            if (pair.first.size() > 1) {
                byFirst_[pair.first.front()].push_back(pair.first);
                keys_.push_back(pair.first);
            }
        }
    }
    std::u32string make(std::size_t length, std::mt19937_64& random) const {
        std::u32string text;
        while (text.size() < length) {
            text += anyKey(random);
            for (int stuck = 0; text.size() < length && stuck < 50; ++stuck) {
                if (extend(text, random)) {
                    stuck = 0;
                }
            }
        }
        return text;
    }

  private:
    const std::u32string& anyKey(std::mt19937_64& random) const {
        return keys_[std::uniform_int_distribution<std::size_t>(0, keys_.size() - 1)(random)];
    }

    // Appends a key that begins with the text's last one or two characters.
    bool extend(std::u32string& text, std::mt19937_64& random) const {
        const std::size_t overlap = std::uniform_int_distribution<std::size_t>(
            1, std::min<std::size_t>(2, text.size()))(random);
        const auto it = byFirst_.find(text[text.size() - overlap]);
        if (it == byFirst_.end()) {
            return false;
        }
        const auto& next = it->second[std::uniform_int_distribution<std::size_t>(
            0, it->second.size() - 1)(random)];
        if (next.size() <= overlap ||
            text.compare(text.size() - overlap, overlap, next, 0, overlap) != 0) {
            return false;
        }
        text += next.substr(overlap);
        return true;
    }

    std::map<char32_t, std::vector<std::u32string>> byFirst_;
    std::vector<std::u32string> keys_;
};

// The engine three ways: whole text, a character at a time, and in random pieces.
void expectSameAsReference(const std::shared_ptr<const ConvertMap>& map, reference::Converter& slow,
                           const std::u32string& text, std::mt19937_64& random) {
    const std::u32string expected = slow.convert(text);
    Converter whole(map);
    EXPECT_EQ(whole.convert(text), expected) << u32ToUtf8(text);

    Converter byCharacter(map);
    for (const char32_t c : text) {
        byCharacter.feed(c);
    }
    byCharacter.end();
    EXPECT_EQ(byCharacter.get_result(), expected) << u32ToUtf8(text);

    Converter inPieces(map);
    std::uniform_int_distribution<std::size_t> cut(0, 5);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = std::min(cut(random), text.size() - at);
        inPieces.feedText(std::u32string_view(text).substr(at, n));
        at += n;
    }
    inPieces.end();
    EXPECT_EQ(inPieces.get_result(), expected) << u32ToUtf8(text);
}

struct Sizes {
    std::size_t texts = 0;
    std::size_t maxPieces = 0;    // random texts: up to this many keys or beginnings
    std::size_t chainLength = 0;  // every other text a chain this long; 0: none
};

void runDifferential(const ConvertTable& table, Sizes sizes, std::uint64_t seed) {
    const auto map = std::make_shared<const ConvertMap>("test", table);
    const reference::Map slowMap(table);
    ASSERT_EQ(map->size(), slowMap.size());
    const auto pieces = textPieces(table);
    const ChainedTexts chained(table);
    std::mt19937_64 random(seed);
    std::size_t widest = 0;
    for (std::size_t i = 0; i < sizes.texts && !testing::Test::HasFailure(); ++i) {
        reference::Converter slow(slowMap);
        const bool chain = sizes.chainLength > 0 && i % 2 == 1;
        const std::u32string text = chain ? chained.make(sizes.chainLength, random)
                                          : randomText(pieces, sizes.maxPieces, random);
        expectSameAsReference(map, slow, text, random);
        widest = std::max(widest, slow.widest());
    }
    testing::Test::RecordProperty("widest_reference_machine_list", static_cast<int>(widest));
}

// Chains of 20 characters make up to thousands of readings in the literal engine.
TEST(Differential, ZhHantTable) {
    runDifferential(zh2Hant(), {5000, 16, 20}, 20261214);
}

TEST(Differential, ZhHansTable) {
    runDifferential(zh2Hans(), {5000, 16, 20}, 20261215);
}

// A small alphabet with dense, overlapping keys of up to four characters,
// values of other lengths (also empty: the key stands for itself) and keys
// listed twice: ties between readings of equally few pieces everywhere.
ConvertTable denseTable(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::bernoulli_distribution take(0.45);
    std::uniform_int_distribution<int> valueLength(0, 3);
    std::uniform_int_distribution<int> letter(0, 25);
    ConvertTable table;
    std::vector<std::u32string> words = {U""};
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::u32string> longer;
        for (const auto& word : words) {
            for (const char32_t c : std::u32string(U"abc")) {
                longer.push_back(word + c);
            }
        }
        words = longer;
        for (const auto& word : words) {
            for (int listing = 0; listing < 2; ++listing) {
                if (take(random)) {
                    std::u32string value;
                    for (int n = valueLength(random); n > 0; --n) {
                        value += static_cast<char32_t>(U'A' + letter(random));
                    }
                    table.emplace_back(word, value);
                }
            }
        }
    }
    return table;
}

TEST(Differential, DenseOverlappingTables) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        runDifferential(denseTable(seed), {500, 4, 0}, seed);
    }
}

// Far beyond what the literal engine could follow: the real one stays linear
// (a hang here is the failure), and any split of the text reads the same.
TEST(Differential, LongChainOfOverlappingPhrases) {
    registerShippedTables();
    std::mt19937_64 random(7);
    const std::u32string text = ChainedTexts(zh2Hant()).make(100000, random);
    ASSERT_GE(text.size(), 100000u);
    const std::u32string whole = strS2T(text);
    EXPECT_EQ(whole.size(), text.size());
    Converter inPieces("zh-hant");
    for (std::size_t at = 0; at < text.size(); at += 777) {
        inPieces.feedText(std::u32string_view(text).substr(at, 777));
    }
    inPieces.end();
    EXPECT_EQ(inPieces.get_result(), whole);
}

}  // namespace
}  // namespace quillmark
