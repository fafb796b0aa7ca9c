#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "zhconv/conversion_tables.h"
#include "zhconv/convert_map.h"

namespace quillmark {

// The simplified/traditional conversion engine. Where phrases of the table
// overlap it follows every reading in parallel, one StatesMachine each, and
// at every point where no phrase is pending keeps the reading made of the
// fewest pieces (on a tie, the one begun first).
//
// Readings that are in the same state with the same begun phrase behave alike
// from then on, so only the best of them (fewest pieces, earliest on a tie —
// the one a commit would pick) is kept. That bounds the machine list by the
// longest key and makes a conversion linear in the text, with exactly the
// output of the full list.

enum class MachineState : int {
    START = 0,      // at a piece boundary, nothing pending
    END = 1,        // has just emitted a piece
    FAIL = 2,       // the reading turned out impossible
    WAIT_TAIL = 3,  // collecting the characters of a begun phrase
};

class StatesMachineException : public Error {
  public:
    using Error::Error;
};

// One emitted piece: a key of the map (its value is emitted) or, for kNone,
// one character: a one-character value, or the input character passed
// through. Pieces form chains back to the commit.
struct Piece {
    std::uint32_t previous = 0;  // 0: the first piece since the commit
    ConvertMap::NodeId node = ConvertMap::kNone;
    char32_t single = 0;  // for kNone
};

// One reading of the input since the last commit. Its emitted text (`final`)
// is the chain of pieces ending at lastPiece in the converter's piece list,
// followed by newPiece when the last step emitted one: the converter stores
// that piece only for a machine that survives the step.
struct StatesMachine {
    static constexpr std::uint32_t kNoNewPiece = 0xFFFFFFFF;

    MachineState state = MachineState::START;
    ConvertMap::NodeId pool = ConvertMap::kNone;  // the begun phrase, in WAIT_TAIL
    std::uint32_t len = 0;                        // pieces emitted since the commit
    std::uint32_t lastPiece = 0;
    std::uint32_t newPiece = kNoNewPiece;  // the node of the piece just emitted

    // A copy that waits for the longer phrase `pool`.
    StatesMachine clone(ConvertMap::NodeId pool) const;
    // Advances by one character; returns the clone the step makes, if any.
    // Throws StatesMachineException when fed after it failed.
    std::optional<StatesMachine> feed(char32_t c, const ConvertMap& map);
    // The same, writing the clone to made; returns whether it made one.
    bool feed(char32_t c, const ConvertMap& map, StatesMachine& made);
    // Moves the piece just emitted into the piece list; single is what a
    // one-character piece of this step gives.
    void storeNewPiece(char32_t single, std::vector<Piece>& pieces) {
        if (newPiece != kNoNewPiece) {
            pieces.push_back(
                Piece{lastPiece, newPiece, newPiece == ConvertMap::kNone ? single : 0});
            lastPiece = static_cast<std::uint32_t>(pieces.size() - 1);
            newPiece = kNoNewPiece;
        }
    }

  private:
    void emit(ConvertMap::NodeId node);
};

class Converter {
  public:
    // Throws Error when no map is registered under the name.
    explicit Converter(std::string_view to_encoding);
    explicit Converter(std::shared_ptr<const ConvertMap> map);

    void start();
    // Returns the text committed so far.
    const std::u32string& feed(char32_t c);
    void end();
    // start, feed every character, end; returns the committed text.
    const std::u32string& convert(std::u32string_view text);
    const std::u32string& get_result() const { return final_; }
    // feed for every character of a piece of the text, which may come in pieces.
    void feedText(std::u32string_view text);
    // Hands the committed text over without a copy.
    std::u32string takeResult() { return std::move(final_); }
    // Swaps the committed text into out and continues with out's old buffer
    // emptied, so a stream recycles two buffers.
    void takeResult(std::u32string& out) {
        out.swap(final_);
        final_.clear();
    }
    const std::string& to_encoding() const { return map_->name(); }

  private:
    bool passesAlone(char32_t c);
    std::size_t passAlone(std::u32string_view text, std::size_t i);
    void step(char32_t c);
    void commit();
    void emitChain(std::uint32_t lastPiece);

    std::shared_ptr<const ConvertMap> map_;
    static constexpr std::size_t kNoEnd = ~std::size_t{0};

    std::vector<StatesMachine> machines_;
    std::vector<Piece> pieces_;
    std::u32string final_;
    bool idle_ = true;  // the machine list is one fresh machine
};

// The registry of conversion maps by table name.
class MapRegistry {
  public:
    void put(std::shared_ptr<const ConvertMap> map);
    // Null when nothing is registered under the name.
    std::shared_ptr<const ConvertMap> find(std::string_view name) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const ConvertMap>, std::less<>> maps_;
};

MapRegistry& MAPS();

// Builds the map of a table and registers it under name, replacing an earlier one.
void registery(const std::string& name, const ConvertTable& table);

}  // namespace quillmark
