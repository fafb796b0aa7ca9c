#!/usr/bin/env bash
# quillmark's own options: --help and --version print and exit, also without
# a display; an unknown option is refused; without a display and without
# them it says so.
#   window_options_test.sh QUILLMARK VERSION
set -uo pipefail
program=$1
version=$2
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
run() {  # expected-status args...
  local expected=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" >"$t/out" 2>"$t/err"
  local status=$?
  [ "$status" = "$expected" ] || fail "quillmark $*: status $status, not $expected ($(cat "$t/err"))"
}

run 0 --version
[ "$(cat "$t/out")" = "quillmark $version" ] || fail "--version printed '$(cat "$t/out")'"
run 0 -v
grep -qx "quillmark $version" "$t/out" || fail "-v printed '$(cat "$t/out")'"
run 0 --help
grep -q -- '--version' "$t/out" || fail "--help lists no --version"
grep -q '文件或文件夹' "$t/out" || fail "--help names no files or folders"
run 0 a.txt --help
run 1 --bogus
grep -q 'bogus' "$t/err" || fail "--bogus: '$(cat "$t/err")'"
run 1 a.txt
grep -q 'no display' "$t/err" || fail "without a display: '$(cat "$t/err")'"
# A platform named is the application's own option.
run 0 -platform offscreen --version
grep -qx "quillmark $version" "$t/out" || fail "-platform offscreen --version: '$(cat "$t/out")'"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "window options: all cases passed"
