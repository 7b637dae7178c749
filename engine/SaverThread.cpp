#include "engine/SaverThread.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <thread>

#include "datafile/DataFile.h"
#include "datafile/UserSettings.h"
#include "engine/Bitmap32.h"
#include "engine/Frame.h"
#include "engine/SystemColor.h"
#include "engine/ThreadPriority.h"

namespace sv {

namespace {

// The sleep between two rounds of tries when no picture of the data file could
// be shown, whatever the interval says (0 would make the thread spin on
// unreadable pictures).
constexpr std::int64_t kRetryFloorMs = 1000;
// One slice of the idle wait of a data file without pictures.
constexpr std::int64_t kIdleSliceMs = 60 * 1000;

// to - from, limited to what 32 bits hold: the width or height of a rectangle
// that may span more than that.
std::int32_t Extent(std::int32_t from, std::int32_t to) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(to) - from,
                                                            std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// ---------------------------------------------------------------- TSaverControl

TSaverControl::TSaverControl(const TRect& updateRect, ISurface* canvas)
    : FUpdateRect(updateRect), FCanvas(canvas) {}

void TSaverControl::Terminate() {
  FStop.Request();
}

bool TSaverControl::WaitFor(std::int32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(FMutex);
  return FFinishedChanged.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                   [this] { return FFinished; });
}

void TSaverControl::AddUpdateRect(const TRect& r) {
  std::lock_guard<std::mutex> lock(FMutex);
  FUpdateRect.Left = std::min(FUpdateRect.Left, r.Left);
  FUpdateRect.Top = std::min(FUpdateRect.Top, r.Top);
  FUpdateRect.Right = std::max(FUpdateRect.Right, r.Right);
  FUpdateRect.Bottom = std::max(FUpdateRect.Bottom, r.Bottom);
}

TRect TSaverControl::UpdateRect() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FUpdateRect;
}

void TSaverControl::ReleaseSurface() {
  std::lock_guard<std::mutex> lock(FSurfaceMutex);
  FCanvas = nullptr;
}

void TSaverControl::CopyToSurface(const TBitmap32& source, const TCopy& copy) {
  std::lock_guard<std::mutex> lock(FSurfaceMutex);
  if (FCanvas && !copy.Empty())
    FCanvas->CopyRect(source, copy.DstX, copy.DstY, copy.Width, copy.Height, copy.SrcX, copy.SrcY);
}

void TSaverControl::CreateFrameBitmap(TBitmap32& frame, std::int32_t w, std::int32_t h) {
  std::lock_guard<std::mutex> lock(FSurfaceMutex);
  if (FCanvas)
    FCanvas->CreateFrameBitmap(frame, w, h);
  else
    frame.SetSize(w, h);
}

void TSaverControl::MarkFinished() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FFinished = true;
  }
  FFinishedChanged.notify_all();
}

bool TSaverControl::Finished() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FFinished;
}

// ---------------------------------------------------------------- TSaverBasics

TSaverBasics::TSaverBasics(ISurface* canvas, const TRect& rect, TSize screen, IClock* clock,
                           std::string dataFilePath)
    : FControl(std::make_shared<TSaverControl>(rect, canvas)),
      FCanvas(canvas),
      FOriginX(rect.Left),
      FOriginY(rect.Top),
      FAreaWidth(Extent(rect.Left, rect.Right)),
      FAreaHeight(Extent(rect.Top, rect.Bottom)),
      FPause(1),
      FSequenceMode(0),
      FImageCount(0),
      FFirstFrame(true),
      FDataFilePath(std::move(dataFilePath)),
      FScreen(screen),
      FClock(clock ? clock : &SystemClock()) {
  FImageCount = ReadImageCount(FDataFilePath);
  // This user's own settings, where the data file could not take them.
  ReadActiveSettings(FSettings, FDataFilePath);
  // ReadImageCount has refused a negative count and a directory that runs past
  // the end of the file, so the picture order's list is never larger than the file.
  FSequenceMode = FSettings.SequenceMode;
}

bool TSaverBasics::Sleep(std::int64_t ms) {
  return FClock->Sleep(ms, FControl->StopSignal());
}

void TSaverBasics::Execute() {
  if (FCanvas) {
    while (!FControl->Terminated()) {
      DrawFrame();
      if (FPause > 0) Sleep(FPause);
    }
  }
  FinishDrawing();
}

// ---------------------------------------------------------------- TSaverThread

TSaverThread::TSaverThread(ISurface* canvas, const TRect& rect, TSize screen, IClock* clock,
                           std::string dataFilePath, TMonitorShare share)
    : TSaverBasics(canvas, rect, screen, clock, std::move(dataFilePath)), FShare(std::move(share)) {
  FPause = 5;
}

std::shared_ptr<TSaverControl> TSaverThread::Start(ISurface* canvas, const TRect& rect, TSize screen,
                                                   IClock* clock, const TMonitorShare& share) {
  return StartWithPath(DataFilePath(), canvas, rect, screen, clock, share);
}

std::shared_ptr<TSaverControl> TSaverThread::StartWithPath(const std::string& dataFilePath, ISurface* canvas,
                                                           const TRect& rect, TSize screen, IClock* clock,
                                                           const TMonitorShare& share) {
  std::unique_ptr<TSaverThread> thread(new TSaverThread(canvas, rect, screen, clock, dataFilePath, share));
  std::shared_ptr<TSaverControl> control = thread->FControl;
  // From here on the thread owns itself; its control block outlives it and
  // tells the owner when it has gone.
  TSaverThread* self = thread.release();
  try {
    std::thread([self, control] {
      try {
        self->Execute();
      } catch (...) {
        // Nothing may leave a thread's entry point; the slide show just ends.
      }
      delete self;
      control->MarkFinished();
    }).detach();
  } catch (...) {
    delete self;  // no thread could be started
    throw;
  }
  return control;
}

std::unique_ptr<TSaverThread> TSaverThread::CreateUnstarted(const std::string& dataFilePath, ISurface* canvas,
                                                            const TRect& rect, TSize screen, IClock* clock,
                                                            const TMonitorShare& share) {
  return std::unique_ptr<TSaverThread>(new TSaverThread(canvas, rect, screen, clock, dataFilePath, share));
}

std::int32_t TSaverThread::RandomPosition(std::int32_t count) {
  // A 32-bit linear congruential generator; the result is the high part of
  // seed x count, uniform over 0 to count - 1.
  FRandSeed = FRandSeed * 134775813u + 1u;
  return static_cast<std::int32_t>(
      (static_cast<std::uint64_t>(FRandSeed) * static_cast<std::uint32_t>(count)) >> 32);
}

std::int32_t TSaverThread::NextImageIndex() {
  if (FImagesLeft.empty())
    for (std::int32_t i = 0; i < FImageCount; ++i) FImagesLeft.push_back(i);
  if (FSequenceMode == 1) {
    // Monitor k of a desk starts k pictures on, so that the monitors differ.
    if (FFirstFrame) return FImageCount > 0 ? FShare.Monitor % FImageCount : 0;
    return FImageIndex + 1 >= FImageCount ? 0 : FImageIndex + 1;
  }
  // Each monitor its own sequence: the same clock must not give them all the same one.
  FRandSeed = static_cast<std::uint32_t>(FClock->TimeOfDayMs()) +
              static_cast<std::uint32_t>(FShare.Monitor) * 0x9E3779B9u;
  auto pick = [this](const std::vector<std::int32_t>& taken, const std::vector<std::int32_t>& coming) {
    return PickRandomPicture(
        FImagesLeft, FImageCount, FImageIndex, FFirstFrame, taken,
        [this](std::int32_t n) { return RandomPosition(n); }, coming);
  };
  if (!FShare.Claims) return pick({}, {});
  return FShare.Claims->PickAndClaim(FShare.Monitor, pick);
}

std::int32_t TSaverThread::NextEffect() {
  if (FEffectsLeft.empty())
    for (std::int32_t e = 0; e < kEffectCount; ++e)
      if (FSettings.EffectFlags[static_cast<std::size_t>(EffectFlagIndex(e))] == 1) FEffectsLeft.push_back(e);
  if (FEffectsLeft.empty()) return -1;
  const std::int32_t effect = FEffectsLeft.front();
  FEffectsLeft.erase(FEffectsLeft.begin());
  return effect;
}

void TSaverThread::BringIn(const TBitmap32& frame, const TRect& r, std::int32_t effect) {
  const TSize size{frame.Width(), frame.Height()};
  if (effect < 0) {
    // At once: the first frame, and every frame when no effect is enabled.
    const TCopy whole{FOriginX, FOriginY, FAreaWidth, FAreaHeight, FOriginX, FOriginY};
    FControl->CopyToSurface(
        frame,
        ClipCopy(whole, TRect{FOriginX, FOriginY, FOriginX + FAreaWidth, FOriginY + FAreaHeight}, size));
    return;
  }
  TEffectRun run(effect, r, StepSizesFor(FAreaWidth, r), size, EffectCopiesFor(FAreaWidth, r));
  while (!run.Done()) {
    const std::int64_t wait =
        run.Step(FClock->NowMs(), [&](const TCopy& copy) { FControl->CopyToSurface(frame, copy); });
    // Once stopped, the rest of the effect comes without pauses.
    if (wait > 0) Sleep(wait);
  }
}

void TSaverThread::DrawFrame() {
  if (FImageCount <= 0) {
    // Nothing to show: the background colour once, then idle until stopped.
    if (!FBackgroundShown) {
      TBitmap32 frame;
      try {
        FControl->CreateFrameBitmap(frame, FAreaWidth, FAreaHeight);
        const TRect u = FControl->UpdateRect();
        frame.FillRect(u.Left, u.Top, u.Right, u.Bottom,
                       PixelFromColor(ResolveColor(FSettings.BackgroundColor)));
        if (!FControl->Terminated()) BringIn(frame, u, -1);
      } catch (const std::exception&) {
        // An area too large for a bitmap: the surface stays as it is.
      }
      FBackgroundShown = true;
    }
    FFirstFrame = false;
    Sleep(kIdleSliceMs);
    return;
  }

  // 1 to 6, unless the last frame's interval has prepared this one already.
  if (!FPrepared) PrepareFrame();
  FPrepared = false;
  // Another monitor may have put the prepared picture on its screen since it
  // was picked: then another one, picked now, unless none is left to pick. Not
  // in directory order, which is each monitor's own whatever the others show.
  if (FShare.Claims && FSequenceMode != 1 && FPreparedShown &&
      !FShare.Claims->BeginShowing(FShare.Monitor, FPreparedIndex)) {
    PrepareFrame();
    if (FPreparedShown) FShare.Claims->BeginShowing(FShare.Monitor, FPreparedIndex);
  }
  FImageIndex = FPreparedIndex;
  const bool shown = FPreparedShown;
  // 7. Onto the surface: at once while it has shown no picture yet (the first
  // frame, or the first that could be read), through the next effect after that.
  if (shown) {
    // A stop that came while the picture was being read and composed ends the
    // frame before it touches the surface.
    if (!FControl->Terminated()) BringIn(FFrame, FPreparedRect, FSurfaceHasPicture ? NextEffect() : -1);
    FSurfaceHasPicture = true;
    FShownIndex = FImageIndex;
  }
  if (FShare.Claims) FShare.Claims->Settle(FShare.Monitor, FShownIndex);
  // 8, 9. The interval, which a failed frame skips unless a whole round failed.
  FFirstFrame = false;

  const std::int64_t interval =
      static_cast<std::int64_t>(std::max<std::int32_t>(FSettings.IntervalSeconds, 0)) * 1000;
  if (shown) {
    ++FFramesShown;
    FFailuresInARow = 0;
    SleepPreparing(interval);
  } else {
    ++FFramesFailed;
    if (++FFailuresInARow >= FImageCount) {
      // A whole round failed: wait before the next one instead of spinning.
      FFailuresInARow = 0;
      SleepPreparing(std::max(interval, kRetryFloorMs));
    }
  }
}

void TSaverThread::PrepareFrame() {
  // 1. The frame bitmap (kept from the last frame when the area is unchanged).
  bool frameReady = false;
  try {
    if (FFrame.Width() != FAreaWidth || FFrame.Height() != FAreaHeight || FFrame.Empty())
      FControl->CreateFrameBitmap(FFrame, FAreaWidth, FAreaHeight);
    frameReady = true;
  } catch (const std::exception&) {
    // An area too large for a bitmap: this frame fails like an unreadable picture.
  }
  // 2. The picture (NextImageIndex reads FImageIndex as the frame before it).
  FPreparedIndex = NextImageIndex();
  // 3 to 6. Read, decode, fill the background, place and stretch, off-screen.
  FPreparedShown = false;
  FPreparedRect = FControl->UpdateRect();
  const TRect& r = FPreparedRect;
  if (!frameReady) return;
  try {
    if (r.Left > 0 || r.Top > 0 || r.Right < FAreaWidth || r.Bottom < FAreaHeight) {
      // The frame is composed only over the update rectangle; what lies
      // outside it starts black on every frame, as on a new bitmap.
      FFrame.FillRect(0, 0, FAreaWidth, FAreaHeight, 0);
    }
    const TFrameLayout layout{FScreen,
                              FOriginX,
                              FOriginY,
                              FAreaWidth,
                              FAreaHeight,
                              r,
                              FSettings.ImageSizeMode,
                              FSettings.BackgroundColor};
    ComposeFrame(FDataFilePath, FPreparedIndex, layout, FFrame, FBuffers);
    FPreparedShown = true;
  } catch (const std::exception&) {
    // An unreadable entry or payload, or one its decoder rejects: the surface
    // keeps the previous picture and the next frame tries the next one.
  }
}

void TSaverThread::SleepPreparing(std::int64_t ms) {
  // The next frame is read and composed at the start of the wait, so that its
  // effect can start when the wait ends; the frame on the surface is complete,
  // so its bitmap is free to take the next one.
  const std::int64_t due = FClock->NowMs() + ms;
  if (!FControl->Terminated()) {
    SetBackgroundPriority(true);
    PrepareFrame();
    SetBackgroundPriority(false);
    FPrepared = true;
  }
  Sleep(due - FClock->NowMs());
}

}  // namespace sv
