#!/bin/sh
# Times engine_bench and, on the very same JPEG files, tjbench's own decode
# (full size and 1/8 scale), one after the other in one run.
#   engine/bench/run-with-tjbench.sh BUILD-DIR [benchmark options]
set -eu
build=${1:?usage: $0 BUILD-DIR [benchmark options]}
shift
bench="$build/engine/engine_bench"
[ -x "$bench" ] || { echo "$bench is not built" >&2; exit 2; }
fixtures=$(mktemp -d)
trap 'rm -rf "$fixtures"' EXIT
SV_BENCH_FIXTURES="$fixtures" "$bench" "$@"
if ! command -v tjbench >/dev/null 2>&1; then
  echo "tjbench is not installed (libjpeg-turbo-progs): no comparison" >&2
  exit 0
fi
echo
echo "tjbench on the same files (BGRX output, as the engine decodes):"
for f in "$fixtures"/photo-*.jpg; do
  for scale in 1/1 1/8; do
    # -quiet prints a table whose last row ends with width, height and the
    # decompression rate in Mpixels/s (of the full-size picture).
    row=$(cd "$fixtures" && tjbench "$(basename "$f")" -bgrx -nowrite -benchtime 2 -warmup 0.5 -scale "$scale" \
      -quiet 2>&1 | grep -E '^[A-Z]+ ' | tail -1)
    echo "$row" | awk -v name="$(basename "$f")" -v scale="$scale" \
      '{ w = $(NF-4); h = $(NF-3); rate = $NF;
         printf "%-22s scale %-4s %8.2f ms  (%s Mpixels/s)\n", name, scale, w * h / (rate * 1000), rate }'
  done
done
