/*
 * Picks the label that text is written back with and says whether a file's bytes already fit a
 * target label. candidates gives each WriteBackPolicy an ordered list, falling back to GBK and
 * GB18030. writeBackLabels drops each label whose codec writes the same bytes as an earlier one.
 * writeBackLabel takes the first label that can hold the text, and otherwise the last.
 * encodeForWriteBack tries the labels in the same order, rethrowing only the last failure.
 * targetBytes decides by comparing codecs and then the ASCII and GB families.
 */
#include "encoding/write_back.h"

#include <algorithm>

#include "encoding/encoding_label.h"
#include "encoding/text_codec.h"
#include "encoding/text_errors.h"
#include "encoding/text_file.h"

namespace quillmark {
namespace {

const std::optional<std::string> kGbk{"GBK"};
const std::optional<std::string> kGb18030{"GB18030"};

// This checks only whether the codec can encode at all, whatever the text.
bool writes(const std::optional<std::string>& label) {
    return canEncode(codecFor(label));
}

// Two labels that write the same bytes are tried once.
bool sameBytes(const Codec& a, const Codec& b) {
    // decodeName is left out, since only what gets written matters here.
    return a.engine == b.engine && a.encodeName == b.encodeName && a.signature == b.signature;
}

std::vector<std::optional<std::string>> candidates(WriteBackPolicy policy,
                                                   const std::optional<std::string>& label) {
    // Example: Split with a writable label gives label, GBK, GB18030. Repair and Convert keep the
    // label alone, even when it cannot write.
    switch (policy) {
        case WriteBackPolicy::Rewrite:
            if (writes(label)) {
                return {label};
            }
            return {kGbk, kGb18030};
        case WriteBackPolicy::Replace:
            if (writes(label)) {
                return {label, kGbk};
            }
            return {kGbk};
        case WriteBackPolicy::Split:
            if (writes(label)) {
                return {label, kGbk, kGb18030};
            }
            return {kGbk, kGb18030};
        case WriteBackPolicy::Merge:
            // An unknown label is replaced by GBK, and GB18030 always comes last.
            return {isKnownLabel(label) ? label : kGbk, kGb18030};
        case WriteBackPolicy::Repair:
        case WriteBackPolicy::Convert:
            break;
    }
    return {label};
}

}  // namespace

std::vector<std::optional<std::string>> writeBackLabels(WriteBackPolicy policy,
                                                        const std::optional<std::string>& label) {
    std::vector<std::optional<std::string>> labels;
    std::vector<Codec> codecs;
    for (std::optional<std::string>& candidate : candidates(policy, label)) {
        const Codec codec = codecFor(candidate);
        // The first occurrence wins and keeps its place; e.g. Split with "GBK" gives GBK, GBK,
        // GB18030, and the second GBK is dropped.
        if (std::none_of(codecs.begin(), codecs.end(),
                         [&](const Codec& earlier) { return sameBytes(earlier, codec); })) {
            codecs.push_back(codec);
            labels.push_back(std::move(candidate));
        }
    }
    return labels;
}

std::optional<std::string> writeBackLabel(WriteBackPolicy policy,
                                          const std::optional<std::string>& label,
                                          std::u32string_view text) {
    const std::vector<std::optional<std::string>> labels = writeBackLabels(policy, label);
    // Every policy gives at least one candidate, so labels is never empty. The last label is
    // returned unchecked and serves as the fallback.
    for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
        if (canEncodeText(text, labels[i])) {
            return labels[i];
        }
    }
    return labels.back();
}

WriteBackBytes encodeForWriteBack(WriteBackPolicy policy, const std::optional<std::string>& label,
                                  std::u32string_view text, const std::string& path, bool crlf) {
    const std::vector<std::optional<std::string>> labels = writeBackLabels(policy, label);
    // The loop has no bound of its own: it ends by returning or by rethrowing at the last label.
    // Exceptions of other types leave at once.
    for (std::size_t i = 0;; ++i) {
        try {
            return {encodeText(text, codecFor(labels[i]), path, crlf), labels[i]};
        } catch (const UnencodableTextError&) {
            if (i + 1 == labels.size()) {
                throw;
            }
        }
    }
}

namespace {

enum class Family { Ascii, Gb2312, Gbk, Gb18030, Other };

Family familyOf(const std::optional<std::string>& label) {
    // An absent label counts as GBK.
    const std::string key = normalizedLabel(label.value_or("GBK"));
    if (labelIsOneOf(key, {"ASCII", "US-ASCII"})) {
        return Family::Ascii;
    }
    if (labelIsOneOf(key, {"GB2312", "EUC-CN", "EUCCN"})) {
        return Family::Gb2312;
    }
    if (labelIsOneOf(key, {"GBK", "CP936", "MS936", "WINDOWS-936"})) {
        return Family::Gbk;
    }
    return key == "GB18030" ? Family::Gb18030 : Family::Other;
}

}  // namespace

TargetBytes targetBytes(const std::optional<std::string>& label, const std::string& target) {
    const Codec to = codecFor(target);
    const Codec from = codecFor(label);
    const bool sameCodec = from.engine == to.engine &&
                           normalizedLabel(from.encodeName) == normalizedLabel(to.encodeName);
    // Between UTF-8 forms, only the mark can differ.
    if (from.engine == Codec::Engine::Utf8 && to.engine == Codec::Engine::Utf8) {
        // A mark is part of the bytes: UTF-8 without one is not UTF-8 with one.
        return from.signature == to.signature ? TargetBytes::Yes : TargetBytes::No;
    }
    // When the target writes a mark, the bytes fit only for the same codec and decoder, and only
    // when the file begins with that mark.
    if (!to.signature.empty()) {
        return sameCodec && from.decodeName == to.decodeName ? TargetBytes::IfStartsWithMark
                                                             : TargetBytes::No;
    }
    if (sameCodec && from.signature.empty()) {
        return TargetBytes::Yes;
    }
    const Family family = familyOf(label);
    const Family into = familyOf(target);
    // These are the targets that keep ASCII bytes unchanged: UTF-8, ASCII, the GB family and Big5.
    const bool asciiCompatible = to.engine == Codec::Engine::Utf8 || into != Family::Other ||
                                 labelIsOneOf(normalizedLabel(target), {"BIG5", "BIG-5"});
    if (family == Family::Ascii) {
        return asciiCompatible ? TargetBytes::Yes : TargetBytes::No;
    }
    // Each of GB2312, GBK and GB18030 writes the one before it with the same
    // bytes; the other way only a file that holds none of the newer forms.
    if (family == Family::Gb2312 && (into == Family::Gbk || into == Family::Gb18030)) {
        return TargetBytes::Yes;
    }
    if (family == Family::Gbk && into == Family::Gb18030) {
        return TargetBytes::Yes;
    }
    if (family == Family::Gb18030 && into == Family::Gbk) {
        // GB18030 bytes fit GBK only when none of GB18030's own forms occur, which only decoding
        // can tell.
        return TargetBytes::IfDecodesInTarget;
    }
    // Everything else does not fit, including GBK or GB18030 into GB2312.
    return TargetBytes::No;
}

}  // namespace quillmark
