#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

// Turns each CR LF pair into one LF and each CR that LF does not follow into
// LF, in place, over a text given whole or piece by piece (a pair may be cut
// between two pieces): code points, or UTF-8 bytes.
class LineEndNormalizer {
  public:
    void apply(std::u32string& piece);
    void apply(std::string& piece);
    // Whether the next piece may change even without a CR of its own: the
    // last one ended in CR.
    bool waitsForLf() const { return afterCr_; }

  private:
    template <typename String>
    void normalize(String& piece);

    bool afterCr_ = false;
};

// The same for a whole text.
void normalizeLineEnds(std::u32string& text);

// Bytes as a file written with CR LF holds them: each CR LF, lone CR and
// lone LF appended as CR LF, over bytes given piece by piece (a pair may be
// cut between two pieces). Only for encodings in which the bytes of CR and
// LF stand for nothing else.
class CrLfCopier {
  public:
    void append(std::string_view piece, std::string& out);

  private:
    bool afterCr_ = false;
};

// The line list: the text cut after each LF (and nowhere else). Every line
// but the last ends with LF; joining the lines gives the text back; an empty
// text has no lines.
std::vector<std::u32string> splitLinesKeepingEnds(std::u32string_view text);

}  // namespace quillmark
