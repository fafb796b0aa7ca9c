#pragma once

#include <string_view>

#include "encoding/encoding_label.h"

namespace quillmark {

// A cheap look at a file's bytes that can prove its strict decoding will
// succeed without running the decoder: in GB18030 (the label uchardet gives
// all GBK text) every one-byte ASCII and every two-byte form decodes.
// Anything else (four-byte forms, stray bytes, other codecs) proves nothing
// and is left to the decoder.
class QuickValidityCheck {
  public:
    explicit QuickValidityCheck(const Codec& codec);

    // False when the codec has no such check.
    bool applies() const { return applies_; }
    // Looks at the next piece of the file; false as soon as the bytes seen
    // are not provably valid.
    bool feed(std::string_view piece);
    // Whether all the bytes fed were provably valid.
    bool provedValid() const { return applies_ && !unsure_ && !pendingLead_; }

  private:
    bool applies_;
    bool unsure_ = false;
    bool pendingLead_ = false;  // a two-byte form cut between pieces
};

}  // namespace quillmark
