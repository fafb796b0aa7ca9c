# Shared set-up for the benchmark scripts (sourced, not run).
#   QUILLMARK_BUILD   build folder holding src/cli/quillmark-cli (default: build)
#   BENCH_DIR         where the corpus and scratch files go (default: /tmp/quillmark-bench)
#   CORPUS_TOOL       the corpus generator (default: ../shared/bench/make_corpus.py)
#   RUNS              timed runs per job (default: 5)
set -euo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(realpath -m "${QUILLMARK_BUILD:-$REPO/build}")
CLI=$BUILD/src/cli/quillmark-cli
BENCH_DIR=$(realpath -m "${BENCH_DIR:-/tmp/quillmark-bench}")
CORPUS=$BENCH_DIR/corpus
CORPUS_TOOL=${CORPUS_TOOL:-$REPO/../shared/bench/make_corpus.py}
RUNS=${RUNS:-5}
RESULTS=$BENCH_DIR/results
mkdir -p "$RESULTS"
export LC_ALL=C.UTF-8

need() {
    local missing=()
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing benchmark tools: ${missing[*]}" >&2
        local sudo_cmd=()
        [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
        "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
    fi
}

# ensure_corpus PART...: generates the parts (novels, big, small, edge, rename)
# that are not there yet. The corpus is reused between runs and never goes
# into git; each part has its own random stream, so parts made apart are
# byte-identical to parts made together.
ensure_corpus() {
    local missing=()
    for part in "$@"; do
        [ -d "$CORPUS/$part" ] || missing+=("$part")
    done
    [ ${#missing[@]} -eq 0 ] && return
    [ -f "$CORPUS_TOOL" ] || { echo "corpus generator not found: $CORPUS_TOOL (set CORPUS_TOOL)" >&2; exit 1; }
    local IFS=,
    python3 "$CORPUS_TOOL" "$CORPUS" --parts "${missing[*]}" >&2
}

ensure_cli() {
    [ -x "$CLI" ] || { echo "build quillmark-cli first (make build), or set QUILLMARK_BUILD" >&2; exit 1; }
}

# timed NAME COMMAND...: hyperfine with one warm-up, JSON under $RESULTS.
timed() {
    local name=$1
    shift
    hyperfine --style basic --shell bash --warmup 1 --runs "$RUNS" \
        --export-json "$RESULTS/$name.json" "$@"
}

# peak_rss_kib COMMAND...: the peak resident memory of one run, in KiB.
peak_rss_kib() {
    /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1
}
