#!/usr/bin/env bash
# Quillmark beside the least each job can cost on this machine: for every job,
# quillmark-cli, the peer tool followed by `sync -f` on its folder (we flush,
# the peers do not), the plain peer (its CPU time), and a floor program
# (bench/floor/) that does only the job's unavoidable work with our
# durability: read, a temporary beside the target, one syncfs, the renames
# in order, one fsync per folder. The floors are built here with cc -O2.
#
#   replace      literal 。 → ． over 1,000 small UTF-8 files of ~24 KB
#                (--mode direct) vs sed -i, floor_replace -j N
#   split        chapter split of a 16 MiB UTF-8 novel vs csplit, floor_split
#   merge        those 1,000 files into one vs cat (cat + sync -f is the floor)
#   repair       check --repair of 5,000 small GBK files with one stray byte
#                each vs sed -i, floor_repair -j N
#   big-replace  the replace, --mode direct, over 50,000 files of 2 KB of GBK
#                in one folder vs sed -i (bytes, LC_ALL=C), floor_replace -g
#   big-merge    those 50,000 files into one vs cat
#   rows         the replace in the default mode over the 50,000 files: its
#                ~1.5 million rows to /dev/null, and its peak memory
#
# Each floor's output is checked against quillmark's byte for byte first (cmp;
# the inputs have CR LF line ends, which is what quillmark writes, so no
# normalising is needed). Then the commands run interleaved: a warm-up round,
# then RUNS rounds each running every command once, in an order that turns
# round by round; before each run hyperfine's --prepare gives the command a
# fresh copy of the pristine inputs (cp -a, then sync -f so that no run pays
# for flushing the copy; no cache is dropped). The table has wall-clock
# medians, CPU (user + system, median), the spread of the walls
# ((max - min) / median over the runs), quillmark's speed as a share of the
# floor's (floor wall / ours) and of the peer's with sync, and the goals.
# The load is printed before each job: rerun a job with a wide spread.
#
#   bash bench/bench_floor.sh [JOB...]     (default: all jobs, in the order above;
#                                           the table then has the jobs run)
#   bash bench/bench_floor.sh table         (the table of the last run of every job)
#   FLOOR_JOBS=N   threads of floor_replace and floor_repair (default: nproc)
# See bench/common.sh for QUILLMARK_BUILD, BENCH_DIR, CORPUS_TOOL and RUNS.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need hyperfine sed csplit iconv python3
[ -x /usr/bin/time ] || need time
ensure_cli
ensure_corpus small

ALL_JOBS=(replace split merge repair big-replace big-merge rows)
JOBS=("$@")
[ ${#JOBS[@]} -eq 0 ] && JOBS=("${ALL_JOBS[@]}")
TABLE=("${JOBS[@]}")
if [ "${JOBS[*]}" = table ]; then
    TABLE=("${ALL_JOBS[@]}")
    JOBS=()
fi
for job in "${JOBS[@]}"; do
    [[ " ${ALL_JOBS[*]} " == *" $job "* ]] || { echo "unknown job: $job (jobs: ${ALL_JOBS[*]})" >&2; exit 2; }
done

FLOOR_JOBS=${FLOOR_JOBS:-$(nproc)}
FLOOR_SRC=$REPO/bench/floor
FLOOR=$BENCH_DIR/floor-bin
INPUTS=$BENCH_DIR/floor-inputs
WORK=$BENCH_DIR/floor-work
FIND='。'
REPLACE='．'
# In the environment: the commands reach hyperfine as text, and these are not UTF-8.
export FIND_GBK REPLACE_GBK
FIND_GBK=$(printf '%s' "$FIND" | iconv -f UTF-8 -t GBK)
REPLACE_GBK=$(printf '%s' "$REPLACE" | iconv -f UTF-8 -t GBK)

build_floors() {
    mkdir -p "$FLOOR"
    for name in floor_replace floor_split floor_repair; do
        if [ ! -x "$FLOOR/$name" ] || [ "$FLOOR_SRC/$name.c" -nt "$FLOOR/$name" ] ||
            [ "$FLOOR_SRC/floor_common.h" -nt "$FLOOR/$name" ]; then
            cc -O2 -pthread -Wall -Wextra -o "$FLOOR/$name" "$FLOOR_SRC/$name.c"
        fi
    done
}

# The pristine inputs, made once and kept (remove $INPUTS to make them again).
make_inputs() {
    [ -f "$INPUTS/.done" ] && return
    local novel=$BENCH_DIR/novel16/novels/utf8/novel_01.txt
    [ -f "$novel" ] || python3 "$CORPUS_TOOL" "$BENCH_DIR/novel16" --parts novels --novels 1 --novel-size 16MiB >&2
    rm -rf "$INPUTS"
    mkdir -p "$INPUTS/novel"
    cp "$novel" "$INPUTS/novel/"
    python3 - "$CORPUS/small" "$INPUTS" <<'PY'
import os, sys
small, out = sys.argv[1], sys.argv[2]

def names(folder):
    return sorted(os.listdir(folder))

# 1,000 UTF-8 files of about 24 KB: the corpus's nearest to that size.
utf8 = os.path.join(small, "utf8")
near = sorted(names(utf8), key=lambda n: (abs(os.path.getsize(os.path.join(utf8, n)) - 24 * 1024), n))
os.makedirs(os.path.join(out, "small1000"))
for name in sorted(near[:1000]):
    data = open(os.path.join(utf8, name), "rb").read()
    open(os.path.join(out, "small1000", name), "wb").write(data)

# 5,000 GBK files with a stray 0xFF before their last line end (as bench_runner.sh).
gbk = os.path.join(small, "gbk")
os.makedirs(os.path.join(out, "stray5000"))
for name in names(gbk):
    data = open(os.path.join(gbk, name), "rb").read()
    cut = data.rindex(b"\r\n")
    open(os.path.join(out, "stray5000", name), "wb").write(data[:cut] + b"\xff" + data[cut:])

# 50,000 files of 2 KB of GBK (2,045 to 2,048 bytes), cut from the small
# GBK texts in turn: whole lines, then the start of the next line, cut
# between characters, to fill the file; each file ends with a line end.
def lines():
    while True:
        for name in names(gbk):
            yield from open(os.path.join(gbk, name), "rb").read().split(b"\r\n")[:-1]

folder = os.path.join(out, "gbk50k")
os.makedirs(folder)
source, made, piece = lines(), 0, b""
line = next(source)
while made < 50000:
    if len(piece) + len(line) + 2 <= 2048:
        piece += line + b"\r\n"
        line = next(source)
        continue
    at = 0
    while at < len(line) and len(piece) + at + (2 if line[at] >= 0x81 else 1) + 2 <= 2048:
        at += 2 if line[at] >= 0x81 else 1
    if at > 0:
        piece += line[:at] + b"\r\n"
        line = line[at:]
    made += 1
    open(os.path.join(folder, "f%05d.txt" % made), "wb").write(piece)
    piece = b""
PY
    touch "$INPUTS/.done"
}

# fresh NAME INPUT: a prepare step giving $WORK/NAME a fresh copy of the
# pristine INPUT folder and an empty $WORK/NAME-out, both on disk.
fresh() {
    echo "rm -rf '$WORK/$1' '$WORK/$1-out' && cp -a '$INPUTS/$2' '$WORK/$1' && mkdir '$WORK/$1-out' && sync -f '$WORK'"
}

# same DIR1 DIR2: the same file names with the same bytes.
same() {
    if diff -rq "$1" "$2" >/dev/null; then
        echo "outputs equal byte for byte: $(ls "$2" | wc -l) files"
    else
        echo "OUTPUTS DIFFER: $1 $2" >&2
        diff -rq "$1" "$2" | head -5 >&2
        exit 1
    fi
}

# race JOB LABEL COMMAND [LABEL COMMAND]...: a warm-up round, then RUNS
# rounds of every command once, the order turning by one each round. A
# command runs in $WORK/<its label> (made by its prepare step from INPUT,
# given as RACE_INPUT).
race() {
    local job=$1
    shift
    local labels=() commands=()
    while [ $# -gt 0 ]; do
        labels+=("$1")
        commands+=("$2")
        shift 2
    done
    local count=${#labels[@]}
    echo "== $job (uptime: $(uptime | sed 's/.*load/load/'))"
    for ((round = 0; round <= RUNS; round++)); do
        local args=()
        for ((k = 0; k < count; k++)); do
            local i=$(((k + round) % count))
            args+=(--prepare "$(fresh "$job-$i" "$RACE_INPUT")"
                -n "${labels[i]}" "cd '$WORK/$job-$i' && ${commands[i]//@OUT@/$WORK/$job-$i-out}")
        done
        hyperfine --style none --shell bash --runs 1 \
            --export-json "$RESULTS/floor-$job.$round.json" "${args[@]}" >/dev/null
    done
    rm -f "$RESULTS/floor-$job.0.json"
    rm -rf "$WORK/$job"-*
}

# check JOB INPUT OURS FLOOR: one run of each on fresh copies; their outputs
# (the copy itself, and what went to its -out folder) must be equal.
check() {
    local job=$1 input=$2 ours=$3 floor=$4
    eval "$(fresh "$job-ours" "$input")"
    eval "$(fresh "$job-floor" "$input")"
    (cd "$WORK/$job-ours" && eval "${ours//@OUT@/$WORK/$job-ours-out}") >/dev/null 2>&1 || true
    (cd "$WORK/$job-floor" && eval "${floor//@OUT@/$WORK/$job-floor-out}") >/dev/null
    echo -n "$job: "
    same "$WORK/$job-floor" "$WORK/$job-ours"
    if [ -n "$(ls "$WORK/$job-floor-out")" ]; then
        echo -n "$job, the output folder: "
        same "$WORK/$job-floor-out" "$WORK/$job-ours-out"
    fi
    rm -rf "$WORK/$job"-*
}

OURS_REPLACE="'$CLI' replace --literal --mode direct --find '$FIND' --replace '$REPLACE' *.txt"
FLOOR_REPLACE="'$FLOOR/floor_replace' -j $FLOOR_JOBS '$FIND' '$REPLACE' *.txt"
SED_REPLACE="sed -i 's/$FIND/$REPLACE/g' *.txt"
OURS_SPLIT="'$CLI' split --out '@OUT@' novel_01.txt"
FLOOR_SPLIT="'$FLOOR/floor_split' novel_01.txt '@OUT@'"
CHAPTER='^\s*第[0-9一二三四五六七八九十〇千万百两]\+[章节卷集回部篇]'
CSPLIT="csplit -s -z -f '@OUT@/p_' -n 5 novel_01.txt '/$CHAPTER/' '{*}'"
OURS_MERGE="'$CLI' merge --out '@OUT@/merged.txt' *.txt"
CAT="cat *.txt > '@OUT@/merged.txt'"
OURS_REPAIR="'$CLI' check --repair --seed 1 *.txt"
FLOOR_REPAIR="'$FLOOR/floor_repair' -j $FLOOR_JOBS *.txt"
SED_REPAIR="sed -i 's/\\xff//' *.txt"
FLOOR_BIG_REPLACE="'$FLOOR/floor_replace' -g -j $FLOOR_JOBS \"\$FIND_GBK\" \"\$REPLACE_GBK\" *.txt"
SED_BIG_REPLACE="LC_ALL=C sed -i \"s/\$FIND_GBK/\$REPLACE_GBK/g\" *.txt"
OURS_ROWS="'$CLI' replace --literal --find '$FIND' --replace '$REPLACE' *.txt"

run_job() {
    case $1 in
        replace)
            check replace small1000 "$OURS_REPLACE" "$FLOOR_REPLACE"
            RACE_INPUT=small1000 race replace quillmark "$OURS_REPLACE > /dev/null" \
                'peer + sync -f' "$SED_REPLACE && sync -f ." peer "$SED_REPLACE" \
                floor "$FLOOR_REPLACE" ;;
        split)
            check split novel "$OURS_SPLIT" "$FLOOR_SPLIT"
            RACE_INPUT=novel race split quillmark "$OURS_SPLIT > /dev/null 2>&1" \
                'peer + sync -f' "$CSPLIT && sync -f '@OUT@'" peer "$CSPLIT" \
                floor "$FLOOR_SPLIT" ;;
        merge)
            check merge small1000 "$OURS_MERGE" "$CAT"
            RACE_INPUT=small1000 race merge quillmark "$OURS_MERGE 2> /dev/null" \
                'peer + sync -f' "$CAT && sync -f '@OUT@'" peer "$CAT" ;;
        repair)
            check repair stray5000 "$OURS_REPAIR" "$FLOOR_REPAIR"
            RACE_INPUT=stray5000 race repair quillmark "$OURS_REPAIR > /dev/null" \
                'peer + sync -f' "$SED_REPAIR && sync -f ." peer "$SED_REPAIR" \
                floor "$FLOOR_REPAIR" ;;
        big-replace)
            check big-replace gbk50k "$OURS_REPLACE" "$FLOOR_BIG_REPLACE"
            RACE_INPUT=gbk50k race big-replace quillmark "$OURS_REPLACE > /dev/null" \
                'peer + sync -f' "$SED_BIG_REPLACE && sync -f ." peer "$SED_BIG_REPLACE" \
                floor "$FLOOR_BIG_REPLACE" ;;
        big-merge)
            check big-merge gbk50k "$OURS_MERGE" "$CAT"
            RACE_INPUT=gbk50k race big-merge quillmark "$OURS_MERGE 2> /dev/null" \
                'peer + sync -f' "$CAT && sync -f '@OUT@'" peer "$CAT" ;;
        rows)
            eval "$(fresh rows-rss gbk50k)"
            local rows rss
            rows=$(cd "$WORK/rows-rss" && eval "$OURS_ROWS" 2>/dev/null | wc -l)
            eval "$(fresh rows-rss gbk50k)"
            rss=$(cd "$WORK/rows-rss" && /usr/bin/time -f '%M' bash -c "$OURS_ROWS > /dev/null 2>&1" 2>&1 | tail -n 1)
            rm -rf "$WORK"/rows-rss*
            echo "rows: $rows rows printed, peak memory $rss KiB"
            echo "$rows $rss" >"$RESULTS/floor-rows.rss"
            RACE_INPUT=gbk50k race rows quillmark "$OURS_ROWS > /dev/null" ;;
    esac
}

if [ ${#JOBS[@]} -gt 0 ]; then
    build_floors
    make_inputs
    rm -rf "$WORK"
    mkdir -p "$WORK"
    echo "== quillmark-cli: $CLI; floors: $FLOOR (-j $FLOOR_JOBS); $RUNS runs"
    for job in "${JOBS[@]}"; do
        rm -f "$RESULTS/floor-$job".*
        run_job "$job"
    done
    rm -rf "$WORK"
    echo "== done (uptime: $(uptime | sed 's/.*load/load/'))"
fi

python3 - "$RESULTS" "${TABLE[@]}" <<'PY'
import glob, json, statistics, sys
results, shown = sys.argv[1], sys.argv[2:]

def load(job):
    runs = {}
    for path in sorted(glob.glob(f"{results}/floor-{job}.*.json")):
        for r in json.load(open(path))["results"]:
            wall, cpu = runs.setdefault(r["command"], ([], []))
            wall.extend(r["times"])
            cpu.append(r["user"] + r["system"])
    return {name: (statistics.median(w), statistics.median(c), (max(w) - min(w)) / statistics.median(w))
            for name, (w, c) in runs.items()}

# job, row title, what the goal is measured against, the least speed ratio, how the goal reads
JOBS = [
    ("replace", "replace over 1,000 small UTF-8 files", "floor", 0.9, "≥ 0.9x the floor"),
    ("split", "chapter split of a 16 MiB UTF-8 novel", "floor", 0.8, "≥ 0.8x the floor"),
    ("merge", "merge of those 1,000 files", "peer + sync -f", 0.85, "≥ 0.85x cat + sync -f"),
    ("repair", "durable repair of 5,000 small GBK files", "peer + sync -f", 0.8,
     "≤ 1.25x the time of sed -i + sync -f"),
    ("big-replace", "replace `--mode direct`, 50,000 files", "floor", 0.9, "≥ 0.9x the floor"),
    ("big-merge", "merge, 50,000 files", "peer + sync -f", 0.5, "≥ 0.5x cat + sync -f"),
    ("rows", "replace in the default mode, 50,000 files", None, None, "≤ 64 MiB"),
]

def seconds(x):
    return f"{x[0]:.3f} s" if x else ""

for title, jobs in (("Small files and the novel", JOBS[:4]), ("50,000 files", JOBS[4:])):
    table = [(key, name, against, goal, text, load(key))
             for key, name, against, goal, text in jobs if key in shown]
    table = [row for row in table if row[5]]
    if not table:
        continue
    print(f"\n{title}\n")
    print("| job | quillmark wall | CPU | spread | peer + sync -f | peer wall / CPU | floor wall / CPU "
          "| ours / floor | ours / peer + sync | goal | peak RSS |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|")
    for key, name, against, goal, text, r in table:
        ours, sync, peer, floor = (r.get(k) for k in ("quillmark", "peer + sync -f", "peer", "floor"))
        floor_cell = f"{floor[0]:.3f} / {floor[1]:.3f} s" if floor else ("(cat + sync -f)" if sync else "")
        to_floor = f"{floor[0] / ours[0]:.2f}x" if floor else (f"{sync[0] / ours[0]:.2f}x" if sync else "")
        to_sync = f"{sync[0] / ours[0]:.2f}x" if sync else ""
        spread = max(v[2] for v in r.values())
        goal_cell, rss = "", ""
        if goal is not None:
            reached = r[against][0] / ours[0]
            goal_cell = f"{text}: {'met' if reached >= goal else 'not met'}"
        if key == "rows":
            rows, kib = open(f"{results}/floor-rows.rss").read().split()
            rss = f"{int(kib) / 1024:.0f} MiB ({int(rows):,} rows)"
            goal_cell = f"{text}: {'met' if int(kib) <= 64 * 1024 else 'not met'}"
        print(f"| {name} | {seconds(ours)} | {ours[1]:.3f} s | {spread:.0%} | {seconds(sync)} "
              f"| {f'{peer[0]:.3f} / {peer[1]:.3f} s' if peer else ''} | {floor_cell} | {to_floor} "
              f"| {to_sync} | {goal_cell} | {rss} |")
PY
