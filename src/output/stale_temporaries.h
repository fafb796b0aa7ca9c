#pragma once

#include <cstddef>
#include <filesystem>

namespace quillmark {

// Temporaries a killed run of ours left beside their targets (kill -9, a
// power cut) are removed by the next run that writes into their folder: a
// regular file named exactly as ours, whose process is gone or is no
// process of ours. A temporary of a living quillmark process is never
// touched. Each folder is looked at once per run, however many files the
// run writes there; thread-safe.
void sweepStaleTemporariesOnce(const std::filesystem::path& folder);

// A new run: every folder is looked at again at its first write.
void forgetSweptFolders();

// Whether the process is one of ours that still runs (a program of this
// project, by its executable or its name); when that cannot be told, it
// counts as ours.
bool isLivingProcessOfOurs(long processId);

// How many folders were looked at so far (for tests).
std::size_t folderSweepCount();

}  // namespace quillmark
