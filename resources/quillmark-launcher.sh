#!/bin/sh
# Starts the window from a desktop menu. The program keeps its files (button
# images, help document, replace plans) in its working directory, so it runs
# in a per-user folder that holds copies of the shipped resources.
set -e
here=$(dirname "$(readlink -f "$0")")
shared="$here/../share/quillmark"
workdir="${XDG_DATA_HOME:-$HOME/.local/share}/quillmark"
mkdir -p "$workdir"
for file in ButtonImage.zip 正则表达式速查表.pdf; do
  if [ ! -e "$workdir/$file" ] && [ -e "$shared/$file" ]; then
    cp "$shared/$file" "$workdir/"
  fi
done
cd "$workdir"
exec "$here/quillmark" "$@"
