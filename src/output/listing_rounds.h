#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/batch_runner.h"

namespace quillmark {

// The list's positions in rounds: the n-th listing of a file is in round n,
// so that run one round after another, each one's writes on disk before the
// next, a file listed twice is read again only after its first rewrite, as
// one file after another would have it. Two names of one file (a symbolic
// link, a hard link, "a/../x.txt") count as the same file; a name that
// names no file counts by its path resolved as far as it exists. Each round
// keeps list order.
std::vector<std::vector<std::size_t>> listingRounds(const std::vector<std::string>& files);

// A round's run settings within the whole run: its progress counts on from
// the files of the rounds before it.
RunSettings roundSettings(const RunSettings& run, std::size_t before, std::size_t total);

}  // namespace quillmark
