#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quillmark {

// Full Unicode case mappings of the root locale (a character may become
// several: ß becomes SS). Code points that are not characters (lone
// surrogates, such as the escaped bytes of text/utf.h) are kept.
std::u32string upperCase(std::u32string_view text);
std::u32string lowerCase(std::u32string_view text);

// Every cased letter that starts the text or follows an uncased character
// becomes title case (upper case for ordinary letters), every other cased
// letter lower case; uncased characters are kept. Case-ignorable characters
// such as the apostrophe count as uncased (it's becomes It'S), but a
// combining mark belongs to the letter before it (NFD "café" stays one word).
std::u32string titleCase(std::u32string_view text);

enum class CaseKind { Upper, Lower, Title };

// One of the three mappings over a text that arrives in pieces: the output is
// that of the whole text, however it is cut. Only a capital sigma that may
// end a word waits, with the case-ignorable characters after it, for the
// character that decides; a very long wait goes to a temporary file, so the
// memory stays bounded whatever the input.
class CaseStream {
  public:
    using Sink = std::function<void(std::u32string_view)>;
    CaseStream(CaseKind kind, Sink sink);
    ~CaseStream();
    CaseStream(const CaseStream&) = delete;
    CaseStream& operator=(const CaseStream&) = delete;

    void feed(std::u32string_view piece);
    // The text has ended; hands over what still waited.
    void finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quillmark
