#!/usr/bin/env bash
# The desktop entry's launcher: it runs the window in the user's folder with
# copies of the installed button images and help document, refreshes a copy
# when the installed file is newer (moving the images unpacked from the old
# archive aside), never replaces a newer copy of the user's, and passes the
# names given as absolute paths.
#   launcher_test.sh LAUNCHER
set -euo pipefail
launcher=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
expect_file() {  # file expected-content
  local got
  got=$(cat "$1" 2>/dev/null || echo '<missing>')
  [ "$got" = "$2" ] || fail "$1 holds '$got', not '$2'"
}

# An installed tree with a stand-in window that logs where it ran and what
# it was given.
prefix=$t/prefix
mkdir -p "$prefix/libexec/quillmark" "$prefix/bin" "$prefix/share/quillmark"
cp "$launcher" "$prefix/libexec/quillmark/quillmark-launcher"
cat >"$prefix/bin/quillmark" <<'WINDOW'
#!/bin/sh
{ pwd; for a; do printf '[%s]\n' "$a"; done; } >"$LAUNCHER_TEST_LOG"
WINDOW
chmod +x "$prefix/bin/quillmark"
shared=$prefix/share/quillmark
pdf=正则表达式速查表.pdf
printf 'zip 1' >"$shared/ButtonImage.zip"
printf 'pdf 1' >"$shared/$pdf"
touch -d '2024-01-01 00:00' "$shared/ButtonImage.zip" "$shared/$pdf"
export LAUNCHER_TEST_LOG=$t/log
export XDG_DATA_HOME=$t/data
work=$XDG_DATA_HOME/quillmark
start() { "$prefix/libexec/quillmark/quillmark-launcher" "$@"; }

# First start: copies made, the window runs there with absolute names;
# options and what follows "--" keep their places.
mkdir "$t/here"
cd "$t/here"
start a.txt "$t/b c.txt" --version -- -d.txt sub/e.txt
expect_file "$t/log" "$work
[$t/here/a.txt]
[$t/b c.txt]
[--version]
[--]
[$t/here/-d.txt]
[$t/here/sub/e.txt]"
expect_file "$work/ButtonImage.zip" 'zip 1'
expect_file "$work/$pdf" 'pdf 1'

# The window unpacked the archive; nothing newer installed: all stays.
mkdir "$work/Images"
printf 'image 1' >"$work/Images/01.png"
start
expect_file "$work/Images/01.png" 'image 1'
[ ! -e "$work/Images.old" ] || fail "Images moved aside without a newer archive"

# An upgrade: newer installed files replace the copies, and the images of
# the old archive go aside so that the new archive is unpacked.
printf 'zip 2' >"$shared/ButtonImage.zip"
printf 'pdf 2' >"$shared/$pdf"
touch -d '2025-01-01 00:00' "$shared/ButtonImage.zip" "$shared/$pdf"
start
expect_file "$work/ButtonImage.zip" 'zip 2'
expect_file "$work/$pdf" 'pdf 2'
[ ! -e "$work/Images" ] || fail "the old images are still in Images"
expect_file "$work/Images.old/01.png" 'image 1'
ls -A "$work" | grep -q '\.new$' && fail "a copy in progress was left: $(ls -A "$work")"

# A copy the user made newer is theirs: an older installed file leaves it.
printf 'my pdf' >"$work/$pdf"
touch -d '2026-01-01 00:00' "$work/$pdf"
start
expect_file "$work/$pdf" 'my pdf'

# A copy that cannot be made keeps the old one and the window starts.
printf 'pdf 3' >"$shared/$pdf"
touch -d '2027-01-01 00:00' "$shared/$pdf"
mkdir -p "$work/.$pdf.new/$pdf"  # the copy would land on a folder
rm -f "$t/log"
start 2>/dev/null || fail "the launcher failed when a copy could not be made"
expect_file "$work/$pdf" 'my pdf'
expect_file "$t/log" "$work"
rm -rf "$work/.$pdf.new"

# Without XDG_DATA_HOME: ~/.local/share/quillmark.
HOME=$t/home XDG_DATA_HOME= start
expect_file "$t/log" "$t/home/.local/share/quillmark"
expect_file "$t/home/.local/share/quillmark/ButtonImage.zip" 'zip 2'

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "launcher: all cases passed"
