#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine and
# cross-builds the two libraries Debian ships only for Linux (libjpeg-turbo and
# libmpg123) for i686 and x86_64 mingw-w64. Idempotent: a second run skips
# whatever is already in place.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cache="$top/build/deps"
mkdir -p "$cache"

need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo "$@"; else
      echo "setup: root is needed for: $*" >&2; exit 1
    fi
  else
    "$@"
  fi
}

packages=(
  build-essential cmake ninja-build nasm pkg-config dpkg-dev git
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  gcc-mingw-w64-i686-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64
  libgtest-dev libgmock-dev libbenchmark-dev
  libjpeg62-turbo-dev libjpeg-turbo-progs libmpg123-dev
  clang clang-format-14 libclang-rt-14-dev
  wine wine64 wine32:i386
  xvfb xdotool x11-apps x11-utils
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  util-linux passwd
  python3 sox lame fonts-liberation
  nsis
  libpng-dev libgif-dev libwebp-dev libtiff-dev libstb-dev libvips-tools imagemagick
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    need_root dpkg --add-architecture i386
  fi
  need_root apt-get update -q
  need_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

"$top/scripts/build-deps.sh"
