#!/usr/bin/env bash
# Watermarking against sed, end to end: "水印" at the start of every line
# (file location 5, line location 0, no transformation, no codes) over the
# 5,000 small UTF-8 files and over the 64 MiB novel, each run on a fresh,
# flushed copy, against `sed -i 's/^/水印/'` followed by `sync -f` on its
# folder (we flush, sed does not), with plain `sed -i` beside them for CPU
# time. The outputs must be equal once line ends are made alike. Then the
# peak memory on the novel, and a random setup (transformation 9, codes
# between characters, random lines) with no peer.
# Goals: >= 1.5x the wall-clock throughput of sed + sync -f on the small
# files, >= 1x on the novel; peak memory on the novel <= 6x its size.
# Other work on the machine disturbs the figures: the load is printed.
#
#   bash bench/bench_watermark.sh        (after building quillmark-cli)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need hyperfine sed python3
ensure_cli
ensure_corpus small big
WORK=$BENCH_DIR/watermark
rm -rf "$WORK"
mkdir -p "$WORK/novel-source"
cp "$CORPUS/big/big-hans-utf8.txt" "$WORK/novel-source/novel.txt"
declare -A SOURCES=([small]="$CORPUS/small/utf8" [novel]="$WORK/novel-source")
PLAIN=(--text 水印 --file-at 5 --line-at 0)

# A fresh copy, flushed, so that no run pays for its set-up.
fresh() { echo "rm -rf '$WORK/$1' && cp -r '$2' '$WORK/$1' && sync -f '$WORK'"; }

summary() {
    python3 - "$RESULTS/$1.json" "$2" <<'PY'
import json, sys
rows = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
for name, r in rows.items():
    print("%-15s wall %7.3f s (±%.3f)  cpu user+sys %7.3f s" % (name, r["median"], r["stddev"], r["user"] + r["system"]))
if sys.argv[2] == "peer":
    q, s = rows["quillmark"], rows["sed + sync -f"]
    print("throughput against sed + sync -f: %.2fx" % (s["median"] / q["median"]))
    print("cpu against plain sed -i: %.2fx" % ((q["user"] + q["system"]) / (rows["sed -i"]["user"] + rows["sed -i"]["system"])))
PY
}

# Same text once CR LF and LF are made alike, file by file.
same_text() {
    python3 - "$1" "$2" <<'PY'
import os, sys
a, b = sys.argv[1], sys.argv[2]
names = sorted(os.listdir(a))
assert names == sorted(os.listdir(b)), "different files"
for name in names:
    x = open(os.path.join(a, name), "rb").read().replace(b"\r\n", b"\n")
    y = open(os.path.join(b, name), "rb").read().replace(b"\r\n", b"\n")
    assert x == y, name
print("outputs equal in text (%d files)" % len(names))
PY
}

for part in small novel; do
    src=${SOURCES[$part]}
    echo "== $part: $(ls "$src" | wc -l) files, $(du -sb "$src" | cut -f1) bytes (load: $(cut -d' ' -f1-3 /proc/loadavg))"
    eval "$(fresh "$part-q" "$src")"
    eval "$(fresh "$part-s" "$src")"
    "$CLI" watermark "${PLAIN[@]}" "$WORK/$part-q"/*.txt 2>/dev/null
    sed -i 's/^/水印/' "$WORK/$part-s"/*.txt
    same_text "$WORK/$part-q" "$WORK/$part-s"
    timed "watermark-$part" \
        -p "$(fresh "$part-q" "$src")" -n quillmark \
        "'$CLI' watermark ${PLAIN[*]} '$WORK/$part-q'/*.txt 2>/dev/null" \
        -p "$(fresh "$part-s" "$src")" -n 'sed + sync -f' \
        "sed -i 's/^/水印/' '$WORK/$part-s'/*.txt && sync -f '$WORK/$part-s'" \
        -p "$(fresh "$part-p" "$src")" -n 'sed -i' \
        "sed -i 's/^/水印/' '$WORK/$part-p'/*.txt"
    summary "watermark-$part" peer
done

echo "== peak memory on the novel ($(du -b "$WORK/novel-source/novel.txt" | cut -f1) bytes)"
eval "$(fresh novel-m "$WORK/novel-source")"
echo "quillmark watermark: $(peak_rss_kib "$CLI" watermark "${PLAIN[@]}" "$WORK/novel-m/novel.txt") KiB"

RANDOM_SETUP=(--text 水印Ab --shift 9 --codes 7 --code-at 3 --file-at 7 --seed 1)
for part in small novel; do
    src=${SOURCES[$part]}
    echo "== random setup, $part (load: $(cut -d' ' -f1-3 /proc/loadavg))"
    timed "watermark-random-$part" \
        -p "$(fresh "$part-r" "$src")" -n "quillmark random" \
        "'$CLI' watermark ${RANDOM_SETUP[*]} '$WORK/$part-r'/*.txt 2>/dev/null"
    summary "watermark-random-$part" alone
done
rm -rf "$WORK"
