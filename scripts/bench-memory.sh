#!/usr/bin/env bash
# Peak memory of the saver with huge photos against pictures of the screen's
# size, measured in the same run, on both builds under Wine:
#
#   scripts/bench-memory.sh [RESULTS-FILE]     (default build/bench/memory.md)
#
# For each build (x86_64, i686) and screen (1920x1080, 3840x2160) the saver runs
# /s for SECONDS_PER_RUN (default 20) on two pictures at interval 0 with every effect,
# once with two JPEGs of the screen's size and once with two 6000x4000 JPEGs, and
# its peak resident set (VmHWM of the Wine process) is read from /proc; RUNS
# (default 3) runs of each give the median and the spread. Goal: the huge
# photos' peak at most 1.3 x the screen-size pictures' in every run. Builds in
# build/bench-native, build/bench-win64, build/bench-win32 unless BENCH_NATIVE,
# BENCH_WIN64 or BENCH_WIN32 name existing build folders; BENCH_MEMORY_BUILDS
# may name a single arch ("x86_64" or "i686"). Takes about sixteen minutes.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$top/build/bench/memory.md}")
mkdir -p "$(dirname "$out")"

build() {  # build PRESET DIR: configure once, then build everything
  local preset=$1 dir=$2
  [ -f "$dir/build.ninja" ] || cmake --preset "$preset" -B "$dir" >/dev/null
  ninja -C "$dir" >/dev/null
}

native=$(realpath -m "${BENCH_NATIVE:-$top/build/bench-native}")
win64=$(realpath -m "${BENCH_WIN64:-$top/build/bench-win64}")
win32=$(realpath -m "${BENCH_WIN32:-$top/build/bench-win32}")
[ -n "${BENCH_NATIVE:-}" ] || build native-release "$native"
[ -n "${BENCH_WIN64:-}" ] || build win64 "$win64"
[ -n "${BENCH_WIN32:-}" ] || build win32 "$win32"

export SV_WINEPREFIX="$top/build/bench-memory-wineprefix"
exec python3 - "$top" "$out" "$native" "$win64" "$win32" <<'PYTHON'
import os
import re
import subprocess
import sys
import time
from pathlib import Path

top, out, native, win64, win32 = map(Path, sys.argv[1:6])
sys.path.insert(0, str(top / "tests" / "wine"))
import harness  # noqa: E402

BUILD = {"x86_64": win64, "i686": win32}
SLIDEPACK = native / "bin" / "slidepack"
SECONDS = float(os.environ.get("SECONDS_PER_RUN", "20"))
RUNS = int(os.environ.get("RUNS", "3"))
GOAL = 1.3
work = out.parent / "memory-fixtures"
work.mkdir(parents=True, exist_ok=True)


def slidepack(*args):
    subprocess.run([str(SLIDEPACK), *map(str, args)], check=True, capture_output=True)


def data_file(name, size):
    """Two photo-like JPEGs of `size` at interval 0 with every effect."""
    vyr = work / f"{name}.vyr"
    if not vyr.exists():
        pictures = []
        for kind in ("gradient", "checker"):
            path = work / f"{name}-{kind}.jpg"
            slidepack("picture", path, "--size", size, "--kind", kind, "--quality", "90")
            pictures.append(path)
        slidepack("create", vyr, "--interval", "0", "--effects", "all", "--sound-off", *pictures)
    return vyr


def saver_pid(prefix, deadline=30):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        for proc in Path("/proc").iterdir():
            if not proc.name.isdigit():
                continue
            try:
                if b"slidesaver.scr" in (proc / "cmdline").read_bytes().lower() and \
                        f"WINEPREFIX={prefix}".encode() in (proc / "environ").read_bytes().split(b"\0"):
                    return int(proc.name)
            except OSError:
                pass
        time.sleep(0.05)
    raise SystemExit("bench-memory.sh: the saver's process never appeared")


def status(pid, field):
    m = re.search(rf"^{field}:\s+(\d+) kB", Path(f"/proc/{pid}/status").read_text(), re.M)
    return int(m.group(1)) / 1024


def peak_mb(arch, w, h, vyr):
    with harness.Session(width=w, height=h,
                         argv=["--arch", arch, "--build", str(BUILD[arch]), "--native", str(native)]) as s:
        s.install(vyr=vyr)
        proc = s.start("/s")
        try:
            pid = saver_pid(s.env()["WINEPREFIX"])
            time.sleep(SECONDS)
            return status(pid, "VmHWM")
        finally:
            proc.kill()


def spread(values):
    values = sorted(values)
    return f"{values[len(values) // 2]:.1f} ({values[0]:.1f}-{values[-1]:.1f})"


lines = [f"| build | screen | screen-size JPEGs (MB) | 6000x4000 JPEGs (MB) | ratio | goal <= {GOAL} x |",
         "|---|---|---|---|---|---|"]
print("\n".join(lines), flush=True)
archs = os.environ.get("BENCH_MEMORY_BUILDS", "x86_64 i686").split()
for arch in archs:
    for w, h in ((1920, 1080), (3840, 2160)):
        reference, huge, ratios = [], [], []
        for _ in range(RUNS):
            reference.append(peak_mb(arch, w, h, data_file(f"screen{w}x{h}", f"{w}x{h}")))
            huge.append(peak_mb(arch, w, h, data_file("huge6000x4000", "6000x4000")))
            ratios.append(huge[-1] / reference[-1])
        ratios.sort()
        ratio = ratios[len(ratios) // 2]
        line = (f"| {arch} | {w}x{h} | {spread(reference)} | {spread(huge)} | {ratio:.2f} x "
                f"({ratios[0]:.2f}-{ratios[-1]:.2f}) | {'met' if ratios[-1] <= GOAL else 'missed'} |")
        lines.append(line)
        print(line, flush=True)
out.write_text("\n".join(lines) + "\n")
print(f"written to {out}")
PYTHON
