/*
 * Decodes the UTF-8 pairs compiled into the program into conversion tables, building a fresh table
 * on every call.
 */
#include "zhconv/conversion_tables.h"

#include "text/utf.h"

namespace quillmark {

// Generated from tables/*.tsv by embed_table.cmake.
extern const TablePair kZh2Hant[];
extern const std::size_t kZh2HantSize;
extern const TablePair kZh2Hans[];
extern const std::size_t kZh2HansSize;

namespace {

// Keeps the listing order, so later duplicate keys still come after earlier ones.
ConvertTable decode(const TablePair* pairs, std::size_t count) {
    ConvertTable table;
    table.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        table.emplace_back(utf8ToU32(pairs[i].key), utf8ToU32(pairs[i].value));
    }
    return table;
}

}  // namespace

ConvertTable zh2Hant() {
    return decode(kZh2Hant, kZh2HantSize);
}
ConvertTable zh2Hans() {
    return decode(kZh2Hans, kZh2HansSize);
}

}  // namespace quillmark
