#!/usr/bin/env bash
# Simplified/traditional conversion against OpenCC, end to end (files in,
# files out), on the 64 MiB novels; and the engine's cost per character on
# densely overlapping phrases against ordinary prose.
#
#   bash bench/bench_convert.sh        (after building quillmark-cli and bench_zhconv)
#
# Needs only the "big" part of the corpus.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need hyperfine opencc python3
ensure_cli
BENCH_ZHCONV=$BUILD/bench/bench_zhconv
[ -x "$BENCH_ZHCONV" ] || { echo "build bench_zhconv first (cmake --build build --target bench_zhconv)" >&2; exit 1; }

ensure_corpus big
BIG=$CORPUS/big
WORK=$BENCH_DIR/convert
mkdir -p "$WORK"

chars() { python3 -c 'import sys; print(len(open(sys.argv[1], encoding="utf-8", newline="").read()))' "$1"; }

echo "== simplified to traditional, $(chars "$BIG/big-hans-utf8.txt") characters"
timed convert-s2t \
    -n quillmark "'$CLI' convert --to hant '$BIG/big-hans-utf8.txt' > '$WORK/s2t-quillmark.txt'" \
    -n opencc "opencc -c s2t.json -i '$BIG/big-hans-utf8.txt' -o '$WORK/s2t-opencc.txt'"

echo "== traditional to simplified, $(chars "$BIG/big-hant-utf8.txt") characters"
timed convert-t2s \
    -n quillmark "'$CLI' convert --to hans '$BIG/big-hant-utf8.txt' > '$WORK/t2s-quillmark.txt'" \
    -n opencc "opencc -c t2s.json -i '$BIG/big-hant-utf8.txt' -o '$WORK/t2s-opencc.txt'"

# 100,000 characters in which every phrase overlaps the next (each key begins
# with the last one or two characters of the text so far): the literal
# machine-list engine would need exponentially many readings here.
python3 - "$REPO/src/zhconv/tables/zh2Hant.tsv" "$WORK/dense-hans.txt" <<'PY'
import random, sys
keys = {}
for line in open(sys.argv[1], encoding="utf-8"):
    key, value = line.rstrip("\n").split("\t")
    keys[key] = value
phrases = sorted(k for k in keys if len(k) > 1)
by_start = {}
for k in phrases:
    for n in (1, 2):
        if len(k) > n:
            by_start.setdefault(k[:n], []).append(k)
rng = random.Random(1)
text = rng.choice(phrases)
while len(text) < 100000:
    for _ in range(50):
        n = rng.choice((1, 2))
        options = by_start.get(text[-n:])
        if options:
            text += rng.choice(options)[n:]
            break
    else:
        text += rng.choice(phrases)
open(sys.argv[2], "w", encoding="utf-8").write(text[:100000])
PY
python3 -c 'import sys; open(sys.argv[2], "w", encoding="utf-8", newline="").write(open(sys.argv[1], encoding="utf-8", newline="").read(100000))' \
    "$BIG/big-hans-utf8.txt" "$WORK/prose-hans.txt"

echo "== cost per character: ordinary prose against densely overlapping phrases (zh-hant)"
"$BENCH_ZHCONV" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$RESULTS/convert-dense.json" --benchmark_out_format=json \
    zh-hant "$WORK/prose-hans.txt" "$WORK/dense-hans.txt"
python3 - "$RESULTS/convert-dense.json" <<'PY'
import json, sys
rows = {b["run_name"]: b["ns_per_char"] for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
prose = next(v for k, v in rows.items() if k.endswith("prose-hans.txt"))
dense = next(v for k, v in rows.items() if k.endswith("dense-hans.txt"))
print("median ns per character: prose %.2f, dense %.2f, ratio %.2f (goal: at most 3)" % (prose, dense, dense / prose))
PY
