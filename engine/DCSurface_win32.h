// A window's device context as a saver thread's surface.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>

#include "engine/Bitmap32.h"
#include "engine/Surface.h"
#include "platform/Scoped_win32.h"

namespace sv {

// Frame bitmaps are DIB sections, copied to the DC with BitBlt through a memory
// DC of this surface's own. The DC stays the owner's: it must remain valid until
// the saver thread has finished (TSaverControl::WaitFor) or released the surface
// (TSaverControl::ReleaseSurface).
class TDCSurface : public ISurface {
 public:
  // With dibFrames false, frame bitmaps are plain memory, handed to the DC with
  // SetDIBitsToDevice (also what happens when no DIB section can be made).
  // `copied`, when given, is an event set after each copy has been flushed:
  // the window's thread waits on it to pass what was drawn on to the screen.
  explicit TDCSurface(HDC dc, bool dibFrames = true, HANDLE copied = nullptr);
  TDCSurface(const TDCSurface&) = delete;
  TDCSurface& operator=(const TDCSurface&) = delete;

  void CopyRect(const TBitmap32& source, std::int32_t dstX, std::int32_t dstY, std::int32_t w, std::int32_t h,
                std::int32_t srcX, std::int32_t srcY) override;
  void CreateFrameBitmap(TBitmap32& frame, std::int32_t w, std::int32_t h) override;

  HDC DC() const { return FDC; }

 private:
  HDC FDC;
  bool FDibFrames;
  TScopedMemoryDC FMemoryDC;  // made on first use, on the thread that copies
  HANDLE FCopied;             // not owned
};

}  // namespace sv
