#pragma once

#include <string>
#include <string_view>

namespace quillmark {

// Registers the shipped tables as "zh-hant" and "zh-hans" (once per process;
// later calls return at once). The program calls it first thing at start-up;
// strS2T and strT2S call it too, so they work even when it was not called.
void registerShippedTables();

// Simplified to traditional Chinese with the "zh-hant" map.
std::u32string strS2T(std::u32string_view text);
// Traditional to simplified Chinese with the "zh-hans" map.
std::u32string strT2S(std::u32string_view text);

}  // namespace quillmark
