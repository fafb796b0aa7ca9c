#!/usr/bin/env bash
# Splitting against csplit and split, end to end.
#
# 1. The chapter split of the 64 MiB UTF-8 novel with the default settings
#    (first preset, one chapter a piece, number + title) against csplit on
#    the same expression followed by `sync -f` on its output folder (we
#    flush, csplit does not), plain csplit beside it for CPU time. The
#    pieces joined in plan order must give the novel back byte for byte
#    (it has CR LF line ends, which the pieces are written with).
# 2. The peak memory of that split, against the novel's size.
# 3. The line split with --lines 2000 --count-blank against `split -l 2000`
#    (+ sync -f), no goal.
#
#   bash bench/bench_split.sh        (after building quillmark-cli)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need hyperfine
ensure_cli
ensure_corpus big
NOVEL=$CORPUS/big/big-hans-utf8.txt
WORK=$BENCH_DIR/split
rm -rf "$WORK"
mkdir -p "$WORK/q" "$WORK/c" "$WORK/qc" "$WORK/ql" "$WORK/s" "$WORK/sp"
SIZE=$(stat -c %s "$NOVEL")
CHAPTER='^\s*第[0-9一二三四五六七八九十〇千万百两]\+[章节卷集回部篇]'
clear_outputs="find '$WORK' -mindepth 2 -delete"

report() {
    python3 - "$RESULTS/$1.json" "$SIZE" "$2" <<'PY'
import json, sys
rows = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
size, peer = int(sys.argv[2]), sys.argv[3]
for name, r in rows.items():
    print("%-16s wall %.3f s (±%.3f)  %.1f MiB/s  cpu user+sys %.3f s"
          % (name, r["median"], r["stddev"], size / r["median"] / 2**20, r["user"] + r["system"]))
print("throughput against %s: %.2fx" % (peer, rows[peer]["median"] / rows["quillmark"]["median"]))
PY
}

echo "== chapter split of $NOVEL ($SIZE bytes; load: $(cut -d' ' -f1-3 /proc/loadavg))"
timed split-chapters --prepare "$clear_outputs" \
    -n quillmark "'$CLI' split --out '$WORK/q' '$NOVEL' >/dev/null 2>&1" \
    -n 'csplit + sync -f' "cd '$WORK/c' && csplit -s -z -f p_ -n 5 '$NOVEL' '/$CHAPTER/' '{*}' && sync -f ." \
    -n csplit "cd '$WORK/qc' && csplit -s -z -f p_ -n 5 '$NOVEL' '/$CHAPTER/' '{*}'"
report split-chapters 'csplit + sync -f'

# The check: one more run, the pieces joined in the order of the plan.
eval "$clear_outputs"
"$CLI" split --out "$WORK/q" "$NOVEL" 2>/dev/null | cut -f5 > "$WORK/plan.txt"
echo "pieces: $(wc -l < "$WORK/plan.txt") (csplit's pieces before clearing: see above)"
while IFS= read -r name; do cat "$WORK/q/$name"; done < "$WORK/plan.txt" | cmp - "$NOVEL" \
    && echo "pieces joined give the novel back byte for byte"

eval "$clear_outputs"
echo "peak memory of the chapter split: $(peak_rss_kib "$CLI" split --out "$WORK/q" "$NOVEL") KiB" \
     "(novel $((SIZE / 1024)) KiB; goal at most 5x)"

echo "== line split, 2000 lines a piece, blank lines counted (load: $(cut -d' ' -f1-3 /proc/loadavg))"
timed split-lines --prepare "$clear_outputs" \
    -n quillmark "'$CLI' split --by lines --lines 2000 --count-blank --naming 6 --width 5 --out '$WORK/ql' '$NOVEL' >/dev/null 2>&1" \
    -n 'split + sync -f' "cd '$WORK/s' && split -l 2000 '$NOVEL' p_ && sync -f ." \
    -n split "cd '$WORK/sp' && split -l 2000 '$NOVEL' p_"
report split-lines 'split + sync -f'
eval "$clear_outputs"
