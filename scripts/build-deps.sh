#!/usr/bin/env bash
# Cross-builds static libjpeg-turbo (with its SIMD code) and libmpg123 for the
# two mingw-w64 targets from Debian's source packages, into build/deps/<arch>.
# The source packages come through a private apt configuration built from the
# machine's own sources: /etc/apt is only read, never changed.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
deps="$top/build/deps"
src="$deps/src"
mkdir -p "$src"

apt_dir="$deps/apt"
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State=$apt_dir/state"
  -o "Dir::State::status=/var/lib/dpkg/status"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=root"
  -o "Debug::NoLocking=1"
)

# deb-src twins of every enabled deb source of this machine.
make_sources() {
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial"
  : > "$apt_dir/sources.list"
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list > "$apt_dir/sources.list"
  fi
  rm -f "$apt_dir/sources.list.d/"*
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$f" > "$apt_dir/sources.list.d/$(basename "$f")"
  done
  for f in /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" > "$apt_dir/sources.list.d/$(basename "$f")"
  done
}

fetch_source() { # package -> unpacked directory under $src
  local pkg=$1
  local dir
  dir=$(find "$src" -maxdepth 1 -type d -name "${pkg}-[0-9]*" | head -n 1)
  if [ -n "$dir" ]; then echo "$dir"; return; fi
  if [ ! -f "$apt_dir/updated" ]; then
    make_sources
    # A third-party source without deb-src only warns; the fetch below is what must work.
    apt-get "${apt_opts[@]}" update -q >&2 || true
    touch "$apt_dir/updated"
  fi
  # Some archives lack the upstream signature file that the .dsc lists; apt
  # then fetches the tarballs but does not unpack them, so unpack them here.
  (cd "$src" && apt-get "${apt_opts[@]}" source -q "$pkg" >&2) || true
  dir=$(find "$src" -maxdepth 1 -type d -name "${pkg}-[0-9]*" | head -n 1)
  if [ -z "$dir" ]; then
    local orig debtar
    orig=$(find "$src" -maxdepth 1 -name "${pkg}_*.orig.tar.*" ! -name '*.asc' | head -n 1)
    debtar=$(find "$src" -maxdepth 1 -name "${pkg}_*.debian.tar.*" | head -n 1)
    [ -n "$orig" ] || { echo "build-deps: could not fetch the source of $pkg" >&2; exit 1; }
    local tmp="$src/unpack-$pkg"
    rm -rf "$tmp"; mkdir -p "$tmp"
    tar -xf "$orig" -C "$tmp"
    dir="$src/$(basename "$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)")"
    mv "$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)" "$dir"
    rm -rf "$tmp"
    if [ -n "$debtar" ]; then
      tar -xf "$debtar" -C "$dir"
      if [ -f "$dir/debian/patches/series" ]; then
        while read -r patch _; do
          case "$patch" in ""|\#*) continue ;; esac
          patch -d "$dir" -p1 -s < "$dir/debian/patches/$patch" >&2
        done < "$dir/debian/patches/series"
      fi
    fi
  fi
  echo "$dir"
}

jobs=$(nproc)

build_jpeg() { # arch
  local arch=$1 prefix="$deps/$1"
  [ -f "$prefix/lib/libjpeg.a" ] && return
  local dir; dir=$(fetch_source libjpeg-turbo)
  local bdir="$deps/work/jpeg-$arch"
  rm -rf "$bdir"
  cmake -S "$dir" -B "$bdir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON \
    -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm -DCMAKE_POSITION_INDEPENDENT_CODE=OFF >&2
  cmake --build "$bdir" --target jpeg-static -j "$jobs" >&2
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$bdir/libjpeg.a" "$prefix/lib/libjpeg.a"
  cp "$dir/jpeglib.h" "$dir/jmorecfg.h" "$dir/jerror.h" "$bdir/jconfig.h" "$prefix/include/"
}

build_mpg123() { # arch
  local arch=$1 prefix="$deps/$1"
  [ -f "$prefix/lib/libmpg123.a" ] && return
  local dir; dir=$(fetch_source mpg123)
  local triple="$arch-w64-mingw32"
  local bdir="$deps/work/mpg123-$arch"
  rm -rf "$bdir"; mkdir -p "$bdir"
  (cd "$bdir" && "$dir/configure" --host="$triple" --prefix="$prefix" \
      CC="$triple-gcc-posix" \
      --disable-shared --enable-static --disable-components --enable-libmpg123 \
      --disable-modules --with-default-audio=dummy --with-audio=dummy >&2 &&
    make -j "$jobs" >&2 && make install >&2)
}

for arch in i686 x86_64; do
  build_jpeg "$arch"
  build_mpg123 "$arch"
done
echo "build-deps: libjpeg-turbo and libmpg123 are in $deps/{i686,x86_64}"
