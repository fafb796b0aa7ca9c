#!/usr/bin/env bash
# The batch runner and the batch writer on the 5,000 small GBK files:
#   jobs     quillmark-cli check --jobs 2 vs --jobs 1 (same --seed: same output)
#   rewrite  check --repair on the files given a stray byte each (durable, one
#            flush per batch) vs sed -i on as many files followed by sync -f
#            on their folder; beside them the repair with a flush per file,
#            and plain sed -i (no flush) for CPU time.
#   once     check --repair --jobs 2 vs sed -i + sync -f again, the two in
#            turn round after round on fresh copies, so that a busy spell
#            of the machine hurts both alike; with BASELINE_CLI set, that
#            build's repair runs in the same rounds.
# Goals: jobs 2 >= 1.6x jobs 1; rewrite wall clock <= 1.5x sed + sync -f;
# once <= 1.25x sed + sync -f.
# PARTS picks the parts to run (default: "jobs rewrite once").
# STRAY=late (default) puts the stray byte before the last line end; with
# STRAY=early it follows the first line, and uchardet, whose GB18030 prober
# then fails at once, runs every other prober over the whole file (about
# 7 ms a file here): the repair becomes detection-bound.
# Other work on the machine disturbs the figures: the load is printed.
# The check keeps what it read of each small file that needs the repair, so
# the repair writes it without reading it again.
# Usage: bash bench/bench_runner.sh   (see bench/common.sh for the settings)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need hyperfine sed python3
ensure_cli
PARTS=${PARTS:-jobs rewrite once}
part() { [[ " $PARTS " == *" $1 "* ]]; }
PER_FILE=$BUILD/bench/repair_per_file_flush
[ -x "$PER_FILE" ] || { echo "build the target repair_per_file_flush first" >&2; exit 1; }

ensure_corpus small
SMALL=$CORPUS/small/gbk
WORK=$BENCH_DIR/runner
BROKEN=$WORK/broken
rm -rf "$WORK"
rm -f "$RESULTS"/runner-*.json
mkdir -p "$BROKEN" "$WORK/ours" "$WORK/sed" "$WORK/perfile"

# A stray 0xFF in each file: GBK fails on it, the repair drops it; sed
# removes the same byte.
python3 - "$SMALL" "$BROKEN" "${STRAY:-late}" <<'PY'
import os, sys
src, dst, where = sys.argv[1], sys.argv[2], sys.argv[3]
for name in sorted(os.listdir(src)):
    data = open(os.path.join(src, name), "rb").read()
    cut = data.index(b"\n") + 1 if where == "early" else data.rindex(b"\r\n")
    open(os.path.join(dst, name), "wb").write(data[:cut] + b"\xff" + data[cut:])
PY
count=$(ls "$BROKEN" | wc -l)
# The copy is flushed before each timed run, so no run pays for its set-up.
restore() { echo "rm -rf '$1' && cp -r '$BROKEN' '$1' && sync -f '$1'"; }

echo "== load before: $(uptime)"
echo "== checking outputs"
"$CLI" check --seed 1 --jobs 1 "$SMALL"/*.txt >"$WORK/jobs1.tsv"
"$CLI" check --seed 1 --jobs 2 "$SMALL"/*.txt >"$WORK/jobs2.tsv"
cmp "$WORK/jobs1.tsv" "$WORK/jobs2.tsv" && echo "check --jobs 2 prints what --jobs 1 prints (seed 1)"
eval "$(restore "$WORK/ours")"
eval "$(restore "$WORK/sed")"
"$CLI" check --repair --seed 1 "$WORK/ours"/*.txt >/dev/null
sed -i 's/\xff//' "$WORK/sed"/*.txt
diff -r "$WORK/ours" "$WORK/sed" >/dev/null && echo "the repair writes what sed writes ($count files)"
diff -r "$WORK/ours" "$SMALL" >/dev/null && echo "and that is the corpus as it was"

if part jobs; then
echo "== check: $count small GBK files"
timed runner-jobs \
    -n check-jobs-1 "'$CLI' check --seed 1 --jobs 1 '$SMALL'/*.txt > /dev/null" \
    -n check-jobs-2 "'$CLI' check --seed 1 --jobs 2 '$SMALL'/*.txt > /dev/null"
fi

if part rewrite; then
echo "== durable rewrite of $count small files"
timed runner-rewrite \
    --prepare "$(restore "$WORK/ours"); $(restore "$WORK/sed"); $(restore "$WORK/perfile")" \
    -n quillmark-repair "'$CLI' check --repair --seed 1 '$WORK/ours'/*.txt > /dev/null" \
    -n sed-sync "sed -i 's/\xff//' '$WORK/sed'/*.txt && sync -f '$WORK/sed'" \
    -n repair-per-file-flush "'$PER_FILE' '$WORK/perfile'/*.txt" \
    -n sed-plain "sed -i 's/\xff//' '$WORK/sed'/*.txt"
fi

if part once; then
    echo "== durable rewrite of $count small files, in turn, $RUNS rounds"
    rm -f "$RESULTS"/runner-once-*.json
    baseline=()
    if [ -n "${BASELINE_CLI:-}" ]; then
        mkdir -p "$WORK/base"
        baseline=(-n baseline-repair "'$BASELINE_CLI' check --repair --jobs 2 --seed 1 '$WORK/base'/*.txt > /dev/null")
    fi
    for round in $(seq 1 "$RUNS"); do
        echo "   round $round: $(uptime)"
        hyperfine --style none --shell bash --runs 1 \
            --prepare "$(restore "$WORK/ours"); $(restore "$WORK/sed"); $(restore "$WORK/base")" \
            --export-json "$RESULTS/runner-once-$round.json" \
            -n quillmark-repair "'$CLI' check --repair --jobs 2 --seed 1 '$WORK/ours'/*.txt > /dev/null" \
            -n sed-sync "sed -i 's/\xff//' '$WORK/sed'/*.txt && sync -f '$WORK/sed'" \
            "${baseline[@]}" >/dev/null
    done
fi
echo "== load after: $(uptime)"

python3 - "$RESULTS" <<'PY'
import glob, json, os, statistics, sys
results = sys.argv[1]

# Wall-clock medians and CPU time (mean user + system).
def load(name):
    data = json.load(open(f"{results}/{name}.json"))["results"]
    return {r["command"]: (r["median"], r["user"] + r["system"]) for r in data}

print()
print("| measure | ours wall | ours CPU | peer | peer wall | peer CPU | ratio (wall) | goal |")
print("|---|---:|---:|---|---:|---:|---:|---:|")
if os.path.exists(f"{results}/runner-jobs.json"):
    j = load("runner-jobs")
    (w1, c1), (w2, c2) = j["check-jobs-1"], j["check-jobs-2"]
    print(f"| check --jobs 2 vs --jobs 1 | {w2:.3f} s | {c2:.3f} s | --jobs 1 | {w1:.3f} s | {c1:.3f} s | {w1 / w2:.2f}x faster | >= 1.6x |")
if os.path.exists(f"{results}/runner-rewrite.json"):
    w = load("runner-rewrite")
    ow, oc = w["quillmark-repair"]
    for peer, goal in (("sed-sync", "<= 1.5x"), ("sed-plain", "(CPU)"), ("repair-per-file-flush", "")):
        pw, pc = w[peer]
        print(f"| check --repair vs {peer} | {ow:.3f} s | {oc:.3f} s | {peer} | {pw:.3f} s | {pc:.3f} s | {ow / pw:.2f}x the time | {goal} |")

# The rounds taken in turn: medians over the rounds.
times = {}
for path in sorted(glob.glob(f"{results}/runner-once-*.json")):
    for r in json.load(open(path))["results"]:
        wall, cpu = times.setdefault(r["command"], ([], []))
        wall.append(r["mean"])
        cpu.append(r["user"] + r["system"])
if times:
    med = {k: (statistics.median(w), statistics.median(c)) for k, (w, c) in times.items()}
    pw, pc = med["sed-sync"]
    for name in ("quillmark-repair", "baseline-repair"):
        if name in med:
            ow, oc = med[name]
            goal = "<= 1.25x" if name == "quillmark-repair" else "(before)"
            print(f"| {name} --jobs 2 vs sed-sync, in turn ({len(times[name][0])} rounds) | {ow:.3f} s | {oc:.3f} s | sed-sync | {pw:.3f} s | {pc:.3f} s | {ow / pw:.2f}x the time | {goal} |")
PY
