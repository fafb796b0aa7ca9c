#include "zhconv/langconv.h"

#include <algorithm>

#include "text/utf.h"

namespace quillmark {

using NodeId = ConvertMap::NodeId;

StatesMachine StatesMachine::clone(NodeId pool) const {
    StatesMachine copy = *this;
    copy.state = MachineState::WAIT_TAIL;
    copy.pool = pool;
    return copy;
}

void StatesMachine::emit(NodeId node, std::vector<Piece>& pieces) {
    pieces.push_back(Piece{lastPiece, node});
    lastPiece = static_cast<std::uint32_t>(pieces.size() - 1);
    ++len;
    state = MachineState::END;
    pool = ConvertMap::kNone;
}

std::optional<StatesMachine> StatesMachine::feed(char32_t c, const ConvertMap& map,
                                                 std::vector<Piece>& pieces) {
    std::optional<StatesMachine> made;
    if (state == MachineState::FAIL) {
        const std::u32string word = pool == ConvertMap::kNone ? std::u32string() : map.word(pool);
        throw StatesMachineException("Translate States Machine have error with input data " +
                                     map.lookup(word + c).text());
    }
    if (state == MachineState::WAIT_TAIL) {
        const NodeId next = map.child(pool, c);
        if (next == ConvertMap::kNone) {
            state = MachineState::FAIL;  // the begun phrase does not go on this way
        } else if (!map.isKey(next)) {
            pool = next;  // a longer beginning: keep waiting
        } else {
            if (map.hasChild(next)) {
                made = clone(next);
            }
            emit(next, pieces);
        }
        return made;
    }
    // START, or END fed again from START: the character begins a piece.
    const NodeId node = map.root(c);
    if (node != ConvertMap::kNone && map.hasChild(node)) {
        made = clone(node);
    }
    emit(node != ConvertMap::kNone && map.isKey(node) ? node : ConvertMap::kNone, pieces);
    return made;
}

Converter::Converter(std::string_view to_encoding) : map_(MAPS().find(to_encoding)) {
    if (!map_) {
        throw Error("no conversion map is registered under \"" + std::string(to_encoding) + "\"");
    }
    start();
}

Converter::Converter(std::shared_ptr<const ConvertMap> map) : map_(std::move(map)) { start(); }

void Converter::start() {
    machines_.assign(1, StatesMachine{});
    pieces_.assign(1, Piece{});
    pending_.clear();
    final_.clear();
    idle_ = true;
}

const std::u32string& Converter::feed(char32_t c) {
    if (!passesAlone(c)) {
        step(c);
    }
    return final_;
}

void Converter::end() {
    std::erase_if(machines_, [](const StatesMachine& m) { return m.state != MachineState::END; });
    commit();
}

void Converter::feedText(std::u32string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (idle_) {
            i = passAlone(text, i);
        }
        if (i < text.size()) {
            step(text[i++]);
        }
    }
}

// With nothing pending, a character is a piece of its own unless a phrase it
// begins goes on with the next character: then every reading waiting for a
// phrase fails at once and nothing is pending again. This emits such
// characters, straight into the result, up to the first one that needs the
// machines, and returns its position.
std::size_t Converter::passAlone(std::u32string_view text, std::size_t i) {
    using Slot = ConvertMap::RootSlot;
    const ConvertMap& map = *map_;
    constexpr std::size_t kBlock = 256;
    while (i < text.size()) {
        const std::size_t blockEnd = std::min(text.size(), i + kBlock);
        const std::size_t base = final_.size();
        final_.resize(base + (blockEnd - i));
        char32_t* out = final_.data() + base;
        for (; i < blockEnd; ++i) {
            // Written without branches on the character's kind: in prose they
            // would be mispredicted half of the time.
            const char32_t c = text[i];
            const Slot& slot = map.rootSlot(c);
            const bool atEnd = i + 1 == text.size();
            const char32_t next = text[atEnd ? i : i + 1];
            const bool hasChild = (slot.alone & Slot::kChildBit) != 0;
            const bool isLong = (slot.alone & Slot::kLongBit) != 0;
            if (isLong | (hasChild & (atEnd | map.mayContinue(slot.node, next)))) {
                if (isLong || atEnd || map.child(slot.node, next) != ConvertMap::kNone) {
                    break;
                }
            }
            const char32_t alone = slot.aloneChar();
            *out++ = alone | (c & (0u - static_cast<char32_t>(alone == 0)));
        }
        final_.resize(static_cast<std::size_t>(out - final_.data()));
        if (i < blockEnd) {
            break;
        }
    }
    return i;
}

const std::u32string& Converter::convert(std::u32string_view text) {
    start();
    feedText(text);
    end();
    return final_;
}

// With nothing pending, a character that begins no longer key is a reading
// of its own that commits at once: emit it without the machinery.
bool Converter::passesAlone(char32_t c) {
    if (!idle_) {
        return false;
    }
    const ConvertMap::RootSlot& slot = map_->rootSlot(c);
    if (slot.hasChild()) {
        return false;
    }
    if (slot.node != ConvertMap::kNone && slot.aloneChar() == 0) {
        map_->appendValue(slot.node, final_);
    } else {
        final_ += slot.node == ConvertMap::kNone ? c : slot.aloneChar();
    }
    return true;
}

void Converter::step(char32_t c) {
    idle_ = false;
    pending_ += c;
    clones_.clear();
    for (StatesMachine& machine : machines_) {
        if (auto made = machine.feed(c, *map_, pieces_)) {
            clones_.push_back(*made);
        }
    }
    std::erase_if(machines_, [](const StatesMachine& m) { return m.state == MachineState::FAIL; });
    machines_.insert(machines_.end(), clones_.begin(), clones_.end());
    collapse();
    const bool settled = std::all_of(machines_.begin(), machines_.end(), [](const auto& m) {
        return m.state == MachineState::END;
    });
    if (settled) {
        commit();
    }
}

// Of the machines in one state with one pool only the best can ever win:
// the others' futures are the same pieces added to a worse start.
void Converter::collapse() {
    const auto beats = [](const StatesMachine& a, const StatesMachine& b) {
        return a.state == b.state && a.pool == b.pool && a.len <= b.len;
    };
    std::size_t kept = 0;
    for (std::size_t i = 0; i < machines_.size(); ++i) {
        bool dominated = false;
        for (std::size_t j = 0; j < machines_.size() && !dominated; ++j) {
            const bool earlierOrFewer = j < i || machines_[j].len < machines_[i].len;
            dominated = j != i && beats(machines_[j], machines_[i]) && earlierOrFewer;
        }
        if (!dominated) {
            machines_[kept++] = machines_[i];
        }
    }
    machines_.resize(kept);
}

void Converter::commit() {
    if (!machines_.empty()) {
        const auto best = std::min_element(
            machines_.begin(), machines_.end(),
            [](const StatesMachine& a, const StatesMachine& b) { return a.len < b.len; });
        emitChain(best->lastPiece);
    }
    machines_.assign(1, StatesMachine{});
    pieces_.resize(1);
    pending_.clear();
    idle_ = true;
}

void Converter::emitChain(std::uint32_t lastPiece) {
    chain_.clear();
    for (std::uint32_t i = lastPiece; i != 0; i = pieces_[i].previous) {
        chain_.push_back(i);
    }
    std::size_t position = 0;
    for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
        const NodeId node = pieces_[*it].node;
        if (node == ConvertMap::kNone) {
            final_ += pending_[position++];
        } else {
            map_->appendValue(node, final_);
            position += map_->depth(node);
        }
    }
}

void MapRegistry::put(std::shared_ptr<const ConvertMap> map) {
    const std::lock_guard lock(mutex_);
    const std::string name = map->name();
    maps_[name] = std::move(map);
}

std::shared_ptr<const ConvertMap> MapRegistry::find(std::string_view name) const {
    const std::lock_guard lock(mutex_);
    const auto it = maps_.find(name);
    return it == maps_.end() ? nullptr : it->second;
}

MapRegistry& MAPS() {
    static MapRegistry registry;
    return registry;
}

void registery(const std::string& name, const ConvertTable& table) {
    MAPS().put(std::make_shared<const ConvertMap>(name, table));
}

}  // namespace quillmark
