/*
 * Converts Chinese text between simplified and traditional forms. Each call first makes sure the
 * shipped tables are registered. It then runs a fresh Converter for the chosen map over the text
 * and hands back that converter's result.
 */
#include "zhconv/zhconv.h"

#include <mutex>

#include "zhconv/conversion_tables.h"
#include "zhconv/phrase_converter.h"

namespace quillmark {
namespace {

std::u32string convertWith(std::string_view mapName, std::u32string_view text) {
    registerShippedTables();
    Converter converter(mapName);
    converter.convert(text);
    return converter.takeResult();
}

}  // namespace

void registerShippedTables() {
    static std::once_flag once;
    std::call_once(once, [] {
        registery("zh-hant", zh2Hant());
        registery("zh-hans", zh2Hans());
    });
}

std::u32string strS2T(std::u32string_view text) {
    return convertWith("zh-hant", text);
}
std::u32string strT2S(std::u32string_view text) {
    return convertWith("zh-hans", text);
}

}  // namespace quillmark
