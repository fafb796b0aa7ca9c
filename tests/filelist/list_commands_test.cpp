/*
 * Tests the list commands, which take a list size and the selected positions and return a ListEdit
 * describing the new order as indices, the new selection, an optional notice and an optional
 * scroll target, leaving the list itself untouched. apply() renders an edit's order over six
 * one-letter entries so expected results read as short strings. A table checks the move rules, and
 * further tests check notices, scrolling, reversing and the spread of shuffle results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filelist/list_commands.h"

namespace quillmark {
namespace {

using Positions = std::vector<std::size_t>;
const std::vector<std::string> kList{"a", "b", "c", "d", "e", "f"};

// reorder maps each index of edit.order to the entry of kList at that position.
std::string apply(const ListEdit& edit) {
    std::string out;
    for (const auto& e : reorder(kList, edit.order)) {
        out += e;
    }
    return out;
}

struct MoveCase {
    const char* name;
    // The four move commands share this signature: list size and selected positions.
    ListEdit (*command)(std::size_t, std::span<const std::size_t>);
    Positions selected;
    std::string order;  // empty: the list stays as it is
    Positions selection;
    std::string noticeText;  // empty: no message
};

TEST(ListCommands, MovesFollowTheirRules) {
    // Up and down move a block by one and refuse a selection with gaps, but a selection already
    // touching the edge does nothing silently even with a gap. Top and bottom allow gaps and keep
    // the selected entries' relative order: {2, 5} to the top gives "cfabde" with selection {0,
    // 1}. With nothing selected, top reports a change without reordering and selects the first
    // entry.
    const MoveCase cases[] = {
        {"up: block of two", moveSelectionUp, {2, 3}, "acdbef", {1, 2}, ""},
        {"up: selection order does not matter", moveSelectionUp, {3, 2}, "acdbef", {1, 2}, ""},
        {"up: gap refused", moveSelectionUp, {1, 3}, "", {}, "只能移动连续的项目！"},
        {"up: first among selected, gap ignored", moveSelectionUp, {0, 3}, "", {}, ""},
        {"up: nothing selected", moveSelectionUp, {}, "", {}, ""},
        {"down: block of two", moveSelectionDown, {2, 3}, "abecdf", {3, 4}, ""},
        {"down: gap refused", moveSelectionDown, {1, 3}, "", {}, "只能移动连续的项目！"},
        {"down: last among selected", moveSelectionDown, {2, 5}, "", {}, ""},
        {"top: gap allowed, order kept", moveSelectionToTop, {2, 5}, "cfabde", {0, 1}, ""},
        {"top: first selected refused", moveSelectionToTop, {0, 4}, "", {}, "已在最前面！"},
        {"top: nothing selected selects the first", moveSelectionToTop, {}, "abcdef", {0}, ""},
        {"bottom: gap allowed", moveSelectionToBottom, {0, 2}, "bdefac", {4, 5}, ""},
        {"bottom: last selected refused", moveSelectionToBottom, {1, 5}, "", {}, "已在最后面！"},
        {"bottom: nothing selected", moveSelectionToBottom, {}, "", {}, ""},
    };
    for (const MoveCase& c : cases) {
        const ListEdit edit = c.command(kList.size(), c.selected);
        // An expected empty order means the command must report no change.
        EXPECT_EQ(edit.changed, !c.order.empty()) << c.name;
        if (edit.changed) {
            EXPECT_EQ(apply(edit), c.order) << c.name;
            EXPECT_EQ(edit.selection, c.selection) << c.name;
        }
        EXPECT_EQ(edit.notice ? edit.notice->text : "", c.noticeText) << c.name;
    }
}

TEST(ListCommands, MessagesCarryTheirTitles) {
    // The whole notice is compared: kind, title and text.
    EXPECT_EQ(moveSelectionDown(6, Positions{1, 3}).notice,
              (Notice{NoticeKind::Information, "向上移动", "只能移动连续的项目！"}));
    EXPECT_EQ(moveSelectionToTop(6, Positions{0}).notice->title, "列表置顶");
    EXPECT_EQ(moveSelectionToBottom(6, Positions{5}).notice->title, "列表置底");
    EXPECT_EQ(clearListQuestion().title, "清除文件列表");
    EXPECT_EQ(clearListQuestion().text, "是否要清除所有文件？");
}

TEST(ListCommands, TopAndBottomScrollToTheMovedBlock) {
    // Top scrolls to row 0; moving two entries to the bottom of six scrolls to row 4, the first
    // row of the block; up sets no scroll target.
    EXPECT_EQ(moveSelectionToTop(6, Positions{3}).scrollTo, 0u);
    EXPECT_EQ(moveSelectionToBottom(6, Positions{0, 1}).scrollTo, 4u);
    EXPECT_FALSE(moveSelectionUp(6, Positions{3}).scrollTo);
}

TEST(ListCommands, TopOnAnEmptyListDoesNothing) {
    EXPECT_FALSE(moveSelectionToTop(0, Positions{}).changed);
}

TEST(ListCommands, ReverseAndShuffleClearTheSelection) {
    // A reversed list clears the selection: setSelection is true while the selection is empty.
    const ListEdit reversed = reverseList(6);
    EXPECT_EQ(apply(reversed), "fedcba");
    EXPECT_TRUE(reversed.setSelection);
    EXPECT_TRUE(reversed.selection.empty());
    EXPECT_EQ(apply(reverseList(6)), "fedcba");
    // A list of one entry has nothing to reverse.
    EXPECT_FALSE(reverseList(1).changed);

    // A fixed seed keeps the test repeatable.
    Random random(7);
    const ListEdit shuffled = shuffleList(6, random);
    std::string sorted = apply(shuffled);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, "abcdef");
    EXPECT_TRUE(shuffled.selection.empty());
}

TEST(ListCommands, ShuffleIsUniform) {
    // Every entry should land at every position about equally often.
    Random random(11);
    // With 60000 rounds each entry is expected at each of the four positions 15000 times, and 1500
    // either way is allowed.
    constexpr int kRounds = 60000;
    std::vector<std::vector<int>> seen(4, std::vector<int>(4, 0));
    for (int r = 0; r < kRounds; ++r) {
        const ListEdit edit = shuffleList(4, random);
        for (std::size_t pos = 0; pos < 4; ++pos) {
            // seen is indexed by entry, then by the position it landed in.
            ++seen[edit.order[pos]][pos];
        }
    }
    for (const auto& row : seen) {
        for (const int n : row) {
            EXPECT_NEAR(n, kRounds / 4, kRounds / 40);
        }
    }
}

}  // namespace
}  // namespace quillmark
