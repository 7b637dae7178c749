#!/usr/bin/env bash
# Sets up, builds, makes the bundled demo data file and runs the saver full
# screen under Wine: on your display when there is one, otherwise on a private
# Xvfb display, from which a screenshot is written for you to open.
#
#   scripts/run-demo.sh [--arch i686|x86_64] [--seconds N]
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
arch=i686
seconds=20
while [ $# -gt 0 ]; do
  case "$1" in
    --arch) arch=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
case "$arch" in
  i686) preset=win32; wine=/usr/lib/wine/wine; sysdir=syswow64 ;;
  x86_64) preset=win64; wine=/usr/lib/wine/wine64; sysdir=system32 ;;
  *) echo "--arch is i686 or x86_64" >&2; exit 2 ;;
esac

scripts/setup.sh
jobs=$(nproc)
cmake --preset native-release >/dev/null && cmake --build --preset native-release -j "$jobs" --target slidepack
cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$jobs" --target slidesaver

demo="$top/build/demo"
scripts/make-demo.sh "$top/build/native-release" "$demo"

export WINEPREFIX="$top/build/demo-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  for n in $(seq 120 160); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  headless=1
else
  headless=0
fi

if [ ! -f "$WINEPREFIX/.slidesaver-ready" ]; then
  echo "Preparing a Wine prefix in $WINEPREFIX (once)..."
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.slidesaver-ready"
fi
target="$WINEPREFIX/drive_c/windows/$sysdir"
cp "build/$preset/bin/slidesaver.scr" "$target/Slidesaver Demo.scr"
cp "$demo/demo.vyr" "$target/Slidesaver Demo.vyr"

echo "Starting the saver (/s). Press a key or click to end it."
"$wine" "C:\\windows\\${sysdir}\\Slidesaver Demo.scr" /s 2>"$demo/wine.log" &
saver=$!
if [ "$headless" -eq 1 ]; then
  sleep "$seconds"
  xwd -root -silent -display "$DISPLAY" > "$demo/screen.xwd"
  python3 - "$demo/screen.xwd" "$demo/screenshot.png" <<'PY'
import sys
sys.path.insert(0, "tests/wine")
import harness
harness.parse_xwd(open(sys.argv[1], "rb").read()).save_png(sys.argv[2])
PY
  xdotool key space || true
  echo "No display here: the saver ran on Xvfb; see $demo/screenshot.png"
fi
wait "$saver" || true
