#!/usr/bin/env bash
# Converting GBK files to UTF-8 in place: quillmark-cli's check --repair
# --to utf-8 --all against iconv into a temporary renamed over each file,
# with the same durability (sync -f at the end; quillmark flushes its
# temporaries before renaming them). Fresh copies before every run; the two
# commands run in turn, round after round, so a slow spell of the machine
# hurts both alike. Then the peak memory on the big novel.
#
#   bash bench/bench_convert_encoding.sh     (after building quillmark-cli)
#
# Needs the "novels", "big" and "small" parts of the corpus.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need hyperfine python3
command -v iconv >/dev/null || need libc-bin
ensure_cli
ensure_corpus novels big small
WORK=$BENCH_DIR/convert-encoding
mkdir -p "$WORK"

# round SET_NAME SOURCE_FOLDER: one interleaved run of each command per round.
compare() {
    local name=$1 source=$2
    local copy=$WORK/$name
    local files
    files=$(find "$source" -type f | wc -l)
    local bytes
    bytes=$(du -sb "$source" | cut -f1)
    echo "== $name: $files GBK files, $((bytes / 1048576)) MiB"
    local prepare="rm -rf '$copy' && cp -r '$source' '$copy' && sync -f '$WORK'"
    for round in $(seq 1 "$RUNS"); do
        hyperfine --style none --shell bash --runs 1 --prepare "$prepare" \
            --export-json "$RESULTS/convert-encoding-$name-$round.json" \
            -n quillmark "'$CLI' check --repair --to utf-8 --all --jobs 2 --seed 1 '$copy'/* > /dev/null" \
            -n iconv "for f in '$copy'/*; do iconv -f GBK -t UTF-8 \"\$f\" > \"\$f.tmp\" && mv \"\$f.tmp\" \"\$f\"; done; sync -f '$copy'" \
            >/dev/null
    done
    python3 - "$RESULTS" "$name" "$bytes" <<'PY'
import glob, json, statistics, sys
results, name, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
times = {}
for path in sorted(glob.glob("%s/convert-encoding-%s-*.json" % (results, name))):
    for r in json.load(open(path))["results"]:
        times.setdefault(r["command"], []).extend(r["times"])
med = {k: statistics.median(v) for k, v in times.items()}
for k, v in med.items():
    print("  %-10s median %.3f s over %d runs, %.1f MiB/s" % (k, v, len(times[k]), size / v / 1048576))
print("  speed-up of quillmark over iconv: %.2fx (goal: at least 1.5x)" % (med["iconv"] / med["quillmark"]))
PY
}

compare novels "$CORPUS/novels/gbk"
compare small "$CORPUS/small/gbk"

BIG=$CORPUS/big/big-hans-gbk.txt
cp "$BIG" "$WORK/big.txt"
size_kib=$(($(stat -c %s "$BIG") / 1024))
peak=$(peak_rss_kib "$CLI" check --repair --to utf-8 --all --jobs 2 --seed 1 "$WORK/big.txt")
echo "== peak memory converting the big novel ($((size_kib / 1024)) MiB of GBK): $((peak / 1024)) MiB," \
    "$(python3 -c "print('%.2f' % ($peak / $size_kib))")x its size (goal: at most 2x)"
uptime
