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

bool writes(const std::optional<std::string>& label) {
    return canEncode(codecFor(label));
}

// Two labels that write the same bytes are tried once.
bool sameBytes(const Codec& a, const Codec& b) {
    return a.engine == b.engine && a.encodeName == b.encodeName && a.signature == b.signature;
}

std::vector<std::optional<std::string>> candidates(WriteBackPolicy policy,
                                                   const std::optional<std::string>& label) {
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
            return {isKnownLabel(label) ? label : kGbk, kGb18030};
        case WriteBackPolicy::Repair:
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
    for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
        if (canEncodeText(text, labels[i])) {
            return labels[i];
        }
    }
    return labels.back();
}

WriteBackBytes encodeForWriteBack(WriteBackPolicy policy, const std::optional<std::string>& label,
                                  std::u32string_view text, const std::string& path) {
    const std::vector<std::optional<std::string>> labels = writeBackLabels(policy, label);
    for (std::size_t i = 0;; ++i) {
        try {
            return {encodeText(text, codecFor(labels[i]), path), labels[i]};
        } catch (const UnencodableTextError&) {
            if (i + 1 == labels.size()) {
                throw;
            }
        }
    }
}

}  // namespace quillmark
