"""A display with several monitors for the Wine tests: Xorg with the dummy
video driver, its outputs laid out with xrandr.

Xvfb cannot show Wine more than one monitor; Xorg's dummy driver offers
sixteen outputs that xrandr places like real monitors. A test does:

    import xorg_monitors
    with xorg_monitors.MonitorSession([(1024, 768), (800, 600)]) as s:
        ...   # s is a harness.Session on that display; s.monitors as Wine sees them

Outputs are given as (width, height), laid side by side from X 0 to the right
with the first one primary at 0,0 (Wine 8 draws a window at the X position
equal to its Windows position, so a monitor left of the primary cannot be
shown). Each session has its own display number, config and log file in its
scratch folder; start-up and every xrandr call are bounded.
"""
import subprocess
import sys
import time
from pathlib import Path

import harness
from harness import TestFailure, check

XORG = "/usr/lib/xorg/Xorg"
# The dummy driver's frame buffer must hold the whole layout.
VIDEO_RAM_KB = 256000

CONFIG = """Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam {video_ram}
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual {width} {height}
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
EndSection
"""


def layout(outputs):
    """(width, height) pairs -> (left, top, right, bottom) rectangles side by side from 0,0."""
    rects, x = [], 0
    for w, h in outputs:
        rects.append((x, 0, x + w, h))
        x += w
    return rects


def read_monitors(s):
    """The monitors as monitorprobe.exe of this build reports them: ([(rect, primary)], virtual)."""
    _, lines = s.run_program(s.bin / "monitorprobe.exe", timeout=120)
    monitors, virtual = [], None
    for line in lines:
        f = harness.parse_fields(line)
        if line.startswith("monitor "):
            monitors.append(((int(f["left"]), int(f["top"]), int(f["right"]), int(f["bottom"])), f["primary"] == "1"))
        elif line.startswith("virtual "):
            left, top = int(f["left"]), int(f["top"])
            virtual = (left, top, left + int(f["width"]), top + int(f["height"]))
    check(virtual is not None, f"monitorprobe printed no virtual screen: {lines}")
    return monitors, virtual


class MonitorSession(harness.Session):
    """A harness session whose display is an Xorg dummy server with one monitor per output."""

    def __init__(self, outputs, argv=None):
        self.outputs = list(outputs)
        self.rects = layout(self.outputs)
        width = self.rects[-1][2]
        height = max(h for _, h in self.outputs)
        super().__init__(width, height, argv)
        self.xorg = None
        self.monitors = []

    def __enter__(self):
        if not Path(XORG).exists():
            raise TestFailure(f"{XORG} is not installed (xserver-xorg-core, xserver-xorg-video-dummy)")
        super().__enter__()  # ends what it started itself when it fails
        try:
            self._check_wine_monitors()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, *exc):
        result = super().__exit__(*exc)
        if self.xorg:
            self.xorg.terminate()
            try:
                self.xorg.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.xorg.kill()
                self.xorg.wait(timeout=10)
            self.xorg = None
        return result

    # The harness starts its display here; this session's is Xorg's.
    def _start_xvfb(self):
        config = self.path("xorg.conf")
        # The virtual size a multiple of 8, as the dummy driver wants its line length.
        config.write_text(CONFIG.format(video_ram=VIDEO_RAM_KB, width=(self.width + 7) // 8 * 8,
                                        height=(self.height + 7) // 8 * 8))
        errors = self.path("xorg.stderr")
        with open(errors, "wb") as err:
            try:
                self.xorg, self.display = harness.start_x_server(
                    [XORG, "-noreset", "-nolisten", "tcp", "-config", str(config), "-logfile",
                     str(self.path("xorg.log"))], stderr=err, start_new_session=True)
            except TestFailure as failure:
                raise TestFailure(f"{failure}; Xorg says: {errors.read_text(errors='replace')[-800:]}") from None
        self.xvfb = None  # the harness ends its own server; this one ends in __exit__
        self._lay_out_outputs()

    def screenshot(self):
        """The whole screen through xwd: Xorg keeps no frame-buffer file. xwd -root
        walks the window tree and fails with BadDrawable when a window goes away
        during the walk, so a failed dump is taken again."""
        for attempt in range(6):
            r = subprocess.run(["xwd", "-root", "-silent", "-display", self.display], capture_output=True,
                               timeout=30, stdin=subprocess.DEVNULL)
            if r.returncode == 0:
                screen = harness.parse_xwd(r.stdout)
                check((screen.width, screen.height) == (self.width, self.height),
                      f"xwd gave {screen.width}x{screen.height}, the desk is {self.width}x{self.height}")
                return screen
            time.sleep(0.05 * (attempt + 1))
        raise TestFailure(f"xwd failed: {r.stderr!r}")

    def _xrandr(self, *args):
        r = subprocess.run(["xrandr", *map(str, args)], env=self.env(), capture_output=True, text=True,
                           timeout=30)
        check(r.returncode == 0, f"xrandr {' '.join(map(str, args))} failed: {r.stderr.strip()}")
        return r.stdout

    def _lay_out_outputs(self):
        args = []
        for i, ((w, h), (left, top, _, _)) in enumerate(zip(self.outputs, self.rects)):
            name = f"DUMMY{i}"
            if i > 0:
                self._xrandr("--addmode", name, f"{w}x{h}")
            args += ["--output", name, "--mode", f"{w}x{h}", "--pos", f"{left}x{top}"]
            if i == 0:
                args.append("--primary")
        self._xrandr(*args)
        listed = self._xrandr("--listmonitors")
        check(listed.startswith(f"Monitors: {len(self.outputs)}"), f"xrandr lists {listed!r}")

    def _check_wine_monitors(self):
        """Wine must see the layout before a test can mean anything by it."""
        monitors, virtual = read_monitors(self)
        want = [(r, i == 0) for i, r in enumerate(self.rects)]
        check(sorted(monitors) == sorted(want), f"Wine sees the monitors {monitors}, expected {want}")
        check(virtual == (0, 0, self.width, self.height), f"Wine's virtual screen is {virtual}")
        self.monitors = monitors
