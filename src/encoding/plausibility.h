#pragma once

#include <cstddef>
#include <string_view>

namespace quillmark {

// How unlikely a decoded text is as something a person wrote, in nats: the
// sum of each character's cost. Chinese characters and punctuation cost what
// the frequency model says (frequent ones little, Han characters outside it
// much); other characters cost by their kind (line breaks and lowercase and
// unicase letters little, ASCII and capitals somewhat more, digits, symbols
// and marks out of place more, controls and private-use characters most).
// Only differences between readings of the same bytes mean anything.
class Plausibility {
  public:
    // How the bytes were read. In a Chinese code page every character of
    // other scripts (kana, pinyin letters, Greek, Cyrillic, symbols) takes
    // two bytes and turns up mostly when the bytes are not in that code
    // page, so each costs as much as a symbol.
    enum class Reading { Generic, ChineseCodePage };

    explicit Plausibility(Reading reading = Reading::Generic) : reading_(reading) {}

    void add(std::u32string_view text);
    // Bytes a decoding had to drop: each costs more than any character,
    // except the first in a Chinese code page, which costs as much as a
    // punctuation mark. One stray byte is common in such files (a character
    // cut in two by an edit or at a byte count, an 0x80 or 0xFF), while the
    // other readings of a Chinese file read it as other characters.
    void addDropped(std::size_t bytes);
    double cost() const;

  private:
    Reading reading_;
    double cost_ = 0;
    std::size_t dropped_ = 0;
    char32_t previous_ = U'\n';
};

// The cost of c after previous, read generically.
double characterCost(char32_t c, char32_t previous);

}  // namespace quillmark
