#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct uchardet;

namespace quillmark {

// The program looks at no more than this many leading bytes to guess a
// file's encoding, whatever its size.
inline constexpr std::size_t kDetectLimit = 200000;

// One uchardet detector. Reusable: each detect() starts afresh.
class CharsetDetector {
  public:
    CharsetDetector();
    ~CharsetDetector();
    CharsetDetector(const CharsetDetector&) = delete;
    CharsetDetector& operator=(const CharsetDetector&) = delete;

    // The label uchardet reports for the first kDetectLimit bytes, exactly as
    // it spells it; an empty optional when it reports none.
    std::optional<std::string> detect(std::string_view bytes);

  private:
    uchardet* handle_;
};

}  // namespace quillmark
