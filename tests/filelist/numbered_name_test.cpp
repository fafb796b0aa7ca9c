/*
 * Checks that indexedName puts the offset index, zero-padded to a width, in place of each "#" and
 * the base in place of "[!SELF]", without rescanning the inserted text; an unclosed "[!SELF" stays
 * literal.
 */
#include "filelist/numbered_name.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

TEST(NumberedName, IndexedNameKeepsTheBaseLiteral) {
    EXPECT_EQ(indexedName(U"# [!SELF]", U"a#{0}[!SELF]", 7, 0, 3), U"007 a#{0}[!SELF]");
    EXPECT_EQ(indexedName(U"第 # 章", U"x", 1, 0, 3), U"第 001 章");
    // The width is a minimum: 1230 plus 4 gives 1234 twice.
    EXPECT_EQ(indexedName(U"##", U"x", 1230, 4, 2), U"12341234");
    EXPECT_EQ(indexedName(U"[!SELF", U"x", 1, 0, 1), U"[!SELF");
    // The minus sign counts toward the width: -5 gives -05, and with offsets 3, 5 and 7 gives -02,
    // 000 and 002.
    EXPECT_EQ(indexedName(U"#", U"x", -5, 0, 3), U"-05");
    EXPECT_EQ(indexedName(U"#", U"x", -5, 3, 3), U"-02");
    EXPECT_EQ(indexedName(U"#", U"x", -5, 5, 3), U"000");
    EXPECT_EQ(indexedName(U"#", U"x", -5, 7, 3), U"002");
}

}  // namespace
}  // namespace quillmark
