#include "zhconv/phrase_converter.h"

#include <algorithm>

#include "text/utf.h"

namespace quillmark {

using NodeId = ConvertMap::NodeId;

StatesMachine StatesMachine::clone(NodeId pool) const {
    StatesMachine copy = *this;
    copy.state = MachineState::WAIT_TAIL;
    copy.pool = pool;
    copy.newPiece = kNoNewPiece;
    return copy;
}

void StatesMachine::emit(NodeId node) {
    newPiece = node;
    ++len;
    state = MachineState::END;
    pool = ConvertMap::kNone;
}

namespace {

[[noreturn]] void raiseFedAfterFailing(const ConvertMap& map, NodeId pool, char32_t c) {
    const std::u32string word = pool == ConvertMap::kNone ? std::u32string() : map.word(pool);
    throw StatesMachineException("Translate States Machine have error with input data " +
                                 map.lookup(word + c).text());
}

}  // namespace

bool StatesMachine::feed(char32_t c, const ConvertMap& map, StatesMachine& made) {
    if (state == MachineState::FAIL) {
        raiseFedAfterFailing(map, pool, c);
    }
    if (state == MachineState::WAIT_TAIL) {
        const ConvertMap::Child next = map.childEntry(pool, c);
        if (next.node == ConvertMap::kNone) {
            state = MachineState::FAIL;  // the begun phrase does not go on this way
            return false;
        }
        if (!next.isKey) {
            pool = next.node;  // a longer beginning: keep waiting
            return false;
        }
        if (next.hasChild) {
            made = clone(next.node);
        }
        emit(next.node);
        return next.hasChild;
    }
    // START, or END fed again from START: the character begins a piece, which
    // is one character (kNone) unless it is a key with a longer value.
    const ConvertMap::RootSlot& slot = map.rootSlot(c);
    if (slot.hasChild()) {
        made = clone(slot.node);
    }
    emit((slot.alone & ConvertMap::RootSlot::kLongBit) != 0 ? slot.node : ConvertMap::kNone);
    return slot.hasChild();
}

std::optional<StatesMachine> StatesMachine::feed(char32_t c, const ConvertMap& map) {
    StatesMachine made;
    return feed(c, map, made) ? std::optional(made) : std::nullopt;
}

Converter::Converter(std::string_view to_encoding) : map_(MAPS().find(to_encoding)) {
    if (!map_) {
        throw Error("no conversion map is registered under \"" + std::string(to_encoding) + "\"");
    }
    start();
}

Converter::Converter(std::shared_ptr<const ConvertMap> map) : map_(std::move(map)) {
    start();
}

void Converter::start() {
    machines_.assign(1, StatesMachine{});
    pieces_.assign(1, Piece{});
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

// Feeds every machine in list order and rebuilds the list in the same pass:
// failed machines go, the clones follow every machine there was in the order
// of their makers, and of the machines in END only the best stays (fewest
// pieces, earliest on a tie): the others' futures are the same pieces added
// to a worse start, so they can never win. Waiting machines never share a
// pool — a phrase is begun at a position only by the one machine in END
// before it, so each start has one waiting reading — which leaves nothing
// else to merge and bounds the list by the longest key.
void Converter::step(char32_t c) {
    idle_ = false;
    std::size_t kept = 0;
    std::size_t end = kNoEnd;  // where the best machine in END is kept
    const std::size_t count = machines_.size();
    // Clones are appended behind the machines being fed and moved up after.
    for (std::size_t i = 0; i < count; ++i) {
        StatesMachine machine = machines_[i];
        if (auto made = machine.feed(c, *map_)) {
            machines_.push_back(*made);
        }
        if (machine.state == MachineState::FAIL) {
            continue;
        }
        if (machine.state == MachineState::END && end != kNoEnd) {
            if (machines_[end].len <= machine.len) {
                continue;
            }
            std::copy(machines_.begin() + static_cast<std::ptrdiff_t>(end + 1),
                      machines_.begin() + static_cast<std::ptrdiff_t>(kept),
                      machines_.begin() + static_cast<std::ptrdiff_t>(end));
            --kept;
        }
        if (machine.state == MachineState::END) {
            end = kept;
        }
        machines_[kept++] = machine;
    }
    for (std::size_t from = count; from < machines_.size(); ++from) {
        machines_[kept++] = machines_[from];
    }
    machines_.resize(kept);
    if (end != kNoEnd) {
        const char32_t alone = map_->rootSlot(c).aloneChar();
        machines_[end].storeNewPiece(alone != 0 ? alone : c, pieces_);
    }
    if (machines_.size() == (end == kNoEnd ? 0 : 1)) {
        commit();  // every machine is in END
    }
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
    idle_ = true;
}

// The chain runs backwards: measure it, then fill the result from its end.
void Converter::emitChain(std::uint32_t lastPiece) {
    const ConvertMap& map = *map_;
    std::size_t length = 0;
    for (std::uint32_t i = lastPiece; i != 0; i = pieces_[i].previous) {
        length += pieces_[i].node == ConvertMap::kNone ? 1 : map.value(pieces_[i].node).size();
    }
    const std::size_t start = final_.size();
    final_.resize(start + length);
    char32_t* out = final_.data() + start + length;
    for (std::uint32_t i = lastPiece; i != 0; i = pieces_[i].previous) {
        const Piece& piece = pieces_[i];
        if (piece.node == ConvertMap::kNone) {
            *--out = piece.single;
        } else {
            const std::u32string_view value = map.value(piece.node);
            out -= value.size();
            std::copy(value.begin(), value.end(), out);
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
