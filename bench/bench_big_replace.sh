#!/usr/bin/env bash
# The peak memory of `replace` on one big file, against the file's size:
# the 64 MiB novel copied end to end to about 760 MiB (UTF-8, and its GBK
# text likewise), with one match (a mark in the middle), with millions of
# matches rewritten (mode direct), and with millions of rows printed (mode
# preview-replace, rows to /dev/null). A big file is replaced as it is
# read: the goal is a peak within 3x the file's size, whatever the matches.
# Peak resident memory by /usr/bin/time; wall clock beside it.
#
#   bash bench/bench_big_replace.sh        (after building quillmark-cli)
#   COPIES=12 by default: how many times the novel is copied.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need time
ensure_cli
ensure_corpus big
COPIES=${COPIES:-12}
WORK=$BENCH_DIR/big-replace
rm -rf "$WORK"
mkdir -p "$WORK"

# big SOURCE NAME: SOURCE copied COPIES times, a mark in the middle.
big() {
    local out=$WORK/$2
    for ((i = 0; i < COPIES; i++)); do
        cat "$1"
        if [ "$i" -eq $((COPIES / 2)) ]; then
            printf 'QUILLMARKONLYONCE\r\n'
        fi
    done >"$out"
    echo "$out"
}

UTF8=$(big "$CORPUS/big/big-hans-utf8.txt" big-utf8.txt)
GBK=$(big "$CORPUS/big/big-hans-gbk.txt" big-gbk.txt)
cp "$UTF8" "$WORK/source-utf8.txt"
cp "$GBK" "$WORK/source-gbk.txt"

echo "load: $(uptime)"
printf '%-44s %10s %12s %8s %9s\n' run 'file MiB' 'peak MiB' ratio 'wall s'
# run NAME FILE ARGS...: one run on a fresh copy of FILE's source.
run() {
    local name=$1 file=$2
    shift 2
    local source=$WORK/source-${file##*big-}
    cp "$source" "$file"
    sync -f "$file"
    local size
    size=$(stat -c %s "$file")
    local start end peak
    start=$(date +%s.%N)
    peak=$(/usr/bin/time -f '%M' "$CLI" replace --no-undo "$@" "$file" 2>&1 >/dev/null | tail -n 1)
    end=$(date +%s.%N)
    python3 - "$name" "$size" "$peak" "$start" "$end" <<'PY'
import sys
name, size, peak, start, end = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
print("%-44s %10.0f %12.0f %8.2f %9.1f" % (name, size / 2**20, peak / 1024, peak * 1024 / size, end - start))
PY
}

for file in "$UTF8" "$GBK"; do
    kind=${file##*big-}
    run "one match, $kind" "$file" --find QUILLMARKONLYONCE --replace 'X'
    run "every 的 rewritten (direct), $kind" "$file" --mode direct --find 的 --replace 之
    run "every ， and 。 rewritten with rows, $kind" "$file" --find '[，。]' --replace '.'
    run "every character a row (preview only), $kind" "$file" --mode preview --find '.'
done
rm -rf "$WORK"
