#!/usr/bin/env bash
# Checks the package make deb built: lintian finds no error (its other tags
# are printed), and the programs run from the unpacked package (dpkg -x):
# the command line on a GBK file, the window offscreen and from its desktop
# entry under Xvfb, the man pages read without a warning.
#   check-deb.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
version=$(dpkg-parsechangelog -S Version)
deb=$build/quillmark_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
step() { echo "== $*"; }

step "lintian $deb"
lintian --fail-on error --pedantic --display-info "$deb" || fail "lintian found errors"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root/pkg"
pkg=$root/pkg
mkdir -p "$root/home" "$root/files"
export HOME=$root/home XDG_DATA_HOME=$root/home/data XDG_STATE_HOME=$root/home/state
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

step "quillmark-cli from the package"
"$pkg/usr/bin/quillmark-cli" --version | grep -qx "quillmark-cli $version" || fail "quillmark-cli --version"
printf '\xbc\xf2\xcc\xe5\xd6\xd0\xce\xc4\r\n' >"$root/files/gbk.txt"  # 简体中文 in GBK
out=$("$pkg/usr/bin/quillmark-cli" convert --to hant "$root/files/gbk.txt")
[ "$out" = '簡體中文' ] || fail "convert printed '$out'"
printf '%s\0' "$root/files/gbk.txt" |
  "$pkg/usr/bin/quillmark-cli" check --repair --to utf-8 --all --line-ends lf --files-from - -0 >/dev/null ||
  fail "check --repair from a NUL list"
[ "$(cat "$root/files/gbk.txt")" = '简体中文' ] || fail "the file was not converted to UTF-8"
"$pkg/usr/bin/quillmark-cli" undo >/dev/null || fail "undo"
cmp -s "$root/files/gbk.txt" <(printf '\xbc\xf2\xcc\xe5\xd6\xd0\xce\xc4\r\n') || fail "undo did not restore"

step "man pages"
for page in "$pkg"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done

step "bash completion"
completions=$(bash -c "source /usr/share/bash-completion/bash_completion &&
  source '$pkg/usr/share/bash-completion/completions/quillmark-cli' &&
  COMP_WORDS=(quillmark-cli check --to u) COMP_CWORD=3 COMP_LINE='quillmark-cli check --to u' &&
  COMP_POINT=\${#COMP_LINE} && _quillmark_cli && echo \"\${COMPREPLY[*]}\"")
[ "$completions" = 'utf-8 utf-8-bom utf-16le' ] || fail "completion offered '$completions'"

step "the window"
"$pkg/usr/bin/quillmark" --version | grep -qx "quillmark $version" || fail "quillmark --version"
"$pkg/usr/bin/quillmark" --help | grep -q -- '--version' || fail "quillmark --help"
[ -f "$pkg/usr/bin/../share/quillmark/Images/01.png" ] || fail "no installed button images where the window looks"
# Started with a file, it stays up until stopped (exit 124 from timeout).
status=0
(cd "$root/files" && QT_QPA_PLATFORM=offscreen timeout 5 "$pkg/usr/bin/quillmark" gbk.txt) || status=$?
[ "$status" = 124 ] || fail "the window offscreen ended with status $status"

step "the desktop entry under Xvfb"
entry=$pkg/usr/share/applications/org.quillmark.Quillmark.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
command=${exec_line% %F}
status=0
timeout 10 xvfb-run -a "$pkg$command" "$root/files/gbk.txt" || status=$?
[ "$status" = 124 ] || fail "the window from the desktop entry ended with status $status"
[ -f "$XDG_DATA_HOME/quillmark/ButtonImage.zip" ] || fail "the launcher made no working folder"
[ -f "$XDG_DATA_HOME/quillmark/ReplacePlan.ini" ] || fail "the window did not start in the launcher's folder"
appstreamcli validate --no-net "$pkg"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"

if [ "$failures" -ne 0 ]; then
  echo "check-deb: $failures failures" >&2
  exit 1
fi
echo "check-deb: $deb installs what it should and runs from the unpacked package"
