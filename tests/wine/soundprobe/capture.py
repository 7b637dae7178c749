"""Sound capture for the Wine sound tests: an ALSA file sink that Wine's
wave-out plays into, and readers for what it captured."""

import struct
import subprocess
from pathlib import Path

import harness
from harness import check


def sink(session, name="capture.wav"):
    """A HOME folder whose .asoundrc sends ALSA's default device into a WAV
    file over the null device. Returns (env for Session.start, capture path)."""
    home = session.path("home-" + name.split(".")[0])
    home.mkdir(exist_ok=True)
    capture = session.path(name)
    (home / ".asoundrc").write_text(
        "pcm.!default {\n type file\n slave.pcm \"null\"\n"
        f" file \"{capture}\"\n format \"wav\"\n}}\n")
    return {"HOME": str(home)}, capture


def read_wave(path):
    """(rate, channels, samples) of a 16-bit PCM WAV file. The data runs to the
    end of the file: the sink writes its header's sizes only when it closes."""
    blob = Path(path).read_bytes() if Path(path).exists() else b""
    if len(blob) < 12 or blob[:4] != b"RIFF":
        return 0, 0, ()
    at, rate, channels = 12, 0, 0
    while at + 8 <= len(blob):
        kind, size = blob[at:at + 4], struct.unpack_from("<I", blob, at + 4)[0]
        if kind == b"fmt " and at + 24 <= len(blob):
            channels, rate = struct.unpack_from("<HI", blob, at + 10)
        if kind == b"data":
            data = blob[at + 8:]
            data = data[: len(data) // (2 * max(channels, 1)) * 2 * max(channels, 1)]
            return rate, channels, struct.unpack(f"<{len(data) // 2}h", data)
        at += 8 + size + (size & 1)
    return rate, channels, ()


def runs(path, block_ms=10, threshold=200):
    """The capture as alternating runs [(loud, start_ms, length_ms)], in blocks
    of block_ms; a block is loud when any sample's magnitude reaches threshold."""
    rate, channels, samples = read_wave(path)
    if not rate:
        return []
    per_block = rate * block_ms // 1000 * channels
    out = []
    for k in range(len(samples) // per_block):
        block = samples[k * per_block:(k + 1) * per_block]
        loud = max(max(block), -min(block)) >= threshold
        if out and out[-1][0] == loud:
            out[-1][2] += block_ms
        else:
            out.append([loud, k * block_ms, block_ms])
    return [tuple(r) for r in out]


def loud_runs(path, **kw):
    return [r for r in runs(path, **kw) if r[0]]


def tone(session, name, seconds, rate=44100, channels=2, mp3=True, frequency=440):
    """A sine tone made with sox, encoded with lame when mp3; returns its path."""
    wav = session.path(Path(name).stem + ".src.wav" if mp3 else name)
    for tool in ("sox", "lame") if mp3 else ("sox",):
        if subprocess.run(["which", tool], capture_output=True).returncode != 0:
            raise harness.TestFailure(f"{tool} is not installed (scripts/setup.sh installs it)")
    r = subprocess.run(["sox", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", str(wav), "synth",
                        str(seconds), "sine", str(frequency)], capture_output=True, timeout=60)
    check(r.returncode == 0, f"sox failed: {r.stderr!r}")
    if not mp3:
        return wav
    out = session.path(name)
    khz = {44100: "44.1", 22050: "22.05", 48000: "48", 32000: "32"}[rate]
    r = subprocess.run(["lame", "--quiet", "-b", "128", "--resample", khz, str(wav), str(out)],
                       capture_output=True, timeout=60)
    check(r.returncode == 0, f"lame failed: {r.stderr!r}")
    return out


def windows_path(path):
    """The Wine path of a file of the Unix side (drive Z: is /)."""
    return "Z:" + str(path).replace("/", "\\")
