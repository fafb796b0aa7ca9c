#!/usr/bin/env bash
# What the undo journal costs, and what an undo takes:
#   - replace (mode 4, 宋江 → 某人) over the 5,000 small UTF-8 files, with
#     the journal and with --no-undo, and the undo of that batch;
#   - the chapter split of the 8 UTF-8 novels with --delete-sources, with and
#     without --no-undo, and its undo.
# Every timed run gets a fresh copy of the files and an empty state folder,
# on disk before it starts; the commands run in turn, round after round (the
# pair's order swapped every round), so a slow spell of the machine hurts
# each alike. An undo's copy is prepared by a journaled run of its command.
# Then one more journaled replace shows what the journal itself takes on
# disk, and that the old contents it keeps are the old files (their inodes),
# not copies.
# With the journal the replaced files' old inodes are not freed within the
# run (they stay linked in the journal): that work comes when the batch is
# dropped, so the journaled replace can be the faster.
# Goals (replace): the journal adds at most 10% wall clock; its own disk use
# for the batch stays under 1 MB; the undo takes at most 1.5x the replace.
# The split's figures are for comparison.
# Other work on the machine disturbs the figures: the load is printed.
#
#   bash bench/bench_undo.sh        (after building quillmark-cli)
#
# The state folder is put beside the copies (XDG_STATE_HOME), on their file
# system, as ~/.local/state is for files in a home folder.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need hyperfine python3
ensure_cli
ensure_corpus small novels
WORK=$BENCH_DIR/undo
rm -rf "$WORK"
mkdir -p "$WORK"
rm -f "$RESULTS"/undo-*.json  # the figures are of this run's rounds only
STATE=$WORK/state
COPY=$WORK/files
export XDG_STATE_HOME=$STATE

echo "load before: $(uptime)"

# fresh SOURCE: the copy and an empty state folder, on disk.
fresh() {
    echo "rm -rf '$COPY' '$STATE' && cp -r '$1' '$COPY' && sync -f '$WORK'"
}

# compare NAME SOURCE ARGS...: rounds of the command with the journal, with
# --no-undo, and the undo of a journaled run.
compare() {
    local name=$1 source=$2
    shift 2
    local cmd="'$CLI' $* '$COPY'/*"
    local files
    files=$(find "$source" -type f | wc -l)
    echo "== $name: $files files, $(($(du -sb "$source" | cut -f1) / 1048576)) MiB"
    for round in $(seq 1 "$RUNS"); do
        # Which goes first changes every round.
        local pair=(-n journal "$cmd >/dev/null 2>&1" -n no-undo "$cmd --no-undo >/dev/null 2>&1")
        [ $((round % 2)) -eq 0 ] && pair=("${pair[@]:3:3}" "${pair[@]:0:3}")
        hyperfine --style none --shell bash --runs 1 \
            --export-json "$RESULTS/undo-$name-$round.json" \
            --prepare "$(fresh "$source")" \
            "${pair[@]}" \
            >/dev/null
        hyperfine --style none --shell bash --runs 1 \
            --export-json "$RESULTS/undo-$name-undo-$round.json" \
            --prepare "$(fresh "$source") && $cmd >/dev/null 2>&1 && sync -f '$WORK'" \
            -n undo "'$CLI' undo >/dev/null 2>&1" \
            >/dev/null
    done
    python3 - "$RESULTS" "$name" <<'PY'
import glob, json, statistics, sys
results, name = sys.argv[1], sys.argv[2]
times = {}
for path in sorted(glob.glob("%s/undo-%s-*.json" % (results, name))):
    for r in json.load(open(path))["results"]:
        times.setdefault(r["command"], []).extend(r["times"])
med = {k: statistics.median(v) for k, v in times.items()}
for k in ("no-undo", "journal", "undo"):
    print("  %-8s median %.3f s over %d runs (min %.3f, max %.3f)"
          % (k, med[k], len(times[k]), min(times[k]), max(times[k])))
goal = name == "replace"
print("  journal over --no-undo: %+.1f%%%s"
      % (100 * (med["journal"] / med["no-undo"] - 1), " (goal: at most +10%)" if goal else ""))
print("  undo / the run it undoes: %.2fx%s"
      % (med["undo"] / med["journal"], " (goal: at most 1.5x)" if goal else ""))
PY
}

REPLACE=(replace --mode plain --find 宋江 --replace 某人 --jobs 2)
compare replace "$CORPUS/small/utf8" "${REPLACE[@]}"

# The 21st batch drops the oldest: here a replace over the small files
# whose old files are freed while the new run goes on. Prepared: that
# replace on a copy of its own, then 19 one-file replaces.
OLD=$WORK/old
TINY=$WORK/tiny.txt
for round in $(seq 1 "$RUNS"); do
    hyperfine --style none --shell bash --runs 1 \
        --export-json "$RESULTS/undo-replace-dropping-$round.json" \
        --prepare "$(fresh "$CORPUS/small/utf8") && rm -rf '$OLD' && cp -r '$CORPUS/small/utf8' '$OLD' \
            && '$CLI' ${REPLACE[*]} '$OLD'/* >/dev/null 2>&1 && rm -rf '$OLD' \
            && for i in \$(seq 1 19); do echo a > '$TINY' && '$CLI' replace --special upper '$TINY' >/dev/null 2>&1; done \
            && '$CLI' undo --list | wc -l | grep -qx 20 && sync -f '$WORK'" \
        -n dropping "'$CLI' ${REPLACE[*]} '$COPY'/* >/dev/null 2>&1" \
        >/dev/null
done
python3 - "$RESULTS" <<'PY'
import glob, json, statistics, sys
times = []
for path in sorted(glob.glob("%s/undo-replace-dropping-*.json" % sys.argv[1])):
    times += json.load(open(path))["results"][0]["times"]
print("  journal, dropping a batch of 5,000 kept files: median %.3f s over %d runs (min %.3f, max %.3f)"
      % (statistics.median(times), len(times), min(times), max(times)))
PY

compare split "$CORPUS/novels/utf8" split --delete-sources --jobs 2

# One journaled replace, looked at: the journal's own bytes (its index file,
# and the kept folder's entries without the old files), and the kept files
# are the very inodes the copy had.
eval "$(fresh "$CORPUS/small/utf8")"
find "$COPY" -type f -printf '%i\n' | sort > "$WORK/inodes-before"
"$CLI" replace --mode plain --find 宋江 --replace 某人 --jobs 2 "$COPY"/* >/dev/null 2>&1
UNDO=$STATE/quillmark/undo
journal=$(find "$UNDO" -maxdepth 1 -name '*.journal' -printf '%s\n' | sort -n | tail -n 1)
kept_dir=$(find "$UNDO/kept" -type d -printf '%s\n' | awk '{s += $1} END {print s}')
kept=$(find "$UNDO/kept" -type f | wc -l)
find "$UNDO/kept" -type f -printf '%i\n' | sort > "$WORK/inodes-kept"
linked=$(comm -12 "$WORK/inodes-before" "$WORK/inodes-kept" | wc -l)
kept_bytes=$(find "$UNDO/kept" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
echo "== the journal of one replace over the small files:"
echo "  index $journal bytes + kept folders' entries $kept_dir bytes" \
    "= $(((journal + kept_dir) / 1024)) KiB (goal: under 1 MB)"
echo "  $kept files kept ($((kept_bytes / 1048576)) MiB of old contents), $linked of them the" \
    "old inodes themselves (no copy)"
"$CLI" undo --list | cut -f3-6 | sed 's/^/  undo --list: /'
echo "load after: $(uptime)"
