/*
 * Converts line ends both ways over a text that may come in pieces. LineEndNormalizer turns CR LF
 * and lone CR into LF. It keeps afterCr_ between pieces so a pair cut in two is still read as one,
 * and it can record each end's kind into a LineEndRecord, which stores them as runs of cumulative
 * counts. LineEndWriter turns LF back into CR LF, or into each source end's recorded kind, and
 * holds back text whose end kind the record does not know yet. CrLfCopier appends UTF-8 pieces
 * with every end as CR LF. Callers must call finish after the last piece so a trailing CR is
 * counted and held text is written out.
 */
#include "encoding/line_ends.h"

#include <algorithm>

namespace quillmark {

// A zero count returns before anything changes, so no run is ever pushed empty, and each run's end
// is a cumulative count that at() can binary-search.
void LineEndRecord::add(LineEndKind kind, std::size_t count) {
    if (count == 0) {
        return;
    }
    total_ += count;
    counts_[static_cast<std::size_t>(kind)] += count;
    // A repeated kind extends the last run: add(Lf, 3) then add(Lf, 2) leaves one run ending at 5.
    if (!runs_.empty() && runs_.back().kind == kind) {
        runs_.back().end = total_;
    } else {
        runs_.push_back({total_, kind});
    }
}

LineEndKind LineEndRecord::at(std::size_t n) const {
    // upper_bound finds the first run whose cumulative end exceeds n: with runs {3, CrLf} and {5,
    // Lf}, n = 3 lands in the Lf run. An n at or past size() falls through to mostCommon.
    const auto run =
        std::upper_bound(runs_.begin(), runs_.end(), n,
                         [](std::size_t value, const Run& r) { return value < r.end; });
    return run == runs_.end() ? mostCommon() : run->kind;
}

LineEndKind LineEndRecord::mostCommon() const {
    std::size_t best = 0;
    // Starting from index 0 and moving only on a strict increase gives ties to the lower kind
    // (CrLf, then Lf, then Cr), and all-zero counts give CrLf.
    for (std::size_t kind = 1; kind < counts_.size(); ++kind) {
        if (counts_[kind] > counts_[best]) {
            best = kind;
        }
    }
    return static_cast<LineEndKind>(best);
}

void LineEndNormalizer::apply(std::u32string& piece) {
    // The null test picks a template instance once per piece, so the loop inside tests nothing per
    // character.
    record_ == nullptr ? normalize<false>(piece) : normalize<true>(piece);
}

void LineEndNormalizer::apply(std::string& piece) {
    record_ == nullptr ? normalize<false>(piece) : normalize<true>(piece);
}

void LineEndNormalizer::finish() {
    if (record_ != nullptr) {
        // A CR still pending when the text ends had no LF after it, so it counts as a lone CR.
        // afterCr_ is reset either way, so the normalizer can start a new text.
        if (afterCr_) {
            record_->add(LineEndKind::Cr);
        }
        record_->finish();
    }
    afterCr_ = false;
}

// Recording is a separate instance: the common path counts nothing.
template <bool recording, typename String>
void LineEndNormalizer::normalize(String& piece) {
    // An empty piece (all of it dropped by lenient decoding) must not forget
    // a CR that waits for its LF.
    if (piece.empty()) {
        return;
    }
    auto read = piece.begin();
    const auto end = piece.end();
    // The CR that ended the previous piece was already written as LF, so an LF opening this piece
    // is its pair and is skipped: "a\r" then "\nb" gives "a\n" then "b".
    if (afterCr_ && read != end && *read == '\n') {
        ++read;
    }
    if constexpr (recording) {
        if (afterCr_) {
            // The pending CR's kind is known only now: it is CR LF if an LF was skipped, and a
            // lone CR otherwise.
            record_->add(read == piece.begin() ? LineEndKind::Cr : LineEndKind::CrLf);
        }
    }
    afterCr_ = false;
    auto write = piece.begin();
    // Whole stretches between CRs move at once: most lines hold no CR but
    // their end.
    for (;;) {
        const auto cr = std::find(read, end, '\r');
        if constexpr (recording) {
            record_->add(LineEndKind::Lf, static_cast<std::size_t>(std::count(read, cr, '\n')));
        }
        // A lone CR is overwritten by LF in place, so read and write stay equal and stretches need
        // no copy until the first CR LF pair. From then on, each later stretch shifts left by one
        // character per pair dropped so far.
        write = read == write ? cr : std::copy(read, cr, write);
        if (cr == end) {
            break;
        }
        *write++ = '\n';
        read = cr + 1;
        // A CR that ends the piece cannot be classified yet, so afterCr_ defers it to the next
        // piece or to finish.
        if (read == end) {
            afterCr_ = true;
        } else if (*read == '\n') {
            ++read;
            if constexpr (recording) {
                record_->add(LineEndKind::CrLf);
            }
        } else if constexpr (recording) {
            record_->add(LineEndKind::Cr);
        }
    }
    // The tail left by the dropped LFs is cut off: "a\r\nb" becomes "a\nb", one character shorter.
    piece.erase(write, end);
}

bool CrLfCopier::keepsAsIs(std::string_view piece) const {
    if (piece.empty()) {
        return true;
    }
    // A pending CR, an LF at the start (it could be the pending CR's pair or lacks a CR) or a CR
    // at the end (its pair is unknown) all rule out appending the piece unchanged.
    if (afterCr_ || piece.front() == '\n' || piece.back() == '\r') {
        return false;
    }
    // Each CR followed by LF and each LF after a CR: branch-free, so the
    // compiler checks many bytes a step.
    const auto* const bytes = reinterpret_cast<const unsigned char*>(piece.data());
    unsigned char odd = 0;
    for (std::size_t i = 0; i + 1 < piece.size(); ++i) {
        // A pair where exactly one of "this is CR" and "next is LF" holds marks a lone CR or a
        // bare LF: "a\n" gives 1, while "\r\n" gives 0.
        odd |= static_cast<unsigned char>((bytes[i] == '\r') ^ (bytes[i + 1] == '\n'));
    }
    return odd == 0;
}

void CrLfCopier::append(std::string_view piece, std::string& out) {
    // Every CR, LF and CR LF in the piece goes out as one CR LF. afterCr_ carries a CR that ends
    // the piece, so an LF opening the next piece is not doubled.
    if (afterCr_ && !piece.empty() && piece.front() == '\n') {
        piece.remove_prefix(1);  // its CR went out as CR LF already
    }
    if (!piece.empty()) {
        // An empty piece leaves afterCr_ as it was, so the pending CR can still pair with an LF in
        // a later piece.
        afterCr_ = false;
    }
    // The reservation allows an added CR for about every 32 bytes plus one CR LF; append grows out
    // further if more are needed.
    out.reserve(out.size() + piece.size() + piece.size() / 32 + 2);
    const char* const end = piece.data() + piece.size();
    for (const char* at = piece.data(); at != end;) {
        const char* const stop =
            std::find_if(at, end, [](char c) { return c == '\r' || c == '\n'; });
        out.append(at, stop);
        if (stop == end) {
            break;
        }
        out.append("\r\n");
        at = stop + 1;
        if (*stop == '\r') {
            if (at == end) {
                afterCr_ = true;
            } else if (*at == '\n') {
                ++at;
            }
        }
    }
}

// The whole text is a single piece, so finish right after apply settles a final CR and finishes
// the record.
void normalizeLineEnds(std::u32string& text, LineEndRecord* record) {
    LineEndNormalizer normalizer(record);
    normalizer.apply(text);
    normalizer.finish();
}

namespace {

template <typename String>
void appendLineEnd(LineEndKind kind, String& out) {
    switch (kind) {
        case LineEndKind::CrLf:
            out += '\r';
            out += '\n';
            break;
        case LineEndKind::Lf:
            out += '\n';
            break;
        case LineEndKind::Cr:
            out += '\r';
            break;
    }
}

}  // namespace

template <typename String>
void LineEndWriter<String>::write(View piece, String& out) {
    // Text held back by an earlier call goes first: joined with the new piece, it lets put resume
    // at the held line end, whose kind the record may know by now.
    if (!held_.empty()) {
        String joined = std::move(held_);
        held_.clear();
        joined.append(piece);
        put(joined, out);
        return;
    }
    put(piece, out);
}

template <typename String>
void LineEndWriter<String>::put(View piece, String& out) {
    // The text already has LF ends, so it passes through unchanged.
    if (style_ == LineEndStyle::Lf) {
        out.append(piece);
        return;
    }
    for (std::size_t at = piece.find('\n'); at != View::npos; at = piece.find('\n')) {
        LineEndKind kind = LineEndKind::CrLf;
        // Keep without a source writes CR LF, like the CrLf style.
        if (style_ == LineEndStyle::Keep && source_ != nullptr) {
            // When the record has not reached this line end and more ends may still come,
            // everything from here on is held, and output stops until write or finish adds more.
            if (next_ >= source_->size() && !source_->finished() && !final_) {
                held_.assign(piece);
                return;
            }
            // Line ends past the recorded ones, which get here only once the record is finished or
            // final_ is set, take the most common kind.
            kind = next_ < source_->size() ? source_->at(next_) : source_->mostCommon();
        }
        out.append(piece.substr(0, at));
        appendLineEnd(kind, out);
        // next_ moves on once per LF, so the text's line end n stands for the source's line end
        // first + n.
        ++next_;
        piece.remove_prefix(at + 1);
    }
    out.append(piece);
}

template <typename String>
void LineEndWriter<String>::finish(String& out) {
    // Nothing more will tell: what is still unknown takes the most common kind.
    final_ = true;
    if (!held_.empty()) {
        String rest = std::move(held_);
        held_.clear();
        put(rest, out);
    }
}

// The member definitions are in this file, so both instances used elsewhere are made here.
template class LineEndWriter<std::u32string>;
template class LineEndWriter<std::string>;

namespace {

template <typename Text>
void rewriteLineEnds(Text& text, LineEndStyle style, const LineEndRecord* source) {
    // Lf style leaves the text as it is, with no copy.
    if (style == LineEndStyle::Lf) {
        return;
    }
    Text out;
    // This leaves room for about one added CR per 16 characters; if there are more, out grows as
    // needed.
    out.reserve(text.size() + text.size() / 16);
    LineEndWriter<Text> writer(style, source);
    writer.write(text, out);
    writer.finish(out);
    text.swap(out);
}

}  // namespace

void writeLineEnds(std::u32string& text, LineEndStyle style, const LineEndRecord* source) {
    rewriteLineEnds(text, style, source);
}

void writeLineEnds(std::string& utf8, LineEndStyle style, const LineEndRecord* source) {
    rewriteLineEnds(utf8, style, source);
}

std::vector<std::u32string> splitLinesKeepingEnds(std::u32string_view text) {
    std::vector<std::u32string> lines;
    std::size_t start = 0;
    // Each line runs through its LF, so "a\nb" gives "a\n" and "b", while "a\n" gives only "a\n"
    // with no empty last line.
    while (start < text.size()) {
        const std::size_t lf = text.find(U'\n', start);
        const std::size_t end = lf == std::u32string_view::npos ? text.size() : lf + 1;
        lines.emplace_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

}  // namespace quillmark
