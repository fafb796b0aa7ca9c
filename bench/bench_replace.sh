#!/usr/bin/env bash
# Find and replace against sed -i, end to end, on fresh copies:
#   mode 3 (direct, --case) deleting 【...www...】 / 【...ｗｗｗ...】 notices, and
#   mode 4 (plain) turning 宋江 into 某人,
# over the 5,000 small UTF-8 files and over the 64 MiB novel. We flush
# (one flush per batch), sed does not: the peer is sed -i followed by
# `sync -f` on its folder, with plain sed -i beside it for CPU time.
# Outputs are compared with sed's byte for byte, line ends made alike. sed
# reads line by line, so a notice whose 【 has no 】 before the line ends
# cannot match for it; the novel's regex output is compared with sed -z
# (the whole file as one record), which reads as we do.
# Then mode 1 (rows and rewrite) and mode 0 (rows only) with
# 宋江|宝玉|黛玉|行者|孔明 over the small files (~159,000 rows).
# Goals: small files >= 2x sed + sync -f in wall clock, the novel >= 1x.
# Other work on the machine disturbs the figures: the load is printed.
#
#   bash bench/bench_replace.sh        (after building quillmark-cli)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

need hyperfine sed python3
ensure_cli
ensure_corpus small big
SMALL=$CORPUS/small/utf8
NOVEL=$CORPUS/big/big-hans-utf8.txt
WORK=$BENCH_DIR/replace
rm -rf "$WORK"
mkdir -p "$WORK"

NOTICE='【[^】]*(www|ｗｗｗ)[^】]*】'
OURS_MODE3=(replace --case --mode direct --find "$NOTICE" --replace '')
OURS_MODE4=(replace --mode plain --find '宋江' --replace '某人')
SED_MODE3="s/$NOTICE//g"
SED_MODE4='s/宋江/某人/g'

# restore SOURCE DIR: a fresh copy, on disk before the timed run.
restore() {
    if [ -d "$1" ]; then
        echo "rm -rf '$2' && cp -r '$1' '$2' && sync -f '$2'"
    else
        echo "rm -rf '$2' && mkdir -p '$2' && cp '$1' '$2/' && sync -f '$2'"
    fi
}

# same DIR1 DIR2: equal byte for byte once CR LF is read as LF.
same() {
    python3 - "$1" "$2" <<'PY'
import os, sys
a, b = sys.argv[1], sys.argv[2]
names = sorted(os.listdir(a))
assert names == sorted(os.listdir(b)), "different file names"
bad = [n for n in names
       if open(os.path.join(a, n), "rb").read().replace(b"\r\n", b"\n")
       != open(os.path.join(b, n), "rb").read().replace(b"\r\n", b"\n")]
print("outputs equal byte for byte (line ends alike): %d files" % len(names) if not bad
      else "OUTPUTS DIFFER in %d files, first %s" % (len(bad), bad[0]))
sys.exit(1 if bad else 0)
PY
}

# compare NAME SOURCE SED-OPTIONS SED-SCRIPT OURS-ARGS...: one run each on
# fresh copies, then the outputs side by side.
compare() {
    local name=$1 source=$2 sed_options=$3 script=$4
    shift 4
    eval "$(restore "$source" "$WORK/$name-ours")"
    eval "$(restore "$source" "$WORK/$name-sed")"
    "$CLI" "$@" "$WORK/$name-ours"/* >/dev/null 2>&1
    sed -i $sed_options "$script" "$WORK/$name-sed"/*
    echo -n "$name: "
    same "$WORK/$name-ours" "$WORK/$name-sed"
}

# race NAME SOURCE SED-SCRIPT OURS-ARGS...: quillmark, sed -i + sync -f and
# plain sed -i, each on its own fresh copy.
race() {
    local name=$1 source=$2 script=$3
    shift 3
    local ours sed_sync sed_plain
    ours=$WORK/$name-ours
    sed_sync=$WORK/$name-sed
    sed_plain=$WORK/$name-plain
    local args=""
    for arg in "$@"; do args+=" '$arg'"; done
    echo "== $name (load: $(cut -d' ' -f1-3 /proc/loadavg))"
    timed "replace-$name" \
        --prepare "$(restore "$source" "$ours"); $(restore "$source" "$sed_sync"); $(restore "$source" "$sed_plain")" \
        -n quillmark "'$CLI'$args '$ours'/* > /dev/null" \
        -n 'sed -i + sync -f' "sed -i -E '$script' '$sed_sync'/* && sync -f '$sed_sync'" \
        -n 'sed -i' "sed -i -E '$script' '$sed_plain'/*"
}

echo "== load before: $(uptime)"
echo "== checking outputs"
compare mode3-small "$SMALL" -E "$SED_MODE3" "${OURS_MODE3[@]}"
compare mode4-small "$SMALL" "" "$SED_MODE4" "${OURS_MODE4[@]}"
compare mode3-novel "$NOVEL" "-z -E" "$SED_MODE3" "${OURS_MODE3[@]}"
compare mode4-novel "$NOVEL" "" "$SED_MODE4" "${OURS_MODE4[@]}"
python3 - "$NOVEL" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
found = re.findall(r"【[^】]*(?:www|ｗｗｗ)[^】]*】", text)
print("novel: %d notices, %d of them across lines (line-wise sed -E leaves those)"
      % (len(found), sum("\n" in f for f in found)))
PY

race mode3-small "$SMALL" "$SED_MODE3" "${OURS_MODE3[@]}"
race mode4-small "$SMALL" "$SED_MODE4" "${OURS_MODE4[@]}"
race mode3-novel "$NOVEL" "$SED_MODE3" "${OURS_MODE3[@]}"
race mode4-novel "$NOVEL" "$SED_MODE4" "${OURS_MODE4[@]}"

ROWS='宋江|宝玉|黛玉|行者|孔明'
eval "$(restore "$SMALL" "$WORK/rows")"
echo "== rows: $("$CLI" replace --mode preview --find "$ROWS" "$WORK/rows"/* 2>/dev/null | wc -l) (load: $(cut -d' ' -f1-3 /proc/loadavg))"
timed replace-rows \
    --prepare "$(restore "$SMALL" "$WORK/rows")" \
    -n 'mode 1 (rows, rewrite)' "'$CLI' replace --find '$ROWS' --replace '某人' '$WORK/rows'/* > /dev/null" \
    -n 'mode 0 (rows only)' "'$CLI' replace --mode preview --find '$ROWS' '$WORK/rows'/* > /dev/null"
echo "== load after: $(uptime)"

python3 - "$RESULTS" <<'PY'
import json, sys
results = sys.argv[1]
def load(name):
    data = json.load(open(f"{results}/{name}.json"))["results"]
    return {r["command"]: (r["median"], r["user"] + r["system"]) for r in data}
print()
print("| run | quillmark wall | CPU | sed -i + sync -f wall | throughput vs it | sed -i wall | sed -i CPU | goal |")
print("|---|---:|---:|---:|---:|---:|---:|---:|")
for name, goal in (("mode3-small", ">= 2x"), ("mode4-small", ">= 2x"),
                   ("mode3-novel", ">= 1x"), ("mode4-novel", ">= 1x")):
    r = load("replace-" + name)
    (ow, oc), (sw, _), (pw, pc) = r["quillmark"], r["sed -i + sync -f"], r["sed -i"]
    print(f"| {name} | {ow:.3f} s | {oc:.3f} s | {sw:.3f} s | {sw / ow:.2f}x | {pw:.3f} s | {pc:.3f} s | {goal} |")
for command, (wall, cpu) in load("replace-rows").items():
    print(f"| {command} | {wall:.3f} s | {cpu:.3f} s | | | | | |")
PY
rm -rf "$WORK"
