// slidepack render: runs the portable engine on a data file into memory and
// writes what the surface shows after each frame.
#include "tools/slidepack/Render.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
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

namespace sv {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 2;
constexpr std::int64_t kMaxFrames = 100000;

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

class TRenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sleeps take no real time and advance the virtual clock.
class TVirtualClock final : public IClock {
 public:
  std::int64_t NowMs() override { return FNow; }
  std::int64_t TimeOfDayMs() override { return FNow % (24LL * 3600 * 1000); }
  bool Sleep(std::int64_t ms, TStopSignal& stop) override {
    if (stop.Requested()) return false;
    if (ms > 0) FNow += ms;
    return true;
  }

 private:
  std::int64_t FNow = 0;
};

std::int64_t ParseNumber(std::string_view text, const char* what) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw TRenderError(std::string(what) + " \"" + std::string(text) + "\" is not a number");
  return value;
}

TSize ParseSize(std::string_view text, const char* what) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos)
    throw TRenderError(std::string(what) + " must be WxH, not \"" + std::string(text) + "\"");
  const std::int64_t w = ParseNumber(text.substr(0, x), what);
  const std::int64_t h = ParseNumber(text.substr(x + 1), what);
  if (w < 1 || h < 1 || !TBitmap32::SizeAllowed(w, h))
    throw TRenderError(std::string(what) + " " + std::string(text) +
                       " is outside 1x1 to the engine's pixel limit");
  return {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
}

std::string FrameName(const std::string& prefix, std::int64_t n) {
  std::string digits = std::to_string(n);
  while (digits.size() < 3) digits.insert(digits.begin(), '0');
  return prefix + digits + ".bmp";
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw TRenderError("cannot write " + path);
}

int Run(const std::vector<std::string>& args) {
  std::string dataFile, prefix;
  TSize size{0, 0}, screen{0, 0};
  std::int64_t frames = 0;
  bool haveSize = false, haveScreen = false, haveFrames = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* option) -> const std::string& {
      if (i + 1 >= args.size()) throw TRenderError(std::string(option) + " needs a value");
      return args[++i];
    };
    if (a == "--size") {
      size = ParseSize(value("--size"), "--size");
      haveSize = true;
    } else if (a == "--screen") {
      screen = ParseSize(value("--screen"), "--screen");
      haveScreen = true;
    } else if (a == "--frames") {
      frames = ParseNumber(value("--frames"), "--frames");
      if (frames < 1 || frames > kMaxFrames) throw TRenderError("--frames must be 1 to 100000");
      haveFrames = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      throw TRenderError("unknown option " + a + "; see slidepack render --help");
    } else if (dataFile.empty()) {
      dataFile = a;
    } else if (prefix.empty()) {
      prefix = a;
    } else {
      throw TRenderError("too many arguments; see slidepack render --help");
    }
  }
  if (dataFile.empty() || prefix.empty() || !haveSize || !haveFrames)
    throw TRenderError("FILE.vyr, --size, --frames and OUT-PREFIX are needed; see slidepack render --help");
  if (!haveScreen) screen = size;

  TVirtualClock clock;
  TMemorySurface surface(size.Width, size.Height, 0);
  surface.SetRecording(false);
  std::unique_ptr<TSaverThread> thread =
      TSaverThread::CreateUnstarted(dataFile, &surface, {0, 0, size.Width, size.Height}, screen, &clock);
  // Pictures whose frame failed, each named once with the decoder's reason.
  std::set<std::int32_t> failed;
  SaverSettings settings;
  ReadSettings(settings, dataFile);
  TBitmap32 checkFrame, checkPicture;
  for (std::int64_t n = 1; n <= frames; ++n) {
    const std::int64_t failedBefore = thread->FramesFailed();
    thread->RunFrame();
    WriteFile(FrameName(prefix, n), EncodeBitmapFile(surface.Pixels()));
    if (thread->FramesFailed() > failedBefore && failed.insert(thread->ImageIndex()).second) {
      TFileStream file = TFileStream::OpenRead(dataFile);
      const std::string name = ReadMediaEntry(file, thread->ImageIndex()).FileName.Text();
      const std::optional<std::string> problem = StoredPictureProblem(
          dataFile, thread->ImageIndex(), settings.ImageSizeMode, checkFrame, checkPicture);
      std::cerr << "slidepack render: frame " << n << ": picture " << thread->ImageIndex() << " \"" << name
                << "\" cannot be shown: " << problem.value_or("its frame failed") << "\n";
    }
  }
  std::cout << "wrote " << frames << (frames == 1 ? " frame of " : " frames of ") << size.Width << "x"
            << size.Height << " to " << FrameName(prefix, 1)
            << (frames > 1 ? " ... " + FrameName(prefix, frames) : std::string()) << "\n";
  return failed.empty() ? kExitOk : kExitError;
}

}  // namespace

int SlidepackRender(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kRenderHelp;
      return kExitOk;
    }
  try {
    return Run(args);
  } catch (const std::exception& e) {
    std::cerr << "slidepack render: " << e.what() << "\n";
    return kExitError;
  }
}

}  // namespace sv
