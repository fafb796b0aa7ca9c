/*
 * Holds a conversion table as a trie: entries_ records each node's depth, parent, last character
 * and flags, and values_ holds all replacement texts end to end. First characters are found
 * through rootPages_, one page number per block of code points pointing into rootSlots_, and
 * further characters through the open-addressing table edges_, keyed by parent id and character,
 * with a bit filter set for every edge. set_convert_map builds everything in order: all keys
 * first, then fillAlone and fillEdgeFlags copy node flags into root slots and edges, which is only
 * correct once every key is in.
 */
#include "zhconv/convert_map.h"

#include <algorithm>
#include <bit>

#include "text/utf.h"

namespace quillmark {
namespace {

// Helpers for text(), which prints a node as, for example, <Node, 'ab', 'cd', True, False>.
std::string quotedWord(std::u32string_view word) {
    std::string text(1, '\'');
    text += u32ToUtf8(word);
    text += '\'';
    return text;
}
const char* pythonBool(bool value) {
    return value ? "True" : "False";
}

}  // namespace

// A node that both ends a key and has longer keys is a switch point, matched or unmatched by
// is_original; one with neither flag gives ERROR.
NodeCondition Node::condition() const {
    if (have_child && is_tail) {
        return is_original ? NodeCondition::UNMATCHED_SWITCH : NodeCondition::MATCHED_SWITCH;
    }
    if (have_child) {
        return NodeCondition::CONNECTOR;
    }
    return is_tail ? NodeCondition::TAIL : NodeCondition::ERROR;
}

bool Node::is_original_long_word() const {
    return is_original && from_word.size() > 1;
}

// Compares chars with from_word minus its last character: for "abc" the head is "ab", so
// is_follow("ab") is false and any other text true.
bool Node::is_follow(std::u32string_view chars) const {
    const std::u32string_view head(from_word.data(), from_word.empty() ? 0 : from_word.size() - 1);
    return chars != head;
}

std::string Node::text() const {
    return "<Node, " + quotedWord(from_word) + ", " + quotedWord(to_word) + ", " +
           pythonBool(is_tail) + ", " + pythonBool(have_child) + ">";
}

ConvertMap::ConvertMap(std::string name, const ConvertTable& table) : name_(std::move(name)) {
    set_convert_map(table);
}

void ConvertMap::set_convert_map(const ConvertTable& table) {
    // Each key character makes at most one entry and each character after the first at most one
    // edge; keys "ab" and "abc" give bounds 5 and 3, while the trie needs 3 entries and 2 edges.
    std::size_t characters = 0;  // an upper bound of the entries
    std::size_t edges = 0;       // and of the strings longer than one character
    for (const auto& pair : table) {
        characters += pair.first.size();
        edges += pair.first.empty() ? 0 : pair.first.size() - 1;
    }
    maxKeyLength_ = 0;
    entries_.assign(1, Entry{});  // entry 0 stands for "not in the map"
    entries_.reserve(characters + 1);
    values_.clear();
    // Page number 0 means no page; rootSlots_ starts with one page of empty slots, so a code point
    // in an unmapped page reads an empty slot.
    rootPages_.assign(kCodePointLimit / kPageSize, 0);
    rootSlots_.assign(kPageSize, RootSlot{});
    // The size stays a power of two because slots are found by masking with size minus one.
    edges_.assign(std::bit_ceil(2 * edges + 64), Edge{});  // never grows while building
    childFilter_.assign((std::size_t{1} << kFilterBits) / 64, 0);
    edgeCount_ = 0;
    // Every key and beginning gets its entry; have-child is set whenever a
    // longer key passes through and never cleared, so the order of the
    // listing does not matter except that a later value replaces an earlier.
    for (const auto& [key, value] : table) {
        if (!key.empty()) {
            insertKey(key, value);
        }
    }
    fillAlone();
    fillEdgeFlags();
}

// Every node passed on the way down is marked as having a child. An empty value stores the key as
// its own value, and a repeated key points its entry at the newly appended value.
void ConvertMap::insertKey(const std::u32string& key, const std::u32string& value) {
    NodeId id = kNone;
    for (const char32_t c : key) {
        if (id != kNone) {
            entries_[id].hasChild = true;
        }
        id = insert(id, c);
    }
    Entry& entry = entries_[id];
    entry.isKey = true;
    entry.valueOffset = static_cast<std::uint32_t>(values_.size());
    values_ += value.empty() ? key : value;
    entry.valueLength = static_cast<std::uint32_t>(values_.size() - entry.valueOffset);
    maxKeyLength_ = std::max(maxKeyLength_, key.size());
}

// A word that is only the beginning of a key is found but not a tail, so it converts to itself.
Node ConvertMap::lookup(std::u32string_view word) const {
    Node node;
    node.from_word = word;
    const NodeId id = find(word);
    if (id == kNone) {
        node.to_word = word;
        return node;
    }
    node.to_word = isKey(id) ? value(id) : word;
    node.is_tail = isKey(id);
    node.have_child = hasChild(id);
    node.is_original = false;
    return node;
}

// An empty word never enters the loop and returns kNone.
ConvertMap::NodeId ConvertMap::find(std::u32string_view word) const {
    NodeId id = kNone;
    for (std::size_t i = 0; i < word.size(); ++i) {
        id = i == 0 ? root(word[0]) : child(id, word[i]);
        if (id == kNone) {
            return kNone;
        }
    }
    return id;
}

// Fills the text from its end, walking parents until the root, whose parent is kNone.
std::u32string ConvertMap::word(NodeId id) const {
    std::u32string text(entries_[id].depth, U'\0');
    for (std::size_t i = text.size(); id != kNone; id = entries_[id].parent) {
        text[--i] = entries_[id].last;
    }
    return text;
}

// Returns an existing node, so keys sharing a beginning share its nodes. The table grows before it
// would pass half full, and the edge key puts the parent id in the upper 32 bits and the character
// in the lower.
ConvertMap::NodeId ConvertMap::insert(NodeId parent, char32_t c) {
    const NodeId existing = parent == kNone ? root(c) : child(parent, c);
    if (existing != kNone) {
        return existing;
    }
    const auto id = static_cast<NodeId>(entries_.size());
    entries_.push_back(Entry{
        .depth = parent == kNone ? 1 : entries_[parent].depth + 1, .parent = parent, .last = c});
    if (parent == kNone) {
        setRoot(c, id);
    } else {
        if (2 * (edgeCount_ + 1) > edges_.size()) {
            growEdges();
        }
        placeEdge((std::uint64_t{parent} << 32) | c, id);
    }
    return id;
}

// New pages are numbered from 1 upward by appending a page of empty slots.
void ConvertMap::setRoot(char32_t c, NodeId id) {
    std::uint16_t& page = rootPages_[c / kPageSize];
    if (page == 0) {
        page = static_cast<std::uint16_t>(rootSlots_.size() / kPageSize);
        rootSlots_.resize(rootSlots_.size() + kPageSize, RootSlot{});
    }
    rootSlots_[page * kPageSize + c % kPageSize].node = id;
}

// Packs a root's answer into one word: the child bit, then the character itself when it is no key,
// its one-character value, or the long bit for a longer value. Key "a" with value "b" stores 'b';
// with value "xy" it stores the long bit.
void ConvertMap::fillAlone() {
    for (RootSlot& slot : rootSlots_) {
        if (slot.node == kNone) {
            continue;
        }
        const Entry& entry = entries_[slot.node];
        slot.alone = entry.hasChild ? RootSlot::kChildBit : 0;
        if (!entry.isKey) {
            slot.alone |= entry.last;
        } else if (entry.valueLength == 1) {
            slot.alone |= values_[entry.valueOffset];
        } else {
            slot.alone |= RootSlot::kLongBit;
        }
    }
}

// Key 0 marks an empty slot; real keys are never 0 because node ids start at 1, putting a nonzero
// parent in the upper bits.
void ConvertMap::fillEdgeFlags() {
    for (Edge& edge : edges_) {
        if (edge.key != 0) {
            edge.child.isKey = isKey(edge.child.node);
            edge.child.hasChild = hasChild(edge.child.node);
        }
    }
}

// Linear probing, wrapping by the mask, until an empty slot is found.
void ConvertMap::placeEdge(std::uint64_t key, NodeId child) {
    std::size_t slot = edgeSlot(key);
    while (edges_[slot].key != 0) {
        slot = (slot + 1) & (edges_.size() - 1);
    }
    edges_[slot] = Edge{key, Child{child}};
    ++edgeCount_;
    const std::uint64_t bit = filterBit(key);
    childFilter_[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

// Rehashes every edge into a table twice the size; the filter is not cleared, and its bits stay
// right because the keys do not change.
void ConvertMap::growEdges() {
    std::vector<Edge> old(edges_.size() * 2);
    old.swap(edges_);
    edgeCount_ = 0;
    for (const Edge& edge : old) {
        if (edge.key != 0) {
            placeEdge(edge.key, edge.child.node);
        }
    }
}

}  // namespace quillmark
