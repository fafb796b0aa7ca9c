#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/notice.h"
#include "common/random.h"

namespace quillmark {

// The outcome of a command that reorders the file list. The list itself stays
// with the caller: `order` names, for each new position, the old position of
// the entry that goes there, so the window can move its own items.
struct ListEdit {
    bool changed = false;                 // false: leave the list as it is
    std::vector<std::size_t> order;       // when changed
    std::vector<std::size_t> selection;   // positions to select afterwards
    bool setSelection = false;            // false: keep the selection as it is
    std::optional<std::size_t> scrollTo;  // a position to bring into view
    std::optional<Notice> notice;         // a message to show instead
};

// Each takes the list's entry count and the selected positions (any order,
// no duplicates) and says what the command does.
ListEdit moveSelectionUp(std::size_t count, std::span<const std::size_t> selected);
ListEdit moveSelectionDown(std::size_t count, std::span<const std::size_t> selected);
ListEdit moveSelectionToTop(std::size_t count, std::span<const std::size_t> selected);
ListEdit moveSelectionToBottom(std::size_t count, std::span<const std::size_t> selected);
ListEdit reverseList(std::size_t count);
ListEdit shuffleList(std::size_t count, Random& random);

// Applies an edit's order to a copy of the entries.
template <typename T>
std::vector<T> reorder(const std::vector<T>& entries, const std::vector<std::size_t>& order) {
    std::vector<T> out;
    out.reserve(order.size());
    for (const std::size_t from : order) {
        out.push_back(entries[from]);
    }
    return out;
}

// The question "--" asks before clearing a non-empty list.
Notice clearListQuestion();

}  // namespace quillmark
