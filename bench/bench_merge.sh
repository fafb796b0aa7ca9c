#!/usr/bin/env bash
# Merging against cat, end to end: the 5,000 small UTF-8 files into one, with
# cat followed by `sync -f` on its output folder (we flush, cat does not), and
# plain cat beside it for CPU time; the two outputs must be equal byte for
# byte. Then the peak memory of merging the three 64 MiB novels, which must
# follow the largest source, not the output.
#
#   bash bench/bench_merge.sh        (after building quillmark-cli)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need hyperfine
ensure_cli
ensure_corpus small big
SMALL=$CORPUS/small/utf8
BIG=$CORPUS/big
WORK=$BENCH_DIR/merge
mkdir -p "$WORK"

echo "== merging $(ls "$SMALL" | wc -l) small UTF-8 files, $(du -sb "$SMALL" | cut -f1) bytes (load: $(cut -d' ' -f1-3 /proc/loadavg))"
timed merge-small \
    -n quillmark "'$CLI' merge --out '$WORK/merged-quillmark.txt' '$SMALL'/*.txt" \
    -n 'cat + sync -f' "cat '$SMALL'/*.txt > '$WORK/merged-cat.txt' && sync -f '$WORK'" \
    -n cat "cat '$SMALL'/*.txt > '$WORK/merged-cat-plain.txt'"
cmp "$WORK/merged-quillmark.txt" "$WORK/merged-cat.txt" && echo "outputs equal byte for byte"

python3 - "$RESULTS/merge-small.json" <<'PY'
import json, sys
rows = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
q = rows["quillmark"]
for name, r in rows.items():
    print("%-14s wall %.3f s (±%.3f)  cpu user+sys %.3f s" % (name, r["median"], r["stddev"], r["user"] + r["system"]))
print("throughput against cat + sync -f: %.2fx" % (rows["cat + sync -f"]["median"] / q["median"]))
PY

NOVELS=("$BIG/big-hans-utf8.txt" "$BIG/big-hans-gbk.txt" "$BIG/big-hant-utf8.txt")
echo "== peak memory merging the three novels ($(du -cb "${NOVELS[@]}" | tail -n 1 | cut -f1) bytes)"
echo "quillmark merge: $(peak_rss_kib "$CLI" merge --out "$WORK/novels.txt" "${NOVELS[@]}") KiB"
echo "quillmark cat of the largest alone: $(peak_rss_kib "$CLI" cat "$BIG/big-hans-utf8.txt") KiB"
rm -f "$WORK/novels.txt" "$WORK"/merged-*.txt
