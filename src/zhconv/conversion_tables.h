#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace quillmark {

// One pair of a conversion table as it is compiled into the program (UTF-8).
struct TablePair {
    const char* key;
    const char* value;
};

// A conversion table in listing order. A key may be listed more than once;
// the later listing holds.
using ConvertTable = std::vector<std::pair<std::u32string, std::u32string>>;

// The shipped tables (tables/*.tsv): simplified to traditional, registered as
// "zh-hant", and traditional to simplified, registered as "zh-hans".
ConvertTable zh2Hant();
ConvertTable zh2Hans();

}  // namespace quillmark
