#!/usr/bin/env bash
# Windows headers belong in _win32 files, platform/, the Wine test programs and
# the decoder library; everything else must build natively.
set -euo pipefail
cd "$1"
hits=$(git grep -lIE '#[[:space:]]*include[[:space:]]*[<"](windows|winuser|wingdi|mmsystem|commctrl|shellapi)\.h[>"]' \
         -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' |
       grep -vE '(_win32\.(c|cc|cpp|h|hpp)$|(^|/)platform/|(^|/)tests/wine/|(^|/)sound/mpegdll/)' || true)
if [ -n "$hits" ]; then
  echo "Windows headers outside _win32 files and platform/:"
  echo "$hits"
  exit 1
fi
