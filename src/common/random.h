#pragma once

#include <cstddef>
#include <random>

namespace quillmark {

// The one pseudo-random generator of the program: seeded from the system at
// start-up and handed to every core function that draws; tests seed it.
using Random = std::mt19937_64;

Random makeSystemSeededRandom();

// A whole number drawn uniformly from lo to hi, both included.
std::size_t randomBetween(Random& random, std::size_t lo, std::size_t hi);

}  // namespace quillmark
