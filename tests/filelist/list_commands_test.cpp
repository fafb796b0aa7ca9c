#include "filelist/list_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using Positions = std::vector<std::size_t>;

enum class Command { Up, Down, Top, Bottom };

struct Case {
    const char* name;
    Command command;
    std::size_t count;
    Positions selected;
    bool changed;
    Positions order;      // when changed
    Positions selection;  // when changed
    std::optional<std::size_t> scrollTo;
    std::optional<std::string> notice;  // the message's text
};

ListEdit run(const Case& c) {
    switch (c.command) {
        case Command::Up:
            return moveSelectionUp(c.count, c.selected);
        case Command::Down:
            return moveSelectionDown(c.count, c.selected);
        case Command::Top:
            return moveSelectionToTop(c.count, c.selected);
        case Command::Bottom:
            return moveSelectionToBottom(c.count, c.selected);
    }
    return {};
}

TEST(ListCommands, MovesAndMessages) {
    const std::vector<Case> cases = {
        {"up a block", Command::Up, 6, {3, 2}, true, {0, 2, 3, 1, 4, 5}, {1, 2}, {}, {}},
        {"up not contiguous", Command::Up, 6, {1, 3}, false, {}, {}, {}, "只能移动连续的项目！"},
        {"up at the top says nothing", Command::Up, 6, {0, 3}, false, {}, {}, {}, {}},
        {"up nothing selected", Command::Up, 6, {}, false, {}, {}, {}, {}},
        {"down a block", Command::Down, 6, {1, 2}, true, {0, 3, 1, 2, 4, 5}, {2, 3}, {}, {}},
        {"down at the bottom says nothing", Command::Down, 6, {2, 5}, false, {}, {}, {}, {}},
        {"down not contiguous",
         Command::Down,
         6,
         {0, 2},
         false,
         {},
         {},
         {},
         "只能移动连续的项目！"},
        {"top already first", Command::Top, 6, {0, 4}, false, {}, {}, {}, "已在最前面！"},
        {"top scattered", Command::Top, 6, {5, 2}, true, {2, 5, 0, 1, 3, 4}, {0, 1}, 0, {}},
        {"top nothing selected", Command::Top, 3, {}, true, {0, 1, 2}, {0}, 0, {}},
        {"top on an empty list", Command::Top, 0, {}, false, {}, {}, {}, {}},
        {"bottom scattered", Command::Bottom, 6, {0, 2}, true, {1, 3, 4, 5, 0, 2}, {4, 5}, 4, {}},
        {"bottom already last", Command::Bottom, 6, {1, 5}, false, {}, {}, {}, "已在最后面！"},
        {"bottom nothing selected", Command::Bottom, 6, {}, false, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ListEdit edit = run(c);
        EXPECT_EQ(edit.changed, c.changed);
        if (c.changed) {
            EXPECT_EQ(edit.order, c.order);
            EXPECT_TRUE(edit.setSelection);
            EXPECT_EQ(edit.selection, c.selection);
        }
        EXPECT_EQ(edit.scrollTo, c.scrollTo);
        EXPECT_EQ(edit.notice ? std::optional<std::string>(edit.notice->text) : std::nullopt,
                  c.notice);
    }
}

TEST(ListCommands, NoticesCarryTheirTitles) {
    const Positions scattered{1, 3};
    EXPECT_EQ(moveSelectionDown(5, scattered).notice->title, "向上移动");
    EXPECT_EQ(moveSelectionUp(5, scattered).notice->title, "向上移动");
    EXPECT_EQ(moveSelectionToTop(5, Positions{0}).notice->title, "列表置顶");
    EXPECT_EQ(moveSelectionToBottom(5, Positions{4}).notice->title, "列表置底");
    EXPECT_EQ(clearListQuestion().title, "清除文件列表");
    EXPECT_EQ(clearListQuestion().text, "是否要清除所有文件？");
}

TEST(ListCommands, ReverseNeedsTwoEntriesAndClearsTheSelection) {
    EXPECT_FALSE(reverseList(1).changed);
    const ListEdit edit = reverseList(4);
    EXPECT_EQ(edit.order, (Positions{3, 2, 1, 0}));
    EXPECT_TRUE(edit.setSelection);
    EXPECT_TRUE(edit.selection.empty());
    EXPECT_EQ(reorder(reorder(std::vector<char>{'a', 'b', 'c', 'd'}, edit.order), edit.order),
              (std::vector<char>{'a', 'b', 'c', 'd'}));
}

TEST(ListCommands, ShuffleIsAPermutationThatReachesEveryOrder) {
    Random random(7);
    std::vector<Positions> seen;
    for (int i = 0; i < 600; ++i) {
        Positions order = shuffleList(3, random).order;
        Positions sorted = order;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, (Positions{0, 1, 2}));
        if (std::find(seen.begin(), seen.end(), order) == seen.end()) {
            seen.push_back(order);
        }
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(shuffleList(1, random).order, (Positions{0}));
}

}  // namespace
}  // namespace quillmark
