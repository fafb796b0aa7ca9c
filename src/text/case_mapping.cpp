#include "text/case_mapping.h"

#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/errors.h"
#include "common/system_error_text.h"
#include "text/utf.h"

namespace quillmark {
namespace {

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

bool isCased(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED);
}
bool isCaseIgnorable(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE);
}
bool changesWhenCaseMapped(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_CASEMAPPED);
}
bool isCombiningMark(char32_t c) {
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

std::u16string toUtf16(std::u32string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            out += static_cast<char16_t>(U16_LEAD(c));
            out += static_cast<char16_t>(U16_TRAIL(c));
        }
    }
    return out;
}

void appendUtf16(std::u32string& out, const char16_t* text, std::size_t length) {
    for (std::size_t i = 0; i < length;) {
        UChar32 c = 0;
        U16_NEXT(text, i, length, c);
        out += static_cast<char32_t>(c);
    }
}

enum class Mapping { Upper, Lower, Title };

// One call of ICU's full mapping over a text of characters; the text is the
// whole context, which is what final sigma needs.
int32_t mapUtf16(Mapping mapping, const std::u16string& src, char16_t* dest, int32_t capacity,
                 UErrorCode& error) {
    const auto length = static_cast<int32_t>(src.size());
    switch (mapping) {
        case Mapping::Upper:
            return u_strToUpper(dest, capacity, src.data(), length, "", &error);
        case Mapping::Lower:
            return u_strToLower(dest, capacity, src.data(), length, "", &error);
        case Mapping::Title:
            return icu::CaseMap::toTitle(
                "", U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT, nullptr, src.data(),
                length, dest, capacity, nullptr, error);
    }
    return 0;
}

void appendMapped(std::u32string& out, Mapping mapping, std::u32string_view run) {
    const std::u16string src = toUtf16(run);
    std::vector<char16_t> dest(src.size() + 16);
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = mapUtf16(mapping, src, dest.data(), static_cast<int32_t>(dest.size()), error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        dest.resize(static_cast<std::size_t>(length));
        error = U_ZERO_ERROR;
        length = mapUtf16(mapping, src, dest.data(), length, error);
    }
    if (U_FAILURE(error)) {
        out += run;  // cannot happen for valid characters; never lose the text
        return;
    }
    appendUtf16(out, dest.data(), static_cast<std::size_t>(length));
}

// ICU counts lengths in 32-bit integers: a longer run is mapped in chunks cut
// after a line feed, which is neither cased nor case-ignorable, so no mapping
// sees a difference.
constexpr std::size_t kLongestChunk = std::size_t{1} << 28;

void appendMappedInChunks(std::u32string& out, Mapping mapping, std::u32string_view run) {
    while (run.size() > kLongestChunk) {
        std::size_t cut = run.rfind(U'\n', kLongestChunk - 1);
        cut = cut == std::u32string_view::npos ? kLongestChunk : cut + 1;
        appendMapped(out, mapping, run.substr(0, cut));
        run.remove_prefix(cut);
    }
    appendMapped(out, mapping, run);
}

// Maps every run of characters through ICU and keeps the code points between
// them (lone surrogates, values past U+10FFFF) as they are.
std::u32string mapRuns(Mapping mapping, std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && isCharacter(text[i])) {
            continue;
        }
        appendMappedInChunks(out, mapping, text.substr(start, i - start));
        if (i < text.size()) {
            out += text[i];
        }
        start = i + 1;
    }
    return out;
}

constexpr std::size_t npos = std::u32string_view::npos;

// ASCII answered from a table: most text is ASCII, and ICU is asked once.
struct AsciiProperties {
    std::array<bool, 0x80> cased{};
    std::array<bool, 0x80> ignorable{};
};

const AsciiProperties& asciiProperties() {
    static const AsciiProperties table = [] {
        AsciiProperties t;
        for (char32_t c = 0; c < 0x80; ++c) {
            t.cased[c] = isCased(c);
            t.ignorable[c] = isCaseIgnorable(c);
        }
        return t;
    }();
    return table;
}

bool casedLetter(char32_t c) {
    return c < 0x80 ? asciiProperties().cased[c] : isCased(c);
}
bool caseIgnorable(char32_t c) {
    return c < 0x80 ? asciiProperties().ignorable[c] : isCaseIgnorable(c);
}

// CJK Unified Ideographs, Extension A and the Yijing hexagrams between them.
bool isHanOrHexagram(char32_t c) {
    return c >= 0x3400 && c <= 0x9FFF;
}

std::size_t firstNotIgnorable(std::u32string_view text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (!caseIgnorable(text[i])) {
            return i;
        }
    }
    return npos;
}

// Characters that wait for a decision, in order. Past a bound they wait in an
// anonymous temporary file instead of memory.
class HeldText {
  public:
    void append(std::u32string_view text) {
        if (!file_ && memory_.size() + text.size() <= kInMemory) {
            memory_ += text;
            return;
        }
        if (!file_) {
            file_.reset(std::tmpfile());
            if (!file_) {
                throw Error("无法创建临时文件：" + systemErrorText(errno));
            }
            write(memory_);
            std::u32string().swap(memory_);
        }
        write(text);
    }

    // Hands the characters over in bounded chunks and forgets them.
    template <typename Visit>
    void drain(Visit&& visit) {
        if (file_) {
            std::rewind(file_.get());
            std::u32string chunk(kChunk, U'\0');
            std::size_t got = 0;
            while ((got = std::fread(chunk.data(), sizeof(char32_t), kChunk, file_.get())) > 0) {
                visit(std::u32string_view(chunk.data(), got));
            }
            const bool failed = std::ferror(file_.get()) != 0;
            file_.reset();
            if (failed) {
                throw Error("无法读取临时文件：" + systemErrorText(errno));
            }
        }
        visit(std::u32string_view(memory_));
        memory_.clear();
    }

  private:
    static constexpr std::size_t kInMemory = std::size_t{1} << 18;
    static constexpr std::size_t kChunk = std::size_t{1} << 16;

    void write(std::u32string_view text) {
        if (std::fwrite(text.data(), sizeof(char32_t), text.size(), file_.get()) != text.size()) {
            throw Error("无法写入临时文件：" + systemErrorText(errno));
        }
    }

    struct Close {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::u32string memory_;
    std::unique_ptr<std::FILE, Close> file_;
};

}  // namespace

std::u32string upperCase(std::u32string_view text) {
    return mapRuns(Mapping::Upper, text);
}

std::u32string lowerCase(std::u32string_view text) {
    return mapRuns(Mapping::Lower, text);
}

std::u32string titleCase(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    CaseStream stream(CaseKind::Title, [&](std::u32string_view piece) { out += piece; });
    stream.feed(text);
    stream.finish();
    return out;
}

// Only a capital sigma looks beyond its own character, by Unicode's
// Final_Sigma context: final when a cased letter comes before it and none
// after, case-ignorable characters skipped on both sides.
struct CaseStream::State {
    CaseKind kind;
    Sink sink;
    bool precededByCased = false;  // the last character that is not case-ignorable was cased
    bool afterCased = false;       // title case: a cased letter here continues a word
    bool waiting = false;          // a sigma waits for the first character after `held`
    HeldText held;
    std::u32string out;

    void emit(std::u32string_view text) const {
        if (!text.empty()) {
            sink(text);
        }
    }

    void run(std::u32string_view text) {
        switch (kind) {
            case CaseKind::Upper:
                emit(mapRuns(Mapping::Upper, text));
                break;
            case CaseKind::Lower:
                runLower(text);
                break;
            case CaseKind::Title:
                runTitle(text);
                break;
        }
    }

    // The sigma at `at`, whose lower-case form is due. False when the text
    // ends before anything decides: the rest of it is then held.
    bool lowerSigma(std::u32string_view text, std::size_t at) {
        const bool preceded = precededByCased;
        precededByCased = true;
        if (!preceded) {
            emitSigma(false);
            return true;
        }
        const std::size_t next = firstNotIgnorable(text, at + 1);
        if (next == npos) {
            waiting = true;
            held.append(text.substr(at + 1));
            return false;
        }
        emitSigma(!casedLetter(text[next]));
        return true;
    }

    void emitSigma(bool final) const {
        emit(std::u32string_view(final ? &kFinalSigma : &kSmallSigma, 1));
    }

    // The waiting sigma is decided: it goes out, then what was held after it.
    void release(bool final) {
        waiting = false;
        emitSigma(final);
        held.drain([&](std::u32string_view chunk) { run(chunk); });
    }

    void notePreceding(std::u32string_view text) {
        for (std::size_t i = text.size(); i > 0; --i) {
            if (!caseIgnorable(text[i - 1])) {
                precededByCased = casedLetter(text[i - 1]);
                return;
            }
        }
    }

    void runLower(std::u32string_view text) {
        std::size_t i = 0;
        while (i < text.size()) {
            const std::size_t sigma = text.find(kCapitalSigma, i);
            const std::u32string_view plain = text.substr(i, sigma == npos ? npos : sigma - i);
            emit(mapRuns(Mapping::Lower, plain));
            notePreceding(plain);
            if (sigma == npos || !lowerSigma(text, sigma)) {
                return;
            }
            i = sigma + 1;
        }
    }

    void runTitle(std::u32string_view text) {
        out.clear();
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char32_t c = text[i];
            if (c == kCapitalSigma && afterCased) {
                emit(out);
                out.clear();
                if (!lowerSigma(text, i)) {
                    return;
                }
                continue;  // a cased letter: afterCased stays
            }
            titleCharacter(c);
        }
        emit(out);
    }

    void titleCharacter(char32_t c) {
        if (c < 0x80) {
            const bool upper = c >= U'A' && c <= U'Z';
            const bool lower = c >= U'a' && c <= U'z';
            if (upper && afterCased) {
                out += c + 0x20;
            } else if (lower && !afterCased) {
                out += c - 0x20;
            } else {
                out += c;
            }
            afterCased = upper || lower;
            if (!asciiProperties().ignorable[c]) {
                precededByCased = afterCased;
            }
            return;
        }
        if (isHanOrHexagram(c)) {  // most of a Chinese text: uncased, not case-ignorable
            out += c;
            afterCased = false;
            precededByCased = false;
            return;
        }
        if (changesWhenCaseMapped(c)) {
            appendMapped(out, afterCased ? Mapping::Lower : Mapping::Title, {&c, 1});
        } else {
            out += c;
        }
        const bool cased = isCased(c);
        if (!isCombiningMark(c) || cased) {
            afterCased = cased;
        }
        if (!isCaseIgnorable(c)) {
            precededByCased = cased;
        }
    }
};

CaseStream::CaseStream(CaseKind kind, Sink sink)
    : state_(std::make_unique<State>(State{.kind = kind, .sink = std::move(sink)})) {}

CaseStream::~CaseStream() = default;

void CaseStream::feed(std::u32string_view piece) {
    State& s = *state_;
    if (s.waiting) {
        const std::size_t next = firstNotIgnorable(piece, 0);
        if (next == npos) {
            s.held.append(piece);
            return;
        }
        s.held.append(piece.substr(0, next));
        s.release(!casedLetter(piece[next]));
        piece.remove_prefix(next);
    }
    s.run(piece);
}

void CaseStream::finish() {
    State& s = *state_;
    if (s.waiting) {
        s.release(true);
    }
}

}  // namespace quillmark
