#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running Quillmark need.
# Idempotent: only missing packages are installed; uses sudo when not root.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache clang-format
  # the faster linker, used when present
  lld
  # libraries
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libvulkan-dev
  # Qt's own dialogs and buttons in Chinese (qtbase_zh_CN.qm)
  qt6-translations-l10n
  libuchardet-dev libpcre2-dev libzip-dev libcli11-dev libicu-dev libxml2-dev nettle-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the EPUB validator the book tests run (Java)
  epubcheck default-jre-headless
  # fonts and headless display
  fonts-arphic-uming fontconfig xvfb xauth
  # the Debian package (make deb) and the checks of what it installs: man
  # pages, shell completions, desktop entry and metadata
  debhelper dpkg-dev lintian man-db bash-completion zsh desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
