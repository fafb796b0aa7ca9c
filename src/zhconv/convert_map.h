#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zhconv/conversion_tables.h"

namespace quillmark {

// How a looked-up string behaves in a reading.
enum class NodeCondition : int {
    TAIL = 0,              // ends a piece and cannot be extended
    ERROR = 1,             // neither a piece nor the beginning of one
    MATCHED_SWITCH = 2,    // a key that also begins a longer key
    UNMATCHED_SWITCH = 3,  // a string outside the table that begins a longer key
    CONNECTOR = 4,         // a proper beginning of a key that is not itself a key
};

// What looking a string up in a ConvertMap gives.
struct Node {
    std::u32string from_word;
    std::u32string to_word;
    bool is_tail = true;
    bool have_child = false;
    bool is_original = true;

    NodeCondition condition() const;
    bool is_original_long_word() const;
    bool is_follow(std::u32string_view chars) const;
    // "<Node, 'from', 'to', True, False>", for error messages.
    std::string text() const;
};

// A conversion table prepared for the engine: every key and every proper
// beginning of a key, with is-tail (the string is a key), have-child (a longer
// key begins with it) and the replacement.
//
// Stored as a flat trie over code points: one-character strings through a
// two-level table indexed by code point, longer ones through an
// open-addressing table keyed by (parent, character). Lookups never allocate.
class ConvertMap {
  public:
    using NodeId = std::uint32_t;  // 0: the string is not in the map
    static constexpr NodeId kNone = 0;

    explicit ConvertMap(std::string name, const ConvertTable& table = {});

    // (Re)builds the map from a table in listing order; a later listing of a
    // key replaces an earlier one.
    void set_convert_map(const ConvertTable& table);

    Node lookup(std::u32string_view word) const;
    bool contains(std::u32string_view word) const { return find(word) != kNone; }
    std::size_t size() const { return entries_.size() - 1; }
    const std::string& name() const { return name_; }
    std::size_t max_key_length() const { return maxKeyLength_; }

    // The trie, as the engine walks it.
    // A one-character string: its entry, and what most characters of a text
    // need without looking further.
    struct RootSlot {
        static constexpr std::uint32_t kChildBit = 1u << 31;  // a longer key begins with it
        static constexpr std::uint32_t kLongBit = 1u << 30;   // its value is longer
        static constexpr std::uint32_t kCharMask = 0x1FFFFF;
        NodeId node = kNone;
        // The one character the string gives as a piece of its own (its value,
        // or itself when it is only a beginning), 0 when it is not in the map
        // or its value is longer; and the two bits above.
        std::uint32_t alone = 0;

        bool hasChild() const { return (alone & kChildBit) != 0; }
        char32_t aloneChar() const { return alone & kCharMask; }
    };
    const RootSlot& rootSlot(char32_t c) const {
        static constexpr RootSlot kEmpty{};
        if (c >= kCodePointLimit) {
            return kEmpty;
        }
        return rootSlots_[rootPages_[c / kPageSize] * kPageSize + c % kPageSize];
    }
    NodeId root(char32_t c) const { return rootSlot(c).node; }
    // Whether parent followed by c is in the map; a small bit filter answers
    // most "no" without touching the edge table.
    bool continues(NodeId parent, char32_t c) const {
        return mayContinue(parent, c) && child(parent, c) != kNone;
    }
    // False only when parent followed by c is surely not in the map.
    bool mayContinue(NodeId parent, char32_t c) const {
        const std::uint64_t bit = filterBit((std::uint64_t{parent} << 32) | c);
        return (childFilter_[bit / 64] >> (bit % 64) & 1) != 0;
    }
    // A longer string's entry with its two flags, straight from the edge.
    struct Child {
        NodeId node = kNone;
        bool isKey = false;
        bool hasChild = false;
    };
    Child childEntry(NodeId parent, char32_t c) const {
        const std::uint64_t key = (std::uint64_t{parent} << 32) | c;
        for (std::size_t slot = edgeSlot(key);; slot = (slot + 1) & (edges_.size() - 1)) {
            if (edges_[slot].key == key) {
                return edges_[slot].child;
            }
            if (edges_[slot].key == 0) {
                return Child{};
            }
        }
    }
    NodeId child(NodeId parent, char32_t c) const { return childEntry(parent, c).node; }
    NodeId find(std::u32string_view word) const;
    bool isKey(NodeId id) const { return entries_[id].isKey; }
    bool hasChild(NodeId id) const { return entries_[id].hasChild; }
    std::size_t depth(NodeId id) const { return entries_[id].depth; }
    void appendValue(NodeId id, std::u32string& out) const {
        const Entry& e = entries_[id];
        if (e.valueLength == 1) {
            out += values_[e.valueOffset];
        } else {
            out.append(values_, e.valueOffset, e.valueLength);
        }
    }
    // The string an entry stands for.
    std::u32string word(NodeId id) const;
    // A key's replacement; a key listed with an empty value stands for itself.
    std::u32string_view value(NodeId id) const {
        const Entry& e = entries_[id];
        return {values_.data() + e.valueOffset, e.valueLength};
    }

  private:
    struct Entry {
        std::uint32_t valueOffset = 0;
        std::uint32_t valueLength = 0;
        std::uint32_t depth = 0;
        NodeId parent = kNone;
        char32_t last = 0;  // the string's last character
        bool isKey = false;
        bool hasChild = false;
    };
    struct Edge {
        std::uint64_t key = 0;  // parent << 32 | character; 0 marks a free slot
        Child child;
    };

    void insertKey(const std::u32string& key, const std::u32string& value);
    NodeId insert(NodeId parent, char32_t c);
    void setRoot(char32_t c, NodeId id);
    void fillAlone();
    void fillEdgeFlags();
    void placeEdge(std::uint64_t key, NodeId child);
    void growEdges();
    std::size_t edgeSlot(std::uint64_t key) const {
        // Fibonacci hashing: the table size is a power of two.
        const std::uint64_t mixed = key * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(mixed >> 32) & (edges_.size() - 1);
    }

    static std::uint64_t filterBit(std::uint64_t key) {
        return (key * 0xC2B2AE3D27D4EB4Full) >> (64 - kFilterBits);
    }

    static constexpr int kFilterBits = 16;
    static constexpr char32_t kCodePointLimit = 0x110000;
    static constexpr std::size_t kPageSize = 256;

    std::string name_;
    std::size_t maxKeyLength_ = 0;
    std::vector<Entry> entries_;
    std::u32string values_;
    std::vector<std::uint16_t> rootPages_;    // code point >> 8 -> page number, 0: empty page
    std::vector<RootSlot> rootSlots_;         // pages of 256
    std::vector<Edge> edges_;                 // size a power of two
    std::vector<std::uint64_t> childFilter_;  // a bit per filterBit of every edge
    std::size_t edgeCount_ = 0;
};

}  // namespace quillmark
