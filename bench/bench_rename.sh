#!/usr/bin/env bash
# Batch rename of the corpus's 10,000 empty files, side by side with perl's
# rename: quillmark-cli rename --find _第 --replace _Ch  vs  rename 's/_第/_Ch/'.
# Each run gets a fresh copy of the files (hyperfine --prepare, not timed).
source "$(dirname "$0")/common.sh"
need hyperfine rename
ensure_cli
ensure_corpus rename

WORK=$BENCH_DIR/rename-work
prepare="rm -rf '$WORK' && cp -r '$CORPUS/rename' '$WORK'"
count=$(find "$CORPUS/rename" -type f | wc -l)
echo "== rename: $count files" >&2

timed rename-quillmark --prepare "$prepare" \
    "'$CLI' rename --find _第 --replace _Ch --from-dir '$WORK' > /dev/null"
timed rename-perl --prepare "$prepare" \
    "cd '$WORK' && rename 's/_第/_Ch/' *.txt"

# Check the last run renamed every file.
eval "$prepare"
"$CLI" rename --find _第 --replace _Ch --from-dir "$WORK" > /dev/null
left=$(find "$WORK" -name '*_第*' | wc -l)
echo "files still holding _第 after a run: $left" >&2
python3 - "$RESULTS" "$count" <<'PY'
import json, sys
results, count = sys.argv[1], int(sys.argv[2])
for name in ("rename-quillmark", "rename-perl"):
    r = json.load(open(f"{results}/{name}.json"))["results"][0]
    print(f"{name:18} median {r['median']:.3f} s  {count / r['median']:,.0f} files/s")
PY
