#!/usr/bin/env bash
# Reproduces every figure of BENCHMARKS.md on this machine and prints them as
# the tables there, each next to the reference it is a ratio of, measured in
# the same run. Public tools only: tjbench (libjpeg-turbo-progs), Google
# Benchmark (engine_bench), Wine, Xvfb, /proc.
#
#   scripts/bench.sh [--quick] [--only SECTION,...] [RESULTS-DIR]   (default build/bench)
#
# Sections: native (tjbench, engine_bench, frame preparation natively), wine
# (decode, frame preparation, pacing at 1024x768, start-up and dismissal as the
# Windows side sees them), cycle (picture cycle: gap minus interval), idle (CPU
# of a held picture against an idle Wine window, from /proc/PID/schedstat),
# pacing4k (every effect at 3840x2160), dismissal (key to the X window's unmap,
# with Wine's default X11 settings and with "Managed" = "N"), memory,
# hugememory (scripts/bench-memory.sh: 6000x4000 photos at 1080p and 4K). --quick
# is for developers: the x86_64 build only, fewer runs and shorter windows, a
# few minutes. Every row with a goal says "met" or "missed".
#
# Builds what it needs in build/bench-native, build/bench-win64 and
# build/bench-win32 unless BENCH_NATIVE, BENCH_WIN64 or BENCH_WIN32 name
# existing build folders. Runs in its own Wine prefix (build/bench-wineprefix)
# on Xvfb displays of its own; takes about a quarter of an hour. With
# BENCH_SKIP_WINE=1 only the native figures are measured, in about a minute. Quiet machines give
# steadier figures: the script prints the load average it started with.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
export BENCH_QUICK=0 BENCH_ONLY=""
while [ $# -gt 0 ]; do
  case $1 in
    --quick) BENCH_QUICK=1; shift ;;
    --only) BENCH_ONLY=$2; shift 2 ;;
    *) break ;;
  esac
done
results=$(realpath -m "${1:-$top/build/bench}")
mkdir -p "$results"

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

for tool in tjbench Xvfb xwd; do
  command -v "$tool" >/dev/null || { echo "bench.sh: $tool is not installed" >&2; exit 1; }
done

# Peak memory with huge photos (section hugememory) has a script of its own.
if [ -z "${BENCH_SKIP_WINE:-}" ] && { [ -z "$BENCH_ONLY" ] || [[ ",$BENCH_ONLY," == *,hugememory,* ]]; }; then
  if [ "$BENCH_QUICK" = 1 ]; then quick=(BENCH_MEMORY_BUILDS=x86_64 RUNS=1 SECONDS_PER_RUN=10); else quick=(); fi
  env "${quick[@]}" BENCH_NATIVE="$native" BENCH_WIN64="$win64" BENCH_WIN32="$win32" \
    "$top/scripts/bench-memory.sh" "$results/memory.md"
fi

exec python3 - "$top" "$results" "$native" "$win64" "$win32" <<'PYTHON'
import json
import os
import re
import statistics
import struct
import subprocess
import sys
import time
from pathlib import Path

top, results, native, win64, win32 = map(Path, sys.argv[1:6])
sys.path.insert(0, str(top / "tests" / "wine"))
import harness  # noqa: E402

PREFIX = top / "build" / "bench-wineprefix"
SLIDEPACK = native / "bin" / "slidepack"
WINE = {"x86_64": "/usr/lib/wine/wine64", "i686": "/usr/lib/wine/wine"}
BUILD = {"x86_64": win64, "i686": win32}
CLK_TCK = os.sysconf("SC_CLK_TCK")
QUICK = os.environ.get("BENCH_QUICK") == "1"
ONLY = {x for x in os.environ.get("BENCH_ONLY", "").split(",") if x}
ARCHS = () if os.environ.get("BENCH_SKIP_WINE") else ("x86_64",) if QUICK else ("x86_64", "i686")
lines = []


def wanted(section):
    return not ONLY or section in ONLY


def verdict(value, limit):
    """A row's verdict against its goal: at most `limit`."""
    return "met" if value <= limit else "missed"


def out(text=""):
    print(text, flush=True)
    lines.append(text)


def run(*args, **kw):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, check=True, **kw).stdout


def fields(text):
    return {k: v for k, v in re.findall(r"(\w+)=(\S+)", text)}


def solid_bmp(path, rgb, w, h):
    stride = (w * 3 + 3) & ~3
    row = bytes((rgb[2], rgb[1], rgb[0])) * w + b"\0" * (stride - w * 3)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, stride * h, 2835, 2835, 0, 0)
    Path(path).write_bytes(b"BM" + struct.pack("<IHHI", 54 + stride * h, 0, 0, 54) + info + row * h)


# --- fixtures ------------------------------------------------------------------
work = results / "fixtures"
work.mkdir(parents=True, exist_ok=True)
pictures = {
    "800x600 photo": ("p800.jpg", 800, 600, ["--kind", "gradient"]),
    "1920x1080 photo": ("p1080.jpg", 1920, 1080, ["--kind", "gradient"]),
    "1920x1080 noise": ("n1080.jpg", 1920, 1080, ["--kind", "noise"]),
    "6000x4000 photo": ("p6000.jpg", 6000, 4000, ["--kind", "gradient"]),
}
for name, (file, w, h, kind) in pictures.items():
    run(SLIDEPACK, "picture", work / file, "--size", f"{w}x{h}", "--quality", "90", *kind)
    run(SLIDEPACK, "create", work / (file + ".vyr"), work / file)
run(SLIDEPACK, "picture", work / "b1080.bmp", "--size", "1920x1080")
run(SLIDEPACK, "create", work / "b1080.bmp.vyr", work / "b1080.bmp")

out(f"load average at the start: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
out()

NATIVE_FIGURES = wanted("native") or wanted("wine")
if NATIVE_FIGURES:
    # --- tjbench: the reference decode ----------------------------------------------
    def tjbench_ms(file, w, h):
        text = run("tjbench", work / file, "-bgrx", "-benchtime", "2", "-warmup", "0.5", "-quiet", "-nowrite")
        rows = [l for l in text.splitlines() if l.startswith("BGRX")]
        if not rows:
            raise SystemExit(f"tjbench gave no result for {file}:\n{text}")
        row = rows[-1]
        mpix = float(row.split()[-1])
        return w * h / (mpix * 1e6) * 1000


    tj = {name: tjbench_ms(file, w, h) for name, (file, w, h, _) in pictures.items()}
    out("| picture | tjbench full-size decode (ms) |")
    out("|---|---|")
    for name, ms in tj.items():
        out(f"| {name} | {ms:.2f} |")
    out()

    # --- engine_bench: the engine developer's frame preparation, natively -----------
    engine_bench = next((p for p in (native / "engine" / "engine_bench", native / "bin" / "engine_bench") if p.exists()),
                        None)
    if engine_bench:
        fixtures = results / "engine-fixtures"
        fixtures.mkdir(exist_ok=True)
        report = json.loads(subprocess.run([str(engine_bench), "--benchmark_format=json", "--benchmark_min_time=1"],
                                           env=dict(os.environ, SV_BENCH_FIXTURES=str(fixtures)), capture_output=True,
                                           text=True, check=True).stdout)
        ref = {}
        for size in ("800x600", "1920x1080", "6000x4000"):
            w, h = map(int, size.split("x"))
            ref[size] = tjbench_ms(fixtures / f"photo-{size}.jpg", w, h)
        out("engine_bench (native, \"Fit to screen\", its own photo-like q90 4:2:0 JPEGs) against tjbench's")
        out("full-size decode of the same files:")
        out()
        out("| case | engine (ms) | tjbench full decode (ms) | ratio | goal |")
        out("|---|---|---|---|---|")
        for b in report["benchmarks"]:
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
            ms = b["real_time"] * scale
            m = re.match(r"BM_Frame/pw:(\d+)/ph:(\d+)/aw:(\d+)/ah:(\d+)", b["name"])
            d = re.match(r"BM_JpegDecodeFull/(\d+)/(\d+)", b["name"])
            if m:
                pw, ph, aw, ah = map(int, m.groups())
                t = ref[f"{pw}x{ph}"]
                if aw == 152:
                    goal = "<= 0.6 x"
                elif pw == 6000:
                    goal = "<= 0.5 x"
                elif (pw, ph) == (aw, ah):
                    goal = "<= 1.2 x"
                else:
                    goal = ""
                out(f"| frame {pw}x{ph} on {aw}x{ah} | {ms:.2f} | {t:.2f} | {ms / t:.2f} x | {goal} |")
            elif d:
                t = ref[f"{d.group(1)}x{d.group(2)}"]
                out(f"| decode {d.group(1)}x{d.group(2)} | {ms:.2f} | {t:.2f} | {ms / t:.2f} x | |")
            else:
                out(f"| {b['name']} | {ms:.2f} | | | |")
        out()
    else:
        out("engine_bench is not built in this tree: no engine_bench figures.")
        out()

    # --- the same code natively and under Wine: frametiming and benchprobe -------------
    frametiming = results / "frametiming"
    subprocess.run(["g++", "-O3", "-DNDEBUG", "-std=c++20", f"-I{top}",
                    str(top / "tests/wine/soakprobe/FrameTiming.cpp"), str(top / "tests/wine/soakprobe/FrameTimingMain.cpp"),
                    str(native / "engine/libsv_engine.a"), str(native / "datafile/libsv_datafile.a"), "-ljpeg", "-lpthread",
                    "-o", str(frametiming)], check=True)
    native_decode = {name: float(fields(run(frametiming, "decode", work / file, 20))["median_ms"])
                     for name, (file, w, h, _) in pictures.items()}
    areas = [("1024x768", 1024, 768, 1024, 768), ("1920x1080", 1920, 1080, 1920, 1080),
             ("152x112 preview", 152, 112, 1024, 768)]
    native_frame = {}
    for name, (file, w, h, _) in pictures.items():
        for area, aw, ah, sw, sh in areas:
            native_frame[name, area] = float(
                fields(run(frametiming, "frame", work / (file + ".vyr"), 0, aw, ah, sw, sh, 20))["median_ms"])
    native_alloc = {mb: float(fields(run(frametiming, "alloc", mb, 20))["median_ms"]) for mb in (8, 32)}
    native_frame["bmp"] = float(fields(run(frametiming, "frame", work / "b1080.bmp.vyr", 0, 1920, 1080, 1920, 1080,
                                           10))["median_ms"])
    out("Native frame preparation, \"Original\" size (slidepack's pictures, q90 4:2:0), against tjbench's")
    out("full-size decode of the same picture:")
    out()
    out("| picture | area | frame (ms) | / tjbench | goal |")
    out("|---|---|---|---|---|")
    for (name, area), ms in [(k, v) for k, v in native_frame.items() if k != "bmp"]:
        w = pictures[name][1]
        goal = "<= 0.6 x" if area.startswith("152") else "<= 0.5 x" if w == 6000 else \
            "<= 1.2 x" if area == f"{pictures[name][1]}x{pictures[name][2]}" else ""
        out(f"| {name} | {area} | {ms:.2f} | {ms / tj[name]:.2f} x | {goal} |")
    out(f"| 1920x1080 24-bit BMP | 1920x1080 | {native_frame['bmp']:.2f} | | |")
    out()

# --- Wine sessions ------------------------------------------------------------------
# The prefix of the session in use: each session makes its own.
CURRENT_PREFIX = [PREFIX]


def session(arch, width=1024, height=768):
    s = harness.Session(width=width, height=height,
                        argv=["--arch", arch, "--build", str(BUILD[arch]), "--native", str(native)])
    CURRENT_PREFIX[0] = s.prefix
    return s


def probe(s, *args, timeout=600, env=None):
    """benchprobe.exe's output. Read from a file, not a pipe: Wine's service
    processes that a program's start brings up would inherit a pipe and keep it
    open, so that its end never came."""
    exe = s.bin / "benchprobe.exe"
    with open(results / "probe.out", "w+b") as output:
        subprocess.run([s.wine, str(exe), *map(str, args)], env=s.env(**(env or {})), stdout=output,
                       stderr=subprocess.DEVNULL, timeout=timeout)
        output.seek(0)
        return output.read().decode("utf-8", "replace")


def boot(s):
    """Brings up the prefix's wineserver and services with no pipe to inherit."""
    subprocess.run([s.wine, "wineboot"], env=s.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=300)


def winpath(path):
    """A Linux path as the Windows programs see it, through Wine's Z: drive."""
    return "Z:" + str(path).replace("/", "\\")


def saver_path(s):
    return ("C:\\windows\\syswow64" if s.arch == "i686" else s.win_sysdir) + "\\slidesaver.scr"


def linux_pid(name, deadline=10):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        for proc in Path("/proc").iterdir():
            if not proc.name.isdigit():
                continue
            try:
                if name.lower() in (proc / "cmdline").read_bytes().decode("utf-8", "replace").lower() and \
                        f"WINEPREFIX={CURRENT_PREFIX[0]}".encode() in (proc / "environ").read_bytes().split(b"\0"):
                    return int(proc.name)
            except OSError:
                pass
        time.sleep(0.05)
    return None


def cpu_seconds(pid):
    parts = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(parts[11]) + int(parts[12])) / CLK_TCK


def peak_rss_mb(pid):
    m = re.search(r"^VmHWM:\s+(\d+) kB", Path(f"/proc/{pid}/status").read_text(), re.M)
    return int(m.group(1)) / 1024


for arch in ARCHS if wanted("wine") or wanted("memory") else ():
    if wanted("wine"):
        with session(arch) as s:
            boot(s)
            out(f"### {arch} build under Wine")
            out()
            out("| picture | decode under Wine (ms) | native (ms) | ratio (goal <= 1.5 x) | tjbench (ms) |")
            out("|---|---|---|---|---|")
            for name, (file, w, h, _) in pictures.items():
                ms = float(fields(probe(s, "decode", winpath(work / file), 10))["median_ms"])
                out(f"| {name} | {ms:.2f} | {native_decode[name]:.2f} | {ms / native_decode[name]:.2f} x "
                    f"{verdict(ms / native_decode[name], 1.5)} | {tj[name]:.2f} |")
            out()
            out("| fresh buffer per frame, zero-filled, written, freed | under Wine (ms) | native (ms) | ratio |")
            out("|---|---|---|---|")
            for mb in (8, 32):
                ms = float(fields(probe(s, "alloc", mb, 20))["median_ms"])
                out(f"| {mb} MiB | {ms:.2f} | {native_alloc[mb]:.2f} | {ms / native_alloc[mb]:.1f} x |")
            out()
            out("| picture | area | frame under Wine (ms) | / native | / tjbench full decode |")
            out("|---|---|---|---|---|")
            for name, (file, w, h, _) in pictures.items():
                for area, aw, ah, sw, sh in areas:
                    text = probe(s, "frame", winpath(work / (file + ".vyr")), 0, aw, ah, sw, sh, 10)
                    ms = float(fields(text)["median_ms"])
                    out(f"| {name} | {area} | {ms:.2f} | {ms / native_frame[name, area]:.2f} x | {ms / tj[name]:.2f} x |")
            text = probe(s, "frame", winpath(work / "b1080.bmp.vyr"), 0, 1920, 1080, 1920, 1080, 10)
            ms = float(fields(text)["median_ms"])
            out(f"| 1920x1080 24-bit BMP | 1920x1080 | {ms:.2f} | {ms / native_frame['bmp']:.2f} x | |")
            out()

            out("| effect | steps | pause (ms) | nominal (ms) | took (ms) | ratio | p50 (ms) | p95 (ms) | max (ms) |")
            out("|---|---|---|---|---|---|---|---|---|")
            for line in probe(s, "pacing", 1024, 768).splitlines():
                f = fields(line)
                if "effect" in f:
                    out(f"| {f['effect']} | {f['steps']} | {f['pause_ms']} | {f['nominal_ms']} | {f['took_ms']} | "
                        f"{float(f['ratio']):.3f} {verdict(float(f['ratio']), 1.10)} | {f['p50_ms']} | {f['p95_ms']} | "
                        f"{f['max_ms']} |")
            out()

            # Start-up and dismissal: a data file without a sound, then with one.
            solid_bmp(work / "red.bmp", (200, 40, 40), 800, 600)
            run(SLIDEPACK, "create", work / "start.vyr", "--interval", "60", "--sound-off", work / "red.bmp")
            tone = work / "tone.mp3"
            if not tone.exists():
                # Five seconds of a 440 Hz tone; sox and lame when they are there.
                subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", str(work / "tone.wav"), "synth", "5", "sine",
                                "440"], check=True)
                subprocess.run(["lame", "--quiet", str(work / "tone.wav"), str(tone)], check=True)
            run(SLIDEPACK, "create", work / "sound.vyr", "--interval", "60", work / "red.bmp", "--sound", tone)
            home = work / "home"
            home.mkdir(exist_ok=True)
            (home / ".asoundrc").write_text('pcm.!default {\n type file\n slave.pcm "null"\n file "%s"\n'
                                            ' format "wav"\n}\n' % (work / "capture.wav"))
            out("| start-up and dismissal (median of 5) | window (ms) | first frame (ms) | key to window gone (ms) |"
                " key to process end (ms) |")
            out("|---|---|---|---|---|")
            reference = winpath(s.bin / "benchprobe.exe")
            for label, vyr, env, program in (
                    ("reference: a bare window (benchprobe /s)", "start.vyr", {}, reference),
                    ("saver, no sound", "start.vyr", {}, saver_path(s)),
                    ("saver, MP3 sound", "sound.vyr", {"HOME": str(home)}, saver_path(s))):
                s._clean_system_dir()
                s.install(vyr=work / vyr)
                runs = []
                for _ in range(5):
                    f = fields(probe(s, "startup", program, "C82828", env=env, timeout=120))
                    if "first_frame_ms" in f and float(f["first_frame_ms"]) >= 0:
                        runs.append(f)
                if not runs:
                    out(f"| {label} | no run reached the first frame | | | |")
                    continue
                med = {k: statistics.median(float(f[k]) for f in runs)
                       for k in ("window_ms", "first_frame_ms", "key_to_hidden_ms", "key_to_end_ms")}
                note = f" ({med['first_frame_ms'] - 1000:.0f} without the 1000 ms pause)" if "MP3" in label else ""
                out(f"| {label} | {med['window_ms']:.0f} | {med['first_frame_ms']:.0f}{note} | "
                    f"{med['key_to_hidden_ms']:.1f} | {med['key_to_end_ms']:.1f} |")
            out()

    if wanted("memory"):
        # Peak memory at two screen sizes: two 1920x1080 JPEGs at interval 0, every effect.
        run(SLIDEPACK, "create", work / "mem.vyr", "--interval", "0", "--effects", "all", "--sound-off",
            work / "p1080.jpg", work / "n1080.jpg")
        out("| screen | saver peak RSS (MB) | idle Wine GUI program (MB) | ratio |")
        out("|---|---|---|---|")
        for w, h in ((1024, 768), (1920, 1080)):
            with session(arch, w, h) as s:
                boot(s)
                s.install(vyr=work / "mem.vyr")
                idle = subprocess.Popen([s.wine, str(s.bin / "benchprobe.exe"), "idle", "15000"], env=s.env(),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                ipid = linux_pid("benchprobe.exe")
                time.sleep(12)
                idle_mb = peak_rss_mb(ipid)
                idle.wait(timeout=30)
                proc = s.start("/s", program=saver_path(s))
                try:
                    pid = linux_pid("slidesaver.scr")
                    time.sleep(15)
                    saver_mb = peak_rss_mb(pid)
                finally:
                    proc.kill()
                out(f"| {w}x{h} | {saver_mb:.1f} | {idle_mb:.1f} | {saver_mb / idle_mb:.2f} x |")
        out()

def cpu_ns(pid):
    """CPU time of every thread of a process so far, in nanoseconds, from the
    scheduler's own accounting (/proc/PID/task/TID/schedstat), not 10 ms ticks."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            total += int((task / "schedstat").read_text().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def held_cpu(s, pids, seconds):
    """% of one core that the processes together used over `seconds`."""
    c0, t0 = sum(cpu_ns(p) for p in pids), time.monotonic()
    time.sleep(seconds)
    c1, t1 = sum(cpu_ns(p) for p in pids), time.monotonic()
    return (c1 - c0) / 1e9 / (t1 - t0) * 100


def bench_vyr(name, *options_and_pictures):
    path = work / name
    if not path.exists():
        run(SLIDEPACK, "create", path, *options_and_pictures)
    return path


# --- picture cycle: from one transition's end to the next one's start ----------------
CYCLES = 8 if QUICK else 30
if wanted("cycle"):
    out(f"Picture cycle on a 1920x1080 screen, interval 1 s, every effect: the gap from a transition's end (one")
    out(f"pause after its last copy) to the next one's start (one pause before its first), minus the interval, over")
    out(f"{CYCLES} cycles; it holds the frame loop's 5 ms pause (goal: p95 <= 12 ms)")
    out()
    out("| build | picture | p50 (ms) | p95 (ms) | max (ms) | goal |")
    out("|---|---|---|---|---|---|")
    for arch in ARCHS:
        with session(arch, 1920, 1080) as s:
            boot(s)
            for name in ("800x600 photo", "1920x1080 photo", "6000x4000 photo"):
                file = pictures[name][0]
                vyr = bench_vyr(f"cycle-{file}.vyr", "--interval", "1", "--effects", "all", "--sound-off",
                                work / file, work / file)
                f = fields(probe(s, "cycle", winpath(vyr), 1000, CYCLES, timeout=900))
                if "p95_ms" not in f:
                    out(f"| {arch} | {name} | no result | | | |")
                    continue
                p95 = float(f["p95_ms"])
                out(f"| {arch} | {name} | {float(f['p50_ms']):.1f} | {p95:.1f} | {float(f['max_ms']):.1f} | "
                    f"{verdict(p95, 12)} |")
    out()

# --- CPU of a held picture against an idle Wine window ------------------------------
HELD_S = 15 if QUICK else 60
if wanted("idle"):
    out(f"CPU over {HELD_S} s, % of one core, each program together with its wineserver (schedstat): the saver")
    out("holding a picture against benchprobe idle, a window that waits for one timer (goal: within 0.1 points)")
    out()
    out("| build | saver + wineserver (%) | idle window + wineserver (%) | difference | goal |")
    out("|---|---|---|---|---|")
    held_vyr = bench_vyr("held.vyr", "--interval", "600", "--sound-off", work / "p1080.jpg")
    for arch in ARCHS:
        with session(arch) as s:
            boot(s)
            s._clean_system_dir()
            s.install(vyr=held_vyr)
            proc = s.start("/s", program=saver_path(s))
            try:
                pid = linux_pid("slidesaver.scr")
                server = linux_pid("wineserver")
                time.sleep(5)
                saver = held_cpu(s, [pid, server], HELD_S)
            finally:
                proc.kill()
            time.sleep(2)
            idle = subprocess.Popen([s.wine, str(s.bin / "benchprobe.exe"), "idle", str((HELD_S + 10) * 1000)],
                                    env=s.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                ipid = linux_pid("benchprobe.exe")
                server = linux_pid("wineserver")
                time.sleep(5)
                reference = held_cpu(s, [ipid, server], HELD_S)
                idle.wait(timeout=60)
            finally:
                idle.kill()
            out(f"| {arch} | {saver:.3f} | {reference:.3f} | {saver - reference:+.3f} | "
                f"{verdict(saver - reference, 0.1)} |")
    out()

# --- every effect at 3840x2160 ------------------------------------------------------
if wanted("pacing4k"):
    out("Effects at 3840x2160 as the saver runs them (its own thread, clock and copies; the window thread")
    out("waiting for each copy): duration against the nominal (N + 1) x pause (goal <= 1.10 x)")
    out()
    out("| build | effect | steps | copies | nominal (ms) | took (ms) | ratio | goal |")
    out("|---|---|---|---|---|---|---|---|")
    for arch in ARCHS:
        with session(arch, 3840, 2160) as s:
            boot(s)
            for line in probe(s, "pacing", 3840, 2160).splitlines():
                f = fields(line)
                if "effect" in f:
                    ratio = float(f["ratio"])
                    out(f"| {arch} | {f['effect']} | {f['steps']} | {f['copies']} | {f['nominal_ms']} | "
                        f"{f['took_ms']} | {ratio:.3f} | {verdict(ratio, 1.10)} |")
    out()

# --- dismissal as a user sees it: to the X window's unmap ---------------------------
if wanted("dismissal"):
    out("Dismissal: a key from xdotool to the unmap of the saver's X window, and to the process's end")
    out("(tests/wine/fsdriver/measure_dismissal.py; no goal, the figures as they are)")
    out()
    for arch in ARCHS:
        text = subprocess.run([sys.executable, str(top / "tests/wine/fsdriver/measure_dismissal.py"), "--arch",
                               arch, "--build", str(BUILD[arch]), "--native", str(native), "--runs",
                               "3" if QUICK else "5"],
                              env=dict(os.environ, SV_WINEPREFIX=str(PREFIX)), capture_output=True, text=True,
                              timeout=900).stdout
        for line in text.splitlines():
            if line.strip() and line.strip() != "PASS":
                out(f"    {line}")
    out()


# slidepack create against vipsthumbnail and convert over 24-megapixel photos
# (about two minutes; BENCH_SKIP_PHOTOS=1 leaves it out).
if wanted("photos") and not os.environ.get("BENCH_SKIP_PHOTOS"):
    out("## slidepack create over a folder of photos")
    out("```")
    out(run(top / "scripts" / "bench-photos.sh", native, results / "photos").rstrip())
    out("```")
    out()

(results / "results.md").write_text("\n".join(lines) + "\n")
print(f"written to {results / 'results.md'}")
PYTHON
