#!/usr/bin/env bash
# The UTF-8 check and decoding, in process, on a Chinese novel of the corpus:
# each path this processor has (byte by byte, SSE2, AVX2), median of 5 runs.
#
#   bash bench/bench_utf8.sh [benchmark flags]   (after building bench_utf8)
#
# Needs only the "novels" part of the corpus.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BENCH_UTF8=$BUILD/bench/bench_utf8
[ -x "$BENCH_UTF8" ] || { echo "build bench_utf8 first (cmake --build build --target bench_utf8)" >&2; exit 1; }

ensure_corpus novels
echo "load: $(uptime)"
"$BENCH_UTF8" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@" \
    "$CORPUS/novels/utf8/novel_01.txt"
