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
      RunFrame();
      if (FPause > 0) Sleep(FPause);
    }
  }
  FinishDrawing();
}

void TSaverBasics::RunFrame() {
  for (;;) {
    const TFrameStep step = DrawFrame(FClock->NowMs());
    if (step.DelayMs > 0) Sleep(step.DelayMs);
    if (step.FrameEnds) return;
  }
}

TFrameStep TSaverBasics::DrawFrame(std::int64_t) {
  return {0, true};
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

void TSaverThread::CopyAtOnce(const TBitmap32& frame) {
  const TCopy whole{FOriginX, FOriginY, FAreaWidth, FAreaHeight, FOriginX, FOriginY};
  FControl->CopyToSurface(frame, ClipCopy(whole, Origin(), TSize{frame.Width(), frame.Height()}));
}

TFrameStep TSaverThread::DrawFrame(std::int64_t nowMs) {
  if (FImageCount <= 0) return IdleWithoutPictures();
  switch (FPhase) {
    case fpStart:
      return ShowPicture();
    case fpEffect:
      return StepEffect(nowMs);
    case fpShown:
      return HoldPicture(nowMs);
    case fpInterval:
      return EndInterval(nowMs);
  }
  return {0, true};
}

TFrameStep TSaverThread::IdleWithoutPictures() {
  if (!FBackgroundShown) {
    TBitmap32 frame;
    try {
      FControl->CreateFrameBitmap(frame, FAreaWidth, FAreaHeight);
      const TRect u = FControl->UpdateRect();
      frame.FillRect(u.Left, u.Top, u.Right, u.Bottom,
                     PixelFromColor(ResolveColor(FSettings.BackgroundColor)));
      if (!FControl->Terminated()) CopyAtOnce(frame);
    } catch (const std::exception&) {
      // An area too large for a bitmap: the surface stays as it is.
    }
    FBackgroundShown = true;
  }
  FFirstFrame = false;
  return {kIdleSliceMs, true};
}

TFrameStep TSaverThread::ShowPicture() {
  // Unless the last frame's interval has prepared this one already.
  if (!FPrepared) PrepareFrame();
  FPrepared = false;
  ClaimPreparedPicture();
  FImageIndex = FPreparedIndex;
  FShown = FPreparedShown;
  FPhase = fpShown;
  // A stop that came while the picture was being read and composed ends the
  // frame before it touches the surface. The surface takes the picture at once
  // while it has shown none yet (the first frame, or the first that could be
  // read), through the next effect after that.
  if (FShown && !FControl->Terminated()) {
    const std::int32_t effect = FSurfaceHasPicture ? NextEffect() : -1;
    if (effect < 0) {
      CopyAtOnce(FFrame);
    } else {
      const TRect& r = FPreparedRect;
      FEffect.emplace(effect, r, StepSizesFor(FAreaWidth, r), TSize{FFrame.Width(), FFrame.Height()},
                      EffectCopiesFor(FAreaWidth, r));
      FPhase = fpEffect;
    }
  }
  return {0, false};
}

TFrameStep TSaverThread::StepEffect(std::int64_t nowMs) {
  const std::int64_t wait =
      FEffect->Step(nowMs, [this](const TCopy& copy) { FControl->CopyToSurface(FFrame, copy); });
  if (FEffect->Done()) {
    FEffect.reset();
    FPhase = fpShown;
  }
  return {wait, false};
}

TFrameStep TSaverThread::HoldPicture(std::int64_t nowMs) {
  if (FShown) {
    FSurfaceHasPicture = true;
    FShownIndex = FImageIndex;
  }
  if (FShare.Claims) FShare.Claims->Settle(FShare.Monitor, FShownIndex);
  FFirstFrame = false;
  // The interval, which a failed frame skips unless a whole round failed.
  const std::int64_t interval =
      static_cast<std::int64_t>(std::max<std::int32_t>(FSettings.IntervalSeconds, 0)) * 1000;
  std::int64_t hold = interval;
  if (FShown) {
    ++FFramesShown;
    FFailuresInARow = 0;
  } else {
    ++FFramesFailed;
    if (++FFailuresInARow < FImageCount) {
      FPhase = fpStart;
      return {0, true};
    }
    // A whole round failed: wait before the next one instead of spinning.
    FFailuresInARow = 0;
    hold = std::max(interval, kRetryFloorMs);
  }
  // The next frame is read and composed at the start of the wait, so that its
  // effect can start when the wait ends; the frame on the surface is complete,
  // so its bitmap is free to take the next one.
  FIntervalEndMs = nowMs + hold;
  if (!FControl->Terminated()) {
    SetBackgroundPriority(true);
    PrepareFrame();
    SetBackgroundPriority(false);
    FPrepared = true;
  }
  FPhase = fpInterval;
  return {0, false};
}

TFrameStep TSaverThread::EndInterval(std::int64_t nowMs) {
  FPhase = fpStart;
  return {FIntervalEndMs - nowMs, true};
}

void TSaverThread::ClaimPreparedPicture() {
  // Not in directory order, which is each monitor's own whatever the others show.
  if (FShare.Claims && FSequenceMode != 1 && FPreparedShown &&
      !FShare.Claims->BeginShowing(FShare.Monitor, FPreparedIndex)) {
    PrepareFrame();
    if (FPreparedShown) FShare.Claims->BeginShowing(FShare.Monitor, FPreparedIndex);
  }
}

void TSaverThread::PrepareFrame() {
  // The frame bitmap is kept from the last frame when the area is unchanged.
  bool frameReady = false;
  try {
    if (FFrame.Width() != FAreaWidth || FFrame.Height() != FAreaHeight || FFrame.Empty())
      FControl->CreateFrameBitmap(FFrame, FAreaWidth, FAreaHeight);
    frameReady = true;
  } catch (const std::exception&) {
    // An area too large for a bitmap: this frame fails like an unreadable picture.
  }
  // NextImageIndex reads FImageIndex as the frame before this one's.
  FPreparedIndex = NextImageIndex();
  // Read, decode, fill the background, place and stretch, all off-screen.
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

void TSaverThreadGroup::Add(const TRect& area, std::shared_ptr<TSaverControl> thread) {
  FMembers.push_back(TMember{area, std::move(thread)});
}

void TSaverThreadGroup::Terminate() {
  for (TMember& m : FMembers) m.Thread->Terminate();
}

bool TSaverThreadGroup::WaitOrReleaseSurface(std::int32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  bool all = true;
  for (TMember& m : FMembers) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (!m.Thread->WaitFor(static_cast<std::int32_t>(std::max<long long>(left, 0)))) all = false;
  }
  // Only after every wait: a thread released early would still hold the others' share of the bound.
  if (!all)
    for (TMember& m : FMembers) m.Thread->ReleaseSurface();
  return all;
}

void TSaverThreadGroup::AddUpdateRect(const TRect& rect) {
  for (TMember& m : FMembers) {
    const TRect cut{std::max(rect.Left, m.Area.Left), std::max(rect.Top, m.Area.Top),
                    std::min(rect.Right, m.Area.Right), std::min(rect.Bottom, m.Area.Bottom)};
    if (cut.Right <= cut.Left || cut.Bottom <= cut.Top) continue;
    m.Thread->AddUpdateRect(TRect{cut.Left - m.Area.Left, cut.Top - m.Area.Top, cut.Right - m.Area.Left,
                                  cut.Bottom - m.Area.Top});
  }
}

}  // namespace sv
