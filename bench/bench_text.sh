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

ensure_corpus big small edge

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
results, gbk_bytes, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rss_kib, size = int(sys.argv[4]), int(sys.argv[5])

# Wall-clock medians, and CPU time (mean user + system, all hyperfine
# keeps), which other load on the machine disturbs less.
def load(name):
    data = json.load(open(f"{results}/{name}.json"))["results"]
    return {r["command"]: (r["median"], r["user"] + r["system"]) for r in data}

d, c = load("text-decode"), load("text-check")
print()
print("| measure | quillmark | peer | ratio (wall) | ratio (CPU) | goal |")
print("|---|---:|---:|---:|---:|---:|")
(cw, cc), (iw, ic) = d["quillmark-cat"], d["iconv"]
print(f"| decode 43 MiB GBK, MB/s | {gbk_bytes / cw / 1e6:.0f} | {gbk_bytes / iw / 1e6:.0f} (iconv) "
      f"| {iw / cw:.2f}x | {ic / cc:.2f}x | >= 1x |")
(qw, qc), (uw, uc) = c["quillmark-check"], c["uchardet"]
print(f"| check 5,000 GBK files, files/s | {files / qw:.0f} | {files / uw:.0f} (uchardet) "
      f"| {uw / qw:.2f}x | {uc / qc:.2f}x | >= 0.5x |")
print(f"| cat peak RSS, 64 MiB UTF-8 | {rss_kib / 1024:.1f} MiB | file {size / 2**20:.1f} MiB "
      f"| {rss_kib * 1024 / size:.2f}x of the file | | <= 6x |")
PY
