#include "engine/DCSurface_win32.h"

#include <memory>
#include <string>

#include "platform/Scoped_win32.h"

namespace sv {

TDCSurface::TDCSurface(HDC dc, bool dibFrames, HANDLE copied)
    : FDC(dc), FDibFrames(dibFrames), FCopied(copied) {}

void TDCSurface::CreateFrameBitmap(TBitmap32& frame, std::int32_t w, std::int32_t h) {
  if (!TBitmap32::SizeAllowed(w, h))
    throw EPictureRejected("A frame of " + std::to_string(w) + " x " + std::to_string(h) +
                           " pixels is larger than the engine allows.");
  if (w <= 0 || h <= 0 || !FDibFrames) {
    frame.SetSize(w, h);
    return;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down, as TBitmap32 keeps its rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  TScopedGdiObject dib(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!dib || !bits) {
    // Out of GDI memory: compose in plain memory and copy it row block by row block.
    frame.SetSize(w, h);
    return;
  }
  // The section is zero-filled; the owner deletes it with the bitmap.
  HGDIOBJ section = dib.Release();
  std::shared_ptr<void> owner(section, [](void* handle) { DeleteObject(static_cast<HGDIOBJ>(handle)); });
  frame.Adopt(static_cast<std::uint32_t*>(bits), w, h, w, std::move(owner), section);
}

void TDCSurface::CopyRect(const TBitmap32& source, std::int32_t dstX, std::int32_t dstY, std::int32_t w,
                          std::int32_t h, std::int32_t srcX, std::int32_t srcY) {
  if (w <= 0 || h <= 0) return;
  if (source.NativeHandle()) {
    if (!FMemoryDC) FMemoryDC.Reset(CreateCompatibleDC(FDC));
    if (FMemoryDC) {
      bool selected = false;
      {
        // Deselected at once: the frame bitmap is deleted at the end of its frame.
        TScopedSelection frame(FMemoryDC.Get(), static_cast<HGDIOBJ>(source.NativeHandle()));
        selected = static_cast<bool>(frame);
        if (selected) BitBlt(FDC, dstX, dstY, w, h, FMemoryDC.Get(), srcX, srcY, SRCCOPY);
      }
      if (selected) {
        GdiFlush();
        if (FCopied) SetEvent(FCopied);
        return;
      }
    }
  }
  // Plain memory: hand the rows of the block to the DC directly.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = source.Stride();
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(FDC, dstX, dstY, static_cast<DWORD>(w), static_cast<DWORD>(h), srcX, 0, 0,
                    static_cast<UINT>(h), source.Row(srcY), &info, DIB_RGB_COLORS);
  GdiFlush();
  if (FCopied) SetEvent(FCopied);
}

}  // namespace sv
