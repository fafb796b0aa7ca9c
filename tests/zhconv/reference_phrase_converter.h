#pragma once

#include <map>
#include <string>
#include <vector>

#include "zhconv/conversion_tables.h"

namespace quillmark::reference {

// The engine as literally as it is described: every reading keeps its own
// machine with its own copy of the emitted text, and nothing is merged, so
// the work can grow exponentially on dense overlapping phrases. Kept only to
// check the real engine against.

struct Entry {
    bool isTail = false;
    bool haveChild = false;
    std::u32string replacement;
};

class Map {
  public:
    explicit Map(const ConvertTable& table);
    struct Node {
        std::u32string from, to;
        bool isTail = true, haveChild = false, isOriginal = true;
    };
    Node lookup(const std::u32string& word) const;
    std::size_t size() const { return entries_.size(); }

  private:
    std::map<std::u32string, Entry> entries_;
};

struct Machine {
    int state = 0;  // START 0, END 1, FAIL 2, WAIT_TAIL 3
    std::u32string final;
    std::size_t len = 0;
    std::u32string pool;
};

class Converter {
  public:
    explicit Converter(const Map& map) : map_(map) { machines_.emplace_back(); }
    std::u32string convert(const std::u32string& text);
    // The longest machine list seen, to show how far the literal engine grows.
    std::size_t widest() const { return widest_; }

  private:
    bool feedMachine(Machine& machine, char32_t c, Machine& clone);
    void feed(char32_t c);
    void commit();

    const Map& map_;
    std::vector<Machine> machines_;
    std::u32string final_;
    std::size_t widest_ = 0;
};

}  // namespace quillmark::reference
