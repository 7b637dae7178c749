#!/usr/bin/env bash
# slidepack create --fit 1920x1080 over a folder of 24-megapixel JPEGs, against
# vipsthumbnail -s 1920x1080 (libvips-tools) and ImageMagick's convert -resize
# 1920x1080 over the same files, every tool on all cores; then how close each
# tool's pictures come to an exact Lanczos-3 linear-light downscale (PSNR, SSIM).
#
#   scripts/bench-photos.sh [NATIVE-RELEASE-BUILD] [WORK-DIR]
#
# Defaults: build/native-release (built if missing) and build/bench-photos.
# The photos are made here: four plasma-fractal pictures (ImageMagick), each
# in the folder six times, 24 files in all. Takes about two minutes.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$top/build/native-release}")
work=$(realpath -m "${2:-$top/build/bench-photos}")
if [ ! -x "$build/bin/slidepack" ] || [ ! -x "$build/bin/photo_quality" ]; then
  [ -f "$build/build.ninja" ] || cmake --preset native-release -B "$build" >/dev/null
  ninja -C "$build" slidepack photo_quality >/dev/null
fi
# Debian's ImageMagick itself, by its full name: a convert earlier on the PATH
# may be something else.
magick=/usr/bin/convert-im6.q16
for tool in vipsthumbnail "$magick" xargs; do
  command -v "$tool" >/dev/null || { echo "bench-photos.sh: $tool is not installed" >&2; exit 1; }
done
cores=$(nproc)

mkdir -p "$work/photos"
if [ "$(find "$work/photos" -name '*.jpg' | wc -l)" -ne 24 ]; then
  rm -rf "$work/photos" && mkdir -p "$work/photos"
  for seed in 1 2 3 4; do
    "$magick" -size 6000x4000 -seed "$seed" plasma:fractal -blur 0x0.7 -quality 92 "$work/photo$seed.jpg" &
  done
  wait
  for n in $(seq 1 24); do cp "$work/photo$(( (n - 1) % 4 + 1 )).jpg" "$work/photos/IMG_$n.jpg"; done
fi
input_mb=$(du -sm "$work/photos" | cut -f1)

now() { date +%s.%N; }
run_slidepack() { "$build/bin/slidepack" create "$work/photos.vyr" --force --fit 1920x1080 --jobs "$cores" "$work/photos"; }
# vipsthumbnail threads inside each picture; one process per core as well
# is its fastest over a folder here.
run_vips() {
  rm -rf "$work/vips" && mkdir -p "$work/vips"
  find "$work/photos" -name '*.jpg' -print0 |
    xargs -0 -P "$cores" -n 1 vipsthumbnail -s 1920x1080 -o "$work/vips/%s.jpg[Q=90]"
}
run_magick() {
  rm -rf "$work/magick" && mkdir -p "$work/magick"
  find "$work/photos" -name '*.jpg' -print0 |
    xargs -0 -P "$cores" -I{} sh -c "$magick \"\$1\" -resize 1920x1080 -quality 90 \"$work/magick/\$(basename \"\$1\")\"" _ {}
}

# Three rounds of the three tools in turn, the best time of each: a change
# of the machine's load then touches every tool alike.
best() { python3 -c "import sys; print(f'{min(map(float, sys.argv[1:])):.2f}')" "$@"; }
ts=() tv=() tm=()
for _ in 1 2 3; do
  a=$(now); run_slidepack >/dev/null; b=$(now); run_vips >/dev/null 2>&1; c=$(now); run_magick >/dev/null 2>&1; d=$(now)
  ts+=("$(python3 -c "print($b - $a)")") tv+=("$(python3 -c "print($c - $b)")") tm+=("$(python3 -c "print($d - $c)")")
done
t_slidepack=$(best "${ts[@]}") t_vips=$(best "${tv[@]}") t_magick=$(best "${tm[@]}")
out_mb=$(python3 -c "import os; print(round(os.path.getsize('$work/photos.vyr') / 1e6, 1))")

rm -rf "$work/extract"
"$build/bin/slidepack" extract "$work/photos.vyr" "$work/extract" >/dev/null

echo "24 JPEGs of 6000x4000 ($input_mb MB) to 1620x1080, $cores cores, best of 3 runs"
printf '%-34s %8s %10s\n' "tool" "seconds" "vs vips"
for row in "slidepack create --fit 1920x1080:$t_slidepack" "vipsthumbnail -s 1920x1080:$t_vips" \
  "convert -resize 1920x1080:$t_magick"; do
  name=${row%:*} t=${row##*:}
  printf '%-34s %8s %10s\n' "$name" "$t" "$(python3 -c "print(f'{$t / $t_vips:.2f}')")"
done
echo "data file: $out_mb MB"
echo
# At quality 90 vipsthumbnail and convert keep the colour at full resolution
# while slidepack halves it (4:2:0, below --quality 95), which alone costs it
# about 2 dB of PSNR over RGB; the second figures take every tool's pictures
# with 4:2:0, so that they compare the scaling.
mkdir -p "$work/vips420" "$work/magick420"
for seed in 1 2 3 4; do
  vipsthumbnail -s 1920x1080 -o "$work/vips420/%s.jpg[Q=90,subsample-mode=on]" "$work/photos/IMG_$seed.jpg"
  "$magick" "$work/photos/IMG_$seed.jpg" -resize 1920x1080 -quality 90 -sampling-factor 2x2 "$work/magick420/IMG_$seed.jpg"
done
echo "quality against an exact Lanczos-3 linear-light downscale (PSNR dB, SSIM of the luma), mean of 4 photos"
printf '%-30s %10s %8s %10s %8s\n' "tool" "PSNR" "SSIM" "PSNR 420" "SSIM 420"
quality() {  # quality DIR: mean PSNR and SSIM over the four photos, measured side by side
  printf '%s\n' 1 2 3 4 | xargs -P 4 -I{} "$build/bin/photo_quality" "$work/photo{}.jpg" "$1/IMG_{}.jpg" |
    awk '{p += $4; s += $6} END {printf "%.2f %.4f", p / NR, s / NR}'
}
read -r p s <<<"$(quality "$work/extract")"
printf '%-30s %10s %8s %10s %8s\n' "slidepack create" "$p" "$s" "$p" "$s"
read -r p s <<<"$(quality "$work/vips")"
read -r p4 s4 <<<"$(quality "$work/vips420")"
printf '%-30s %10s %8s %10s %8s\n' "vipsthumbnail" "$p" "$s" "$p4" "$s4"
read -r p s <<<"$(quality "$work/magick")"
read -r p4 s4 <<<"$(quality "$work/magick420")"
printf '%-30s %10s %8s %10s %8s\n' "convert -resize" "$p" "$s" "$p4" "$s4"
