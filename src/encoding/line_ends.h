#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillmark {

// How an operation writes the line ends of a text: CR LF (as the window
// always does), LF, or each as its file had it.
enum class LineEndStyle { CrLf, Lf, Keep };

// The kind a line end had in its file.
enum class LineEndKind : unsigned char { CrLf, Lf, Cr };

// The kinds of a file's line ends, in order, as runs: a file with one kind
// throughout costs one entry however long it is.
class LineEndRecord {
  public:
    void add(LineEndKind kind, std::size_t count = 1);
    // Line ends recorded so far.
    std::size_t size() const { return total_; }
    // The kind of line end n (from 0), which must be below size().
    LineEndKind at(std::size_t n) const;
    // The kind most line ends have (the first in CR LF, LF, CR order on a
    // tie); CR LF when there are none.
    LineEndKind mostCommon() const;
    // Set once the whole file was read: no more line ends will come.
    void finish() { finished_ = true; }
    bool finished() const { return finished_; }

  private:
    struct Run {
        std::size_t end;  // line ends up to this one, over all runs
        LineEndKind kind;
    };
    std::vector<Run> runs_;
    std::array<std::size_t, 3> counts_{};
    std::size_t total_ = 0;
    bool finished_ = false;
};

// Turns each CR LF pair into one LF and each CR that LF does not follow into
// LF, in place, over a text given whole or piece by piece (a pair may be cut
// between two pieces): code points, or UTF-8 bytes.
// With a record, each line end's kind is added to it as it is read (a CR
// that ends a piece once the next piece, or finish, tells).
class LineEndNormalizer {
  public:
    LineEndNormalizer() = default;
    explicit LineEndNormalizer(LineEndRecord* record) : record_(record) {}
    void apply(std::u32string& piece);
    void apply(std::string& piece);
    // Whether the next piece may change even without a CR of its own: the
    // last one ended in CR.
    bool waitsForLf() const { return afterCr_; }
    // The text has ended: a CR it ended in was a line end of its own, and the
    // record is finished.
    void finish();

  private:
    template <bool recording, typename String>
    void normalize(String& piece);

    bool afterCr_ = false;
    LineEndRecord* record_ = nullptr;
};

// The same for a whole text; record, when given, gets its kinds and is
// finished.
void normalizeLineEnds(std::u32string& text, LineEndRecord* record = nullptr);

// Text with LF line ends turned into the line ends to write, piece by piece
// (code points or UTF-8): CrLf writes CR LF, Lf leaves them, Keep gives line
// end n the kind of the source's line end n, and those beyond the source's
// its most common kind. Keep with a record still being read holds back a
// line end whose kind is not known yet (and what follows it) until the next
// piece or finish.
template <typename String>
class LineEndWriter {
  public:
    using View = std::basic_string_view<typename String::value_type>;
    // first: the source's line end that the text's first one stands for.
    LineEndWriter(LineEndStyle style, const LineEndRecord* source, std::size_t first = 0)
        : style_(style), source_(source), next_(first) {}

    void write(View piece, String& out);
    void finish(String& out);

  private:
    void put(View piece, String& out);

    LineEndStyle style_;
    const LineEndRecord* source_;
    std::size_t next_ = 0;  // the source's line end the next one stands for
    String held_;
    bool final_ = false;
};

// A whole text's LF line ends made the style's, in place.
void writeLineEnds(std::u32string& text, LineEndStyle style, const LineEndRecord* source);
void writeLineEnds(std::string& utf8, LineEndStyle style, const LineEndRecord* source);

// The line list: the text cut after each LF (and nowhere else). Every line
// but the last ends with LF; joining the lines gives the text back; an empty
// text has no lines.
std::vector<std::u32string> splitLinesKeepingEnds(std::u32string_view text);

}  // namespace quillmark
