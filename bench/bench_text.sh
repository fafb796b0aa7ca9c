#!/usr/bin/env bash
# Text reading speed against the peer tools, side by side in one run:
#   decode   quillmark-cli cat on the 43 MiB GBK novel   vs  iconv -f GBK -t UTF-8
#   check    quillmark-cli check on 5,000 small GBK files vs uchardet alone
#   memory   peak RSS of quillmark-cli cat on the 64 MiB UTF-8 novel
# Goals: decode >= 1x iconv's throughput; check >= 0.5x uchardet's files/s;
# cat's peak RSS <= 6x the file size.
# Usage: bash bench/bench_text.sh   (see bench/common.sh for the settings)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need hyperfine iconv uchardet python3
[ -x /usr/bin/time ] || need time
ensure_cli

# Only the parts this script reads: the shared corpus when it has them, else
# a corpus of just those parts beside it (never a partial shared manifest).
corpus_has_parts() {
    [ -f "$CORPUS/MANIFEST.json" ] && python3 - "$CORPUS/MANIFEST.json" <<'PY'
import json, sys
parts = set(json.load(open(sys.argv[1]))["parts"])
sys.exit(0 if {"big", "small"} <= parts else 1)
PY
}
if ! corpus_has_parts; then
    CORPUS=$BENCH_DIR/corpus-text
    if [ ! -f "$CORPUS/MANIFEST.json" ]; then
        [ -f "$CORPUS_TOOL" ] || { echo "corpus generator not found: $CORPUS_TOOL" >&2; exit 1; }
        python3 "$CORPUS_TOOL" "$CORPUS" --parts big,small,edge
    fi
fi

BIG_GBK=$CORPUS/big/big-hans-gbk.txt
BIG_UTF8=$CORPUS/big/big-hans-utf8.txt
SMALL=$CORPUS/small/gbk
OUT=$BENCH_DIR/scratch
mkdir -p "$OUT"

echo "== checking outputs"
"$CLI" cat "$BIG_GBK" >"$OUT/cat.txt"
iconv -f GBK -t UTF-8 "$BIG_GBK" | tr -d '\r' >"$OUT/iconv.txt"
cmp "$OUT/cat.txt" "$OUT/iconv.txt" && echo "cat gives iconv's text (line ends made LF)"
rows=$("$CLI" check "$SMALL"/*.txt | cut -f4 | sort | uniq -c | tr -s ' ')
echo "check statuses:$rows"

echo "== decode: 43 MiB GBK novel to UTF-8"
timed text-decode \
    -n quillmark-cat "'$CLI' cat '$BIG_GBK' > '$OUT/cat.txt'" \
    -n iconv "iconv -f GBK -t UTF-8 '$BIG_GBK' > '$OUT/iconv.txt'"

echo "== check: 5,000 small GBK files"
timed text-check \
    -n quillmark-check "'$CLI' check '$SMALL'/*.txt > /dev/null" \
    -n uchardet "uchardet '$SMALL'/*.txt > /dev/null"

echo "== memory: peak RSS of cat on the 64 MiB UTF-8 novel"
rss_kib=$(peak_rss_kib "$CLI" cat "$BIG_UTF8")
size_bytes=$(stat -c %s "$BIG_UTF8")

python3 - "$RESULTS" "$(stat -c %s "$BIG_GBK")" "$(ls "$SMALL" | wc -l)" \
    "$rss_kib" "$size_bytes" <<'PY'
import json, sys
results, gbk_bytes, files, rss_kib, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
def medians(name):
    data = json.load(open(f"{results}/{name}.json"))["results"]
    return {r["command"]: r["median"] for r in data}
d, c = medians("text-decode"), medians("text-check")
cat_mb, iconv_mb = gbk_bytes / d["quillmark-cat"] / 1e6, gbk_bytes / d["iconv"] / 1e6
check_fps, uchardet_fps = files / c["quillmark-check"], files / c["uchardet"]
ratio_rss = rss_kib * 1024 / size
print()
print(f"| measure | quillmark | peer | ratio | goal |")
print(f"|---|---:|---:|---:|---:|")
print(f"| decode 43 MiB GBK (MB/s, median) | {cat_mb:.1f} | {iconv_mb:.1f} (iconv) | {cat_mb / iconv_mb:.2f}x | >= 1x |")
print(f"| check 5,000 GBK files (files/s, median) | {check_fps:.0f} | {uchardet_fps:.0f} (uchardet) | {check_fps / uchardet_fps:.2f}x | >= 0.5x |")
print(f"| cat peak RSS on 64 MiB UTF-8 | {rss_kib / 1024:.1f} MiB | file {size / 2**20:.1f} MiB | {ratio_rss:.2f}x | <= 6x |")
PY
