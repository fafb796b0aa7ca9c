/*
 * Converts text through a phrase table by running parallel state machines, one per way of
 * splitting the input so far. Map flattens the table into every key and key prefix. feedMachine
 * advances one machine by a character and may fork a clone that waits for a longer phrase. feed
 * runs all machines and commits once every one sits on a segment boundary, and commit keeps the
 * reading with the fewest segments.
 */
#include "zhconv/reference_phrase_converter.h"

#include <algorithm>
#include <stdexcept>

namespace quillmark::reference {
namespace {

constexpr int kStart = 0, kEnd = 1, kFail = 2, kWaitTail = 3;
constexpr int kTail = 0, kError = 1, kMatchedSwitch = 2, kUnmatchedSwitch = 3, kConnector = 4;

int condition(const Map::Node& node) {
    if (node.haveChild && node.isTail) {
        return node.isOriginal ? kUnmatchedSwitch : kMatchedSwitch;
    }
    if (node.haveChild) {
        return kConnector;
    }
    return node.isTail ? kTail : kError;
}

}  // namespace

Map::Map(const ConvertTable& table) {
    std::map<std::u32string, std::u32string> keys;  // ascending; the later listing holds
    for (const auto& [key, value] : table) {
        keys[key] = value;
    }
    // Ascending order visits a prefix before its extensions, so a longer key later sets true over
    // the false written for the prefix itself.
    std::map<std::u32string, bool> haveChild;
    for (const auto& [key, value] : keys) {
        for (std::size_t i = 1; key.size() > 1 && i < key.size(); ++i) {
            haveChild[key.substr(0, i)] = true;
        }
        haveChild[key] = false;
    }
    // Each key and each proper prefix gets an entry; a prefix that is not a key has isTail false
    // and an empty replacement.
    for (const auto& [word, child] : haveChild) {
        const auto key = keys.find(word);
        entries_[word] =
            Entry{key != keys.end(), child, key != keys.end() ? key->second : std::u32string()};
    }
}

Map::Node Map::lookup(const std::u32string& word) const {
    const auto it = entries_.find(word);
    if (it == entries_.end()) {
        // Words outside the table pass through unchanged as tails marked original.
        return Node{word, word, true, false, true};
    }
    const Entry& e = it->second;
    return Node{word, e.replacement.empty() ? word : e.replacement, e.isTail, e.haveChild, false};
}

bool Converter::feedMachine(Machine& m, char32_t c, Machine& clone) {
    const Map::Node node = map_.lookup(m.pool + c);
    // emit closes the current segment; len counts segments, not characters.
    const auto emit = [&] {
        m.final += node.to;
        ++m.len;
        m.pool.clear();
        m.state = kEnd;
    };
    // The clone keeps the unfinished word in pool so a later character can complete the longer
    // phrase.
    const auto makeClone = [&] {
        clone = m;
        clone.state = kWaitTail;
        clone.pool = node.from;
    };
    const int cond = condition(node);
    if (cond == kError) {
        m.state = kFail;
        return false;
    }
    if (cond == kTail) {
        const bool originalLongWord = node.isOriginal && node.from.size() > 1;
        // A waiting clone whose extended word is not in the table has no phrase left to finish, so
        // it fails.
        if (m.state == kWaitTail && originalLongWord) {
            m.state = kFail;
        } else {
            emit();
        }
        return false;
    }
    if (m.state == kStart || m.state == kWaitTail) {
        if (cond == kMatchedSwitch) {
            makeClone();
            emit();
            return true;
        }
        if (m.state == kStart) {
            makeClone();
            emit();
            return true;
        }
        const std::u32string head = node.from.substr(0, node.from.size() - 1);
        if (m.pool != head) {  // is_follow
            m.state = kFail;
        } else {
            m.pool = node.from;
        }
        return false;
    }
    // A machine that just emitted starts a new segment with an empty pool and handles the same
    // character again.
    if (m.state == kEnd) {
        m.state = kStart;
        return feedMachine(m, c, clone);
    }
    throw std::logic_error("Translate States Machine have error with input data");
}

void Converter::feed(char32_t c) {
    std::vector<Machine> clones;
    for (Machine& machine : machines_) {
        Machine clone;
        if (feedMachine(machine, c, clone)) {
            clones.push_back(clone);
        }
    }
    // Clones are added after the loop so they do not consume c a second time.
    machines_.insert(machines_.end(), clones.begin(), clones.end());
    std::erase_if(machines_, [](const Machine& m) { return m.state == kFail; });
    widest_ = std::max(widest_, machines_.size());
    // All readings share this boundary, so the choice can be made early; an empty list also
    // commits and only resets.
    if (std::all_of(machines_.begin(), machines_.end(),
                    [](const Machine& m) { return m.state == kEnd; })) {
        commit();
    }
}

void Converter::commit() {
    if (!machines_.empty()) {
        // With a→A and ab→X, input ab leaves Ab with len 2 and X with len 1, so X wins; on ties
        // the first machine is kept.
        const auto best =
            std::min_element(machines_.begin(), machines_.end(),
                             [](const Machine& a, const Machine& b) { return a.len < b.len; });
        final_ += best->final;
    }
    machines_.assign(1, Machine{});
}

std::u32string Converter::convert(const std::u32string& text) {
    machines_.assign(1, Machine{});
    final_.clear();
    for (const char32_t c : text) {
        feed(c);
    }
    // Machines still inside a phrase are dropped; if none remain, commit appends nothing for the
    // last segment.
    std::erase_if(machines_, [](const Machine& m) { return m.state != kEnd; });
    commit();
    return final_;
}

}  // namespace quillmark::reference
