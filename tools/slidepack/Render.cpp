// slidepack render: runs the portable engine on a data file into memory and
// writes what the surface shows after each frame.
#include "tools/slidepack/Render.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/DataFile.h"
#include "engine/BmpWriter.h"
#include "engine/Clock.h"
#include "engine/MemorySurface.h"
#include "engine/SaverThread.h"
#include "tools/slidepack/PictureCheck.h"
#include "tools/slidepack/Slidepack.h"

namespace sv {

// The range of N and the default screen size described here are not applied in SlidepackRender,
// which uses the request's values as given.
const char kRenderHelp[] =
    R"(usage: slidepack render FILE.vyr --size WxH [--screen WxH] --frames N OUT-PREFIX

Runs the saver's slide show on FILE.vyr into a drawing area of WxH pixels (the
full-screen saver's area is the screen; the preview's is its box) and writes
what the area shows after each of the first N frames: the first frame, then
the last state of each later frame's effect. Frame n (from 1) goes to
OUT-PREFIX followed by n in at least three digits and ".bmp", for example
out/frame001.bmp: a 24-bit uncompressed Windows bitmap of WxH pixels.

  --size WxH     the drawing area
  --screen WxH   the primary screen's size SW x SH (default: the area's size)
  --frames N     how many frames to draw and write (1 to 100000)

The area starts black. The clock is virtual: no frame waits, and the random
order is seeded from the virtual time of day, which starts at 0 and advances
by every sleep, so that the same file always gives the same frames. A frame
whose picture cannot be read or decoded leaves the area as it was; each such
picture is named with the reason, and the exit code is then 2.
Exit code 0 on success, 2 on any error.
)";

namespace {

// Not caught in SlidepackRender, so a failed write ends the run and reaches its caller.
class TRenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sleeps take no real time and advance the virtual clock.
class TVirtualClock final : public IClock {
 public:
  std::int64_t NowMs() override { return FNow; }
  // Wraps at midnight: 90,000,000 ms on the clock is 3,600,000 ms into the day.
  std::int64_t TimeOfDayMs() override { return FNow % (24LL * 3600 * 1000); }
  // A requested stop returns false and leaves the time alone. Zero or negative sleeps succeed
  // without moving it, so the clock does not run backwards.
  bool Sleep(std::int64_t ms, TStopSignal& stop) override {
    if (stop.Requested()) return false;
    if (ms > 0) FNow += ms;
    return true;
  }

 private:
  std::int64_t FNow = 0;
};

// Pads but does not cut: 7 becomes "007" and 1234 stays "1234".
std::string FrameName(const std::string& prefix, std::int64_t n) {
  std::string digits = std::to_string(n);
  while (digits.size() < 3) digits.insert(digits.begin(), '0');
  return prefix + digits + ".bmp";
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then is still seen by the test below. A
  // file that could not be opened is caught there too.
  out.close();
  if (!out) throw TRenderError("cannot write " + path);
}

}  // namespace

int SlidepackRender(const TRenderRequest& request, std::ostream& out, std::ostream& err) {
  const std::string& dataFile = request.DataFile;
  const std::string& prefix = request.Prefix;
  const TSize size = request.Size, screen = request.Screen;
  const std::int64_t frames = request.Frames;
  // The thread object is given pointers to the clock and the surface, so both are declared before
  // it and destroyed after it.
  TVirtualClock clock;
  TMemorySurface surface(size.Width, size.Height, 0);
  surface.SetRecording(false);
  // Left unstarted: the loop below calls RunFrame itself, so a frame is finished before its pixels
  // are written.
  std::unique_ptr<TSaverThread> thread =
      TSaverThread::CreateUnstarted(dataFile, &surface, {0, 0, size.Width, size.Height}, screen, &clock);
  // Pictures whose frame failed, each named once with the decoder's reason.
  std::set<std::int32_t> failed;
  SaverSettings settings;
  ReadSettings(settings, dataFile);
  TBitmap32 checkFrame, checkPicture;
  for (std::int64_t n = 1; n <= frames; ++n) {
    // RunFrame's result is read from this counter: a rise across the call means that the frame
    // failed.
    const std::int64_t failedBefore = thread->FramesFailed();
    thread->RunFrame();
    // Written for a failed frame too, so the numbering has no gaps.
    WriteFile(FrameName(prefix, n), EncodeBitmapFile(surface.Pixels()));
    // The insert runs only after a failure and reports true only the first time, so a picture that
    // fails again on a later frame is not named twice.
    if (thread->FramesFailed() > failedBefore && failed.insert(thread->ImageIndex()).second) {
      TFileStream file = TFileStream::OpenRead(dataFile);
      const std::string name = ReadMediaEntry(file, thread->ImageIndex()).FileName.Text();
      // The counter gives no reason, so the picture is composed once more to obtain the message.
      // If that attempt succeeds, the fallback text below is used.
      const std::optional<std::string> problem = StoredPictureProblem(
          dataFile, thread->ImageIndex(), settings.ImageSizeMode, checkFrame, checkPicture);
      err << "slidepack render: frame " << n << ": picture " << thread->ImageIndex() << " \"" << name
          << "\" cannot be shown: " << problem.value_or("its frame failed") << "\n";
    }
  }
  out << "wrote " << frames << (frames == 1 ? " frame of " : " frames of ") << size.Width << "x"
      << size.Height << " to " << FrameName(prefix, 1)
      << (frames > 1 ? " ... " + FrameName(prefix, frames) : std::string()) << "\n";
  // Failed pictures do not stop the run; they only change the exit code once every frame is
  // written.
  return failed.empty() ? kExitOk : kExitError;
}

}  // namespace sv
