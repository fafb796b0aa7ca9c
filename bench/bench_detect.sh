#!/usr/bin/env bash
# Encoding detection and GBK decoding, against the goals:
#   labels   quillmark-cli cat on a labelled corpus (make_detect_corpus.py):
#            per class, files whose printed text equals the original;
#            goals >= 99% of the Chinese files, >= 95% of those of <= 4
#            characters, >= 98% of a few GBK characters after 200,000 ASCII
#            bytes, >= 95% of short GBK texts with a stray byte, every
#            negative as the detector alone would read it
#   decode   cat of the 11 MB and 43 MB GBK novels vs iconv -f GBK -t UTF-8,
#            output to /dev/null (wall clock and CPU); goal >= 1x on both
# The check of 5,000 small GBK files against uchardet is in bench_text.sh.
# Usage: bash bench/bench_detect.sh   (see bench/common.sh for the settings;
#        BEFORE=path/to/an/older/quillmark-cli adds its figures beside and
#        compares the two builds' labels and texts file by file;
#        LABELS_ONLY=1 stops after the labels)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need hyperfine iconv python3 xz
ensure_cli
ensure_corpus big

SOURCE_DIR=$REPO/../shared/bench/source
DETECT=$BENCH_DIR/detect
# Made again when it lacks the latest classes.
if [ ! -d "$DETECT/corpus/files/zh-stray-gbk" ]; then
    # Prose the frequency model was not made from, and its traditional form.
    mkdir -p "$DETECT"
    xz -dc "$SOURCE_DIR/sanguoyanyi-hans.txt.xz" | tr -d '\r' >"$DETECT/hans.txt"
    "$CLI" convert --to hant "$DETECT/hans.txt" >"$DETECT/hant.txt"
    python3 "$REPO/bench/make_detect_corpus.py" "$DETECT/corpus" "$DETECT/hans.txt" "$DETECT/hant.txt"
fi
# The 11 MB GBK novel: one 16 MiB novel of the generator's novel set.
NOVEL=$BENCH_DIR/novel16/novels/gbk/novel_01.txt
if [ ! -f "$NOVEL" ]; then
    python3 "$CORPUS_TOOL" "$BENCH_DIR/novel16" --parts novels --novels 1 --novel-size 16MiB >&2
fi
BIG=$CORPUS/big/big-hans-gbk.txt

echo "== labels (uptime: $(uptime | sed 's/.*load/load/'))"
python3 "$REPO/bench/score_detect.py" "$CLI" "$DETECT/corpus" --labels="$RESULTS/labels-now.tsv"
if [ -n "${BEFORE:-}" ]; then
    echo "-- before ($BEFORE)"
    python3 "$REPO/bench/score_detect.py" "$BEFORE" "$DETECT/corpus" \
        --labels="$RESULTS/labels-before.tsv" | tail -5
    if cmp -s "$RESULTS/labels-before.tsv" "$RESULTS/labels-now.tsv"; then
        echo "both builds give every file the same label and text ($(wc -l <"$RESULTS/labels-now.tsv") files)"
    else
        echo "LABELS OR TEXTS DIFFER (before, now):"
        diff "$RESULTS/labels-before.tsv" "$RESULTS/labels-now.tsv" | grep '^[<>]' | head -40
    fi
fi
[ -n "${LABELS_ONLY:-}" ] && exit 0

for f in "$NOVEL" "$BIG"; do
    cmp <("$CLI" cat "$f") <(iconv -f GBK -t UTF-8 "$f" | tr -d '\r') \
        || { echo "cat does not give iconv's text for $f" >&2; exit 1; }
done

echo "== decode (uptime: $(uptime | sed 's/.*load/load/'))"
for f in "$NOVEL" "$BIG"; do
    name=decode-$(stat -c %s "$f")
    jobs=(-n quillmark-cat "'$CLI' cat '$f'" -n iconv "iconv -f GBK -t UTF-8 '$f'")
    [ -n "${BEFORE:-}" ] && jobs+=(-n before-cat "'$BEFORE' cat '$f'")
    hyperfine -N --warmup 3 --runs "$RUNS" --output=null --export-json "$RESULTS/$name.json" \
        "${jobs[@]}" >/dev/null
done

python3 - "$RESULTS" "$(stat -c %s "$NOVEL")" "$(stat -c %s "$BIG")" <<'PY'
import json, sys
results, sizes = sys.argv[1], sys.argv[2:]
print("| file | command | wall ms | CPU ms | MB/s (wall) | vs iconv (wall) | vs iconv (CPU) |")
print("|---|---|---:|---:|---:|---:|---:|")
for size in sizes:
    data = {r["command"]: r for r in json.load(open(f"{results}/decode-{size}.json"))["results"]}
    iw = data["iconv"]["median"]
    ic = data["iconv"]["user"] + data["iconv"]["system"]
    for name, r in data.items():
        w, c = r["median"], r["user"] + r["system"]
        print(f"| {int(size) / 1e6:.0f} MB | {name} | {w * 1e3:.0f} | {c * 1e3:.0f} "
              f"| {int(size) / w / 1e6:.0f} | {iw / w:.2f}x | {ic / c:.2f}x |")
PY
