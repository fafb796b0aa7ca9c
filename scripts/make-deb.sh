#!/usr/bin/env bash
# Builds the Debian package from the sources as a clean clone has them
# (tracked and new files, nothing ignored), with dpkg-buildpackage in
# BUILD_DIR/deb, and puts quillmark_<version>_amd64.deb (and the
# quillmark-dbgsym package with the debug symbols) into BUILD_DIR.
#   make-deb.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
version=$(dpkg-parsechangelog -S Version)
project=$(sed -n 's/^project(Quillmark VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
if [ "$version" != "$project" ]; then
  echo "debian/changelog is at $version, CMakeLists.txt at $project: give both the same version." >&2
  exit 1
fi
released=$(date -u -d "$(dpkg-parsechangelog -S Date)" +%F)
listed=$(sed -n 's/^set(QUILLMARK_RELEASE_DATE \([0-9-]*\))/\1/p' CMakeLists.txt)
if [ "$released" != "$listed" ]; then
  echo "debian/changelog dates the release $released, CMakeLists.txt $listed: give both the same date." >&2
  exit 1
fi
work=$build/deb
source=$work/quillmark-$version
rm -rf "$work"
mkdir -p "$source"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do
    [ -e "$file" ] && printf '%s\0' "$file"
  done |
  tar --null -T - -cf - | tar -xf - -C "$source"
(cd "$source" && dpkg-buildpackage -b -us -uc)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
cp "$work/quillmark_${version}_${arch}.deb" "$build/"
cp "$work"/quillmark-dbgsym_"${version}"_"${arch}".*deb "$build/" 2>/dev/null || true
echo "$build/quillmark_${version}_${arch}.deb"
