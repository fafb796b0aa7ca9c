#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/batch_runner.h"
#include "common/notice.h"
#include "common/random.h"
#include "output/output_batch.h"
#include "watermark/watermark_placement.h"

namespace quillmark {

inline constexpr std::string_view kInsertWatermarkTitle = "插入水印";

struct WatermarkInsertion {
    std::size_t watermarks = 0;          // in the files replaced
    std::size_t done = 0;                // files looked at, the first ones of the list
    std::size_t listed = 0;              // files in the list
    std::vector<std::string> unchanged;  // why each file left as it was could not be changed
    std::vector<std::string> notKept;    // replaced, but owner, mode or folder flush not kept
    bool cancelled = false;
};

// The refusals of the insertion, in their order: an empty list, then the
// settings' own (checkWatermarkSettings).
std::optional<Notice> checkWatermarkInsertion(const std::vector<std::string>& files,
                                              const WatermarkSettings& settings);

// Puts watermarks into every listed file, on settings' threads, each file's
// draws from its own generator seeded from random in list order. A file is
// replaced only once its whole new text is encoded in its detected label, and
// durably, a batch at a time; a file that cannot be read, whose new text its
// label cannot hold, or that another program changed meanwhile keeps its old
// content and its watermarks are not counted. A file that got no watermark
// is not rewritten.
WatermarkInsertion insertWatermarks(const std::vector<std::string>& files,
                                    const WatermarkSettings& settings, Random& random,
                                    const RunSettings& run = {},
                                    std::optional<OutputBatch::Failure> failureForTesting = {});

// The messages after an insertion: the count ("成功插入{}个水印！" only when
// every file that could take watermarks took them), in the same message the
// files left unchanged and, after a cancel, that the run was cancelled; then
// the files replaced without their owner or mode.
std::vector<Notice> watermarkInsertionNotices(const WatermarkInsertion& insertion);

}  // namespace quillmark
