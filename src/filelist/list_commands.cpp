/*
 * Works out the file-list commands as permutations rather than edits. Each function sorts the
 * selected positions, and returns an empty ListEdit or just a notice when the command has nothing
 * to do. Otherwise it fills order and the new selection, plus a position to scroll to for top and
 * bottom. The caller applies order with reorder and keeps the list itself.
 */
#include "filelist/list_commands.h"

#include <algorithm>
#include <numeric>

namespace quillmark {
namespace {

const Notice kNotContiguous{NoticeKind::Information, "向上移动", "只能移动连续的项目！"};
const Notice kAlreadyTop{NoticeKind::Information, "列表置顶", "已在最前面！"};
const Notice kAlreadyBottom{NoticeKind::Information, "列表置底", "已在最后面！"};

std::vector<std::size_t> sortedSelection(std::span<const std::size_t> selected) {
    std::vector<std::size_t> s(selected.begin(), selected.end());
    std::sort(s.begin(), s.end());
    return s;
}

bool isContiguous(const std::vector<std::size_t>& s) {
    // The positions are sorted and distinct, so they form one block exactly when their count
    // exceeds the gap between the ends: {2,3,4} gives 3 > 2, true; {2,4} gives 2 > 2, false.
    return s.size() > s.back() - s.front();
}

std::vector<std::size_t> identity(std::size_t count) {
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    return order;
}

std::vector<std::size_t> range(std::size_t from, std::size_t n) {
    std::vector<std::size_t> r(n);
    std::iota(r.begin(), r.end(), from);
    return r;
}

// The selected block [f, l] and its neighbour at `other` swap places.
ListEdit moveBlock(std::size_t count, const std::vector<std::size_t>& s, bool up) {
    const std::size_t f = s.front();
    const std::size_t l = s.back();
    const std::size_t n = s.size();
    std::vector<std::size_t> order = identity(count);
    if (up) {
        // Example: count 5, selection {2,3}, moving up: the block slides left over entry 1, so
        // order becomes 0,2,3,1,4 and positions 1 and 2 are selected.
        std::rotate(order.begin() + f - 1, order.begin() + f, order.begin() + l + 1);
        return {.changed = true,
                .order = std::move(order),
                .selection = range(f - 1, n),
                .setSelection = true};
    }
    // Down mirrors it: entry l + 1 moves in front of the block. For {2,3} in 5 entries, order
    // becomes 0,1,4,2,3 and 3 and 4 are selected; the caller's check keeps l + 1 inside the list.
    std::rotate(order.begin() + f, order.begin() + l + 1, order.begin() + l + 2);
    return {.changed = true,
            .order = std::move(order),
            .selection = range(f + 1, n),
            .setSelection = true};
}

// The selected entries, in their order, with the others around them.
std::vector<std::size_t> partitionSelected(std::size_t count, const std::vector<std::size_t>& s,
                                           bool selectedFirst) {
    // Selected entries keep their relative order, and so do the others. Example: count 6,
    // selection {1,3}, selected last: 0,2,4,5,1,3.
    std::vector<bool> isSelected(count, false);
    for (const std::size_t p : s) {
        isSelected[p] = true;
    }
    std::vector<std::size_t> rest;
    rest.reserve(count - s.size());
    for (std::size_t p = 0; p < count; ++p) {
        if (!isSelected[p]) {
            rest.push_back(p);
        }
    }
    std::vector<std::size_t> order = selectedFirst ? s : rest;
    const std::vector<std::size_t>& tail = selectedFirst ? rest : s;
    order.insert(order.end(), tail.begin(), tail.end());
    return order;
}

}  // namespace

ListEdit moveSelectionUp(std::size_t count, std::span<const std::size_t> selected) {
    const auto s = sortedSelection(selected);
    // Nothing selected, or a block already at the top, is a no-op without a notice.
    if (s.empty() || s.front() == 0) {
        return {};
    }
    if (!isContiguous(s)) {
        return {.notice = kNotContiguous};
    }
    return moveBlock(count, s, true);
}

ListEdit moveSelectionDown(std::size_t count, std::span<const std::size_t> selected) {
    const auto s = sortedSelection(selected);
    if (s.empty() || s.back() + 1 >= count) {
        return {};
    }
    if (!isContiguous(s)) {
        return {.notice = kNotContiguous};
    }
    return moveBlock(count, s, false);
}

ListEdit moveSelectionToTop(std::size_t count, std::span<const std::size_t> selected) {
    const auto s = sortedSelection(selected);
    // Any selection that includes the first entry gets the notice, even when other selected
    // entries lie further down.
    if (!s.empty() && s.front() == 0) {
        return {.notice = kAlreadyTop};
    }
    if (count == 0) {
        return {};
    }
    // With nothing selected the order stays, but the first entry is selected.
    const std::size_t n = s.empty() ? 1 : s.size();
    return {.changed = true,
            .order = partitionSelected(count, s, true),
            .selection = range(0, n),
            .setSelection = true,
            .scrollTo = 0};
}

ListEdit moveSelectionToBottom(std::size_t count, std::span<const std::size_t> selected) {
    const auto s = sortedSelection(selected);
    if (s.empty()) {
        return {};
    }
    if (s.back() + 1 == count) {
        return {.notice = kAlreadyBottom};
    }
    // The selected entries end in the last s.size() positions. With 6 entries and {1,3}, first is
    // 4, so 4 and 5 are selected and 4 is scrolled into view.
    const std::size_t first = count - s.size();
    return {.changed = true,
            .order = partitionSelected(count, s, false),
            .selection = range(first, s.size()),
            .setSelection = true,
            .scrollTo = first};
}

ListEdit reverseList(std::size_t count) {
    if (count < 2) {
        return {};
    }
    std::vector<std::size_t> order = identity(count);
    std::reverse(order.begin(), order.end());
    // No positions are given, so setSelection leaves nothing selected.
    return {.changed = true, .order = std::move(order), .setSelection = true};
}

ListEdit shuffleList(std::size_t count, Random& random) {
    std::vector<std::size_t> order = identity(count);
    std::shuffle(order.begin(), order.end(), random);
    // Each shuffled entry goes in at the top, so the list shows the shuffle
    // reversed; a reversed uniform permutation is just as uniform.
    std::reverse(order.begin(), order.end());
    return {.changed = true, .order = std::move(order), .setSelection = true};
}

Notice clearListQuestion() {
    return {NoticeKind::Information, "清除文件列表", "是否要清除所有文件？"};
}

}  // namespace quillmark
