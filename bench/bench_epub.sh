#!/usr/bin/env bash
# Novels into EPUB books, end to end, runs interleaved on fresh output folders.
#
# 1. A 5 MB GBK novel of 10 volumes x 30 chapters into one book, against the
#    floor `iconv -f GBK -t UTF-8 | gzip -6` into a file followed by
#    `sync -f` (the bare decoding and compression, as durable as our book),
#    the plain floor beside it for CPU time, and pandoc on the same text
#    marked up first (volumes "#", chapters "##"; pandoc finds no heading in
#    plain text), and Calibre's ebook-convert when installed. quillmark runs
#    both with its undo journal and with --no-undo.
# 2. The book's size against pandoc's for the same text; the peak memory.
# 3. 100 novels of about 500 KB with --jobs 1 and --jobs 2.
#
#   bash bench/bench_epub.sh        (after building quillmark-cli)
#   RUNS=7 bash bench/bench_epub.sh
# The novels come from bench/make_epub_corpus.py over the shared corpus's
# prose (CORPUS_SOURCE: its folder of *-hans.txt.xz).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need pandoc
ensure_cli
SOURCE=${CORPUS_SOURCE:-$REPO/../shared/bench/source}
[ -d "$SOURCE" ] || SOURCE=/work/shared/bench/source
WORK=$BENCH_DIR/epub
if [ ! -f "$WORK/corpus/novel-gbk.txt" ]; then
    python3 "$REPO/bench/make_epub_corpus.py" "$WORK/corpus" --source "$SOURCE"/*-hans.txt.xz
fi
NOVEL=$WORK/corpus/novel-gbk.txt
SIZE=$(stat -c %s "$NOVEL")
OUT=$WORK/out
STATE=$WORK/state  # the undo journal of the journaled runs, emptied before each
JOURNAL="XDG_STATE_HOME='$STATE'"

# pandoc needs the headings marked and UTF-8.
mark() {
    iconv -f GBK -t UTF-8 "$1" | tr -d '\r' |
        sed -E 's/^(第[一二三四五六七八九十百零两]+卷.*)$/# \1/; s/^(第[一二三四五六七八九十百零两]+章.*)$/## \1/'
}

declare -A COMMANDS
NAMES=(quillmark "quillmark --no-undo" "floor + sync -f" floor "pandoc + sync -f")
COMMANDS[quillmark]="$JOURNAL '$CLI' epub --out '$OUT/q' '$NOVEL'"
COMMANDS["quillmark --no-undo"]="'$CLI' epub --no-undo --out '$OUT/q' '$NOVEL'"
COMMANDS["floor + sync -f"]="iconv -f GBK -t UTF-8 '$NOVEL' | gzip -6 > '$OUT/f/novel.gz' && sync -f '$OUT/f'"
COMMANDS[floor]="iconv -f GBK -t UTF-8 '$NOVEL' | gzip -6 > '$OUT/f/novel.gz'"
COMMANDS["pandoc + sync -f"]="mark '$NOVEL' > '$OUT/p/novel.md' && pandoc -f markdown -t epub3 --epub-chapter-level=2 -M title=测试长篇 -M lang=zh-CN -o '$OUT/p/novel.epub' '$OUT/p/novel.md' && sync -f '$OUT/p'"
if command -v ebook-convert >/dev/null 2>&1; then
    NAMES+=(calibre)
    COMMANDS[calibre]="ebook-convert '$NOVEL' '$OUT/c/novel.epub' --input-encoding gbk >/dev/null 2>&1 && sync -f '$OUT/c'"
fi
export -f mark

fresh() {
    rm -rf "$OUT" "$STATE"
    mkdir -p "$OUT/q" "$OUT/f" "$OUT/p" "$OUT/c"
}

# interleaved NAME...: RUNS rounds, each running every command once on fresh
# output folders; the medians of wall and CPU (user + system) per command.
interleaved() {
    local log=$RESULTS/epub-$1.tsv
    shift
    : > "$log"
    for ((round = 0; round < RUNS; ++round)); do
        for name in "$@"; do
            fresh
            /usr/bin/time -f "$name	%e	%U	%S" -o "$log" -a bash -c "{ ${COMMANDS[$name]}; } >/dev/null 2>&1"
        done
    done
    python3 - "$log" "$@" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1], encoding="utf-8"):
    name, wall, user, system = line.rstrip("\n").split("\t")
    rows.setdefault(name, []).append((float(wall), float(user) + float(system)))
floor = statistics.median(w for w, _ in rows.get("floor + sync -f", [(1, 0)]))
for name in sys.argv[2:]:
    walls = [w for w, _ in rows[name]]
    cpus = [c for _, c in rows[name]]
    print("%-22s wall %.3f s (min %.3f, max %.3f)  cpu %.3f s  %.2fx the floor + sync"
          % (name, statistics.median(walls), min(walls), max(walls), statistics.median(cpus),
             statistics.median(walls) / floor))
PY
}

echo "== one 5 MB GBK novel ($SIZE bytes, 310 headings), $RUNS rounds (load: $(cut -d' ' -f1-3 /proc/loadavg))"
interleaved novel "${NAMES[@]}"
echo "(load after: $(cut -d' ' -f1-3 /proc/loadavg))"

fresh
eval "${COMMANDS[quillmark --no-undo]}" >/dev/null 2>&1
eval "${COMMANDS[pandoc + sync -f]}" 2>/dev/null
ours=$(stat -c %s "$OUT/q/novel-gbk.epub")
theirs=$(stat -c %s "$OUT/p/novel.epub")
echo "book size: quillmark $ours bytes, pandoc $theirs bytes ($(python3 -c "print('%.3f' % ($ours / $theirs))")x)"
headings=$("$CLI" epub --dry-run "$NOVEL" | grep -c .)
echo "table of contents: $headings entries (310 headings and the 前言)"
echo "peak memory: $(peak_rss_kib "$CLI" epub --no-undo --out "$OUT/q" "$NOVEL") KiB (goal at most 100 MB)"

echo "== 100 novels of ~500 KB, --jobs 1 against --jobs 2, $RUNS rounds (load: $(cut -d' ' -f1-3 /proc/loadavg))"
COMMANDS["jobs 1"]="'$CLI' epub --no-undo --jobs 1 --out '$OUT/q' '$WORK/corpus/many/'*.txt"
COMMANDS["jobs 2"]="'$CLI' epub --no-undo --jobs 2 --out '$OUT/q' '$WORK/corpus/many/'*.txt"
COMMANDS["floor + sync -f"]="for f in '$WORK/corpus/many/'*.txt; do iconv -f GBK -t UTF-8 \"\$f\" | gzip -6 > '$OUT/f/'\$(basename \"\$f\").gz; done && sync -f '$OUT/f'"
interleaved many "jobs 1" "jobs 2" "floor + sync -f"
echo "(load after: $(cut -d' ' -f1-3 /proc/loadavg))"
