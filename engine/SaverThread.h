// The saver thread: draws one frame after another onto its owner's surface.
// Its owner holds it as a TSaverControl, the threads of several monitors as a
// TSaverThreadGroup.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "datafile/SaverDataFile.h"
#include "engine/Bitmap32.h"
#include "engine/Clock.h"
#include "engine/Effects.h"
#include "engine/Frame.h"
#include "engine/MonitorShare.h"
#include "engine/Surface.h"

namespace sv {

// What an owner keeps of a running saver thread. Safe to use after the thread has freed itself:
// the thread and its owner share this object, and the thread is the one that lets go last.
class TSaverControl {
 public:
  explicit TSaverControl(const TRect& updateRect, ISurface* canvas);

  // The stop request: ends every sleep at once; the rest of a running effect is
  // copied without pauses and no further frame starts.
  void Terminate();
  bool Terminated() const { return FStop.Requested(); }
  // Waits up to timeoutMs milliseconds; true when the thread has finished and the
  // surface is no longer touched.
  bool WaitFor(std::int32_t timeoutMs);
  // Widens FUpdateRect to the bounding box of itself and r (owner's paint handling).
  void AddUpdateRect(const TRect& r);
  TRect UpdateRect() const;
  // After this returns the thread never touches the surface again, whether it
  // has finished or not: for an owner whose WaitFor timed out before it frees
  // the surface. Waits for a copy in progress to end.
  void ReleaseSurface();

  // The saver thread's side.
  TStopSignal& StopSignal() { return FStop; }
  // One copy to the surface, unless it has been released.
  void CopyToSurface(const TBitmap32& source, const TCopy& copy);
  // A frame bitmap from the surface (plain memory once it has been released).
  void CreateFrameBitmap(TBitmap32& frame, std::int32_t w, std::int32_t h);
  void MarkFinished();
  bool Finished() const;

 private:
  TStopSignal FStop;
  mutable std::mutex FMutex;  // FUpdateRect, FFinished
  std::condition_variable FFinishedChanged;
  TRect FUpdateRect;
  bool FFinished = false;
  std::mutex FSurfaceMutex;  // held for each copy and by ReleaseSurface
  ISurface* FCanvas;         // nullptr once released
};

// How long an owner waits for its stopped threads before the surface goes. The
// threads' sleeps end at once on the stop, so only a picture being decoded or
// a copy to the screen is left to finish.
inline constexpr std::int32_t kStoppedThreadWaitMs = 5000;

// The saver threads of a window that covers several monitors, one a monitor,
// seen from the window as one.
class TSaverThreadGroup {
 public:
  // `area`: the thread's monitor in the window's coordinates; the thread itself
  // draws on (0, 0, area's width, area's height).
  void Add(const TRect& area, std::shared_ptr<TSaverControl> thread);
  bool Empty() const { return FMembers.empty(); }

  // All first, so that the monitors stop together instead of one wait after another.
  void Terminate();
  // Waits, with one bound for all of them together, for the threads that were
  // asked to stop; those that have not finished by then are cut off from the
  // surface. True when all had finished.
  bool WaitOrReleaseSurface(std::int32_t timeoutMs);
  // The part of `rect` (window coordinates) on each monitor, in that monitor's
  // own coordinates; a monitor it does not touch hears nothing.
  void AddUpdateRect(const TRect& rect);

 private:
  struct TMember {
    TRect Area;
    std::shared_ptr<TSaverControl> Thread;
  };
  std::vector<TMember> FMembers;
};

// What one step of a frame asks of the frame's owner.
struct TFrameStep {
  // Milliseconds to wait after this step before the next one; 0 or less: none.
  // A step that composes or copies asks for no wait, so that the step after it,
  // given the time it ended, can measure what is left of a pause or interval.
  std::int64_t DelayMs;
  // This step's wait is the frame's last: the frame loop's FPause and then the
  // next frame (or the stop) follow it.
  bool FrameEnds;
};

// The generic part of a saver thread: the surface, the drawing area, the
// settings read at construction, and the frame loop.
class TSaverBasics {
 public:
  virtual ~TSaverBasics() = default;
  TSaverBasics(const TSaverBasics&) = delete;
  TSaverBasics& operator=(const TSaverBasics&) = delete;

  // The frame loop: a frame then the FPause sleep until the stop request,
  // then FinishDrawing. Runs on the saver thread (or the caller's, for tools).
  void Execute();
  // One whole frame on the caller's thread: its steps, each followed by the
  // wait it asks for through the clock. The stop request cuts every wait short,
  // so the rest of a running effect then comes without pauses.
  void RunFrame();
  // One step of a frame at nowMs (milliseconds of the clock), without waiting:
  // for an owner that keeps the time itself. Empty in TSaverBasics: a frame of
  // nothing but its FPause.
  virtual TFrameStep DrawFrame(std::int64_t nowMs);

  const TSaverControl& Control() const { return *FControl; }
  TSaverControl& Control() { return *FControl; }

 protected:
  // Reads the settings and the image count of `dataFilePath`; throws the data
  // file's errors (EFOpenError etc.) when it cannot. `screen` is SW x SH.
  TSaverBasics(ISurface* canvas, const TRect& rect, TSize screen, IClock* clock, std::string dataFilePath);

  virtual void FinishDrawing() {}

  // Sleeps through the clock, ended early by the stop request; false when stopped.
  bool Sleep(std::int64_t ms);

  // FUpdateRect lives in the control object so that an owner may widen it after
  // this object has gone.
  std::shared_ptr<TSaverControl> FControl;
  ISurface* FCanvas;
  std::int32_t FOriginX;
  std::int32_t FOriginY;
  std::int32_t FAreaWidth;
  std::int32_t FAreaHeight;
  std::int32_t FPause;  // ms after each frame
  std::int32_t FSequenceMode;
  std::int32_t FImageCount;
  bool FFirstFrame;
  std::int32_t FImageIndex = 0;
  std::string FDataFilePath;  // whole, never cut
  SaverSettings FSettings;
  // Picture indices and effect numbers still to come (the picture order, the effect rotation).
  std::vector<std::int32_t> FImagesLeft;
  std::vector<std::int32_t> FEffectsLeft;

  TSize FScreen;
  IClock* FClock;
};

// The slide show: next picture, decoded and composed off-screen, brought in by
// the next transition effect, held for the interval.
class TSaverThread : public TSaverBasics {
 public:
  // Construct and start at once (frees itself when its loop ends). Throws the data file's errors
  // (EFOpenError etc.) when the data file cannot be read at construction. `screen` is the primary
  // screen's size (SW x SH): on a desk of several monitors, the size of the thread's own monitor,
  // whose place among them `share` gives.
  static std::shared_ptr<TSaverControl> Start(ISurface* canvas, const TRect& rect, TSize screen,
                                              IClock* clock = nullptr, const TMonitorShare& share = {});
  // The same on a data file other than DataFilePath() (tests, tools).
  static std::shared_ptr<TSaverControl> StartWithPath(const std::string& dataFilePath, ISurface* canvas,
                                                      const TRect& rect, TSize screen,
                                                      IClock* clock = nullptr,
                                                      const TMonitorShare& share = {});
  // Not started: the caller drives the frames itself with RunFrame or
  // DrawFrame (the authoring tool's render, tests). The clock must outlive it.
  static std::unique_ptr<TSaverThread> CreateUnstarted(const std::string& dataFilePath, ISurface* canvas,
                                                       const TRect& rect, TSize screen, IClock* clock,
                                                       const TMonitorShare& share = {});

  // A frame's steps: the picture onto the surface (at once, or an effect begun),
  // the effect's steps, the picture held (the next frame prepared at the start of
  // the interval), the rest of the interval. A data file without pictures idles.
  TFrameStep DrawFrame(std::int64_t nowMs) override;

  // Directory index of the next picture (advances the order).
  std::int32_t NextImageIndex();
  // The next effect 0 to 11, or -1 when no effect flag is set.
  std::int32_t NextEffect();

  std::int32_t ImageIndex() const { return FImageIndex; }
  bool FirstFrame() const { return FFirstFrame; }
  std::int32_t Pause() const { return FPause; }
  std::int32_t ImageCount() const { return FImageCount; }
  const std::string& DataFilePathCopy() const { return FDataFilePath; }
  TRect Origin() const { return {FOriginX, FOriginY, FOriginX + FAreaWidth, FOriginY + FAreaHeight}; }
  // Frames that reached the surface, and frames that failed (read or decode).
  std::int64_t FramesShown() const { return FFramesShown; }
  std::int64_t FramesFailed() const { return FFramesFailed; }

 protected:
  TSaverThread(ISurface* canvas, const TRect& rect, TSize screen, IClock* clock, std::string dataFilePath,
               TMonitorShare share);

 private:
  enum TFramePhase { fpStart, fpEffect, fpShown, fpInterval };

  std::int32_t RandomPosition(std::int32_t count);
  // The steps of a frame, in the order DrawFrame takes them.
  TFrameStep ShowPicture();
  TFrameStep StepEffect(std::int64_t nowMs);
  TFrameStep HoldPicture(std::int64_t nowMs);
  TFrameStep EndInterval(std::int64_t nowMs);
  // The whole frame of a data file without pictures: the background once, then idle.
  TFrameStep IdleWithoutPictures();
  // The next picture (FPreparedIndex) read and composed onto FFrame;
  // FPreparedShown tells whether that worked, FPreparedRect is its R.
  void PrepareFrame();
  // Another monitor may have put the prepared picture on its screen since it
  // was picked: then another one, picked now, unless none is left to pick.
  void ClaimPreparedPicture();
  // The whole of `frame` onto the surface in one copy.
  void CopyAtOnce(const TBitmap32& frame);

  // The frame and picture bitmaps keep their memory from one frame to the
  // next: allocating (and faulting in) two screen-sized buffers per frame cost
  // more than decoding a same-size JPEG.
  TBitmap32 FFrame;
  TFrameBuffers FBuffers;  // kept from frame to frame
  std::uint32_t FRandSeed = 0;
  TMonitorShare FShare;
  std::int32_t FShownIndex = -1;    // the picture on the surface
  bool FSurfaceHasPicture = false;  // a frame has reached the surface
  bool FBackgroundShown = false;    // no-picture fill done
  // The next frame has been composed onto FFrame during the last wait; at most
  // one frame is ever prepared ahead.
  bool FPrepared = false;
  bool FPreparedShown = false;
  std::int32_t FPreparedIndex = 0;
  TRect FPreparedRect{};
  TFramePhase FPhase = fpStart;
  bool FShown = false;                // this frame's picture could be read and composed
  std::optional<TEffectRun> FEffect;  // while it brings the picture in
  std::int64_t FIntervalEndMs = 0;
  std::int32_t FFailuresInARow = 0;
  std::int64_t FFramesShown = 0;
  std::int64_t FFramesFailed = 0;
};

}  // namespace sv
