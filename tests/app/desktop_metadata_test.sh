#!/usr/bin/env bash
# The desktop entry and the AppStream metadata as desktop menus and software
# centres read them.
#   desktop_metadata_test.sh DESKTOP_ENTRY METAINFO
set -euo pipefail
desktop=$1
metainfo=$2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate says: $report"
# "Open with" hands it any text file, as many as chosen.
grep -qx 'MimeType=text/plain;' "$desktop" || fail "no MimeType=text/plain;"
grep -qx 'Exec=/.*/quillmark-launcher %F' "$desktop" || fail "Exec does not take %F"

appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli validate"
grep -q '<summary xml:lang="zh-CN">' "$metainfo" || fail "no Chinese summary"
grep -q '<screenshot type="default">' "$metainfo" || fail "no screenshot"
grep -q "<launchable type=\"desktop-id\">$(basename "$desktop")</launchable>" "$metainfo" ||
  fail "the metadata does not name the desktop entry"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "desktop metadata: valid"
