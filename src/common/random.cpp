#include "common/random.h"

namespace quillmark {

Random makeSystemSeededRandom() {
    std::random_device device;
    // Four device draws pass through a seed_seq, which spreads them over the generator's whole
    // state.
    std::seed_seq seed{device(), device(), device(), device()};
    return Random(seed);
}

std::size_t randomBetween(Random& random, std::size_t lo, std::size_t hi) {
    // lo must not exceed hi, as uniform_int_distribution requires.
    return std::uniform_int_distribution<std::size_t>(lo, hi)(random);
}

}  // namespace quillmark
