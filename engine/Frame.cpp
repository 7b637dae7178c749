#include "engine/Frame.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "engine/Decoders.h"
#include "engine/ExifOrientation.h"
#include "engine/Placement.h"
#include "engine/Stretch.h"
#include "engine/SystemColor.h"

namespace sv {

TRect PictureTarget(const TFrameLayout& layout, TSize picture) {
  if (layout.ImageSizeMode == 1 && layout.UpdateRect.Left <= 100)
    return PlacePicture(picture, layout.Screen, layout.OriginX, layout.OriginY, layout.AreaWidth,
                        layout.AreaHeight);
  return layout.UpdateRect;
}

std::int32_t JpegScaleFor(TSize full, const TRect& target) {
  const std::int64_t tw = static_cast<std::int64_t>(target.Right) - target.Left;
  const std::int64_t th = static_cast<std::int64_t>(target.Bottom) - target.Top;
  if (tw <= 0 || th <= 0) return 8;  // nothing of it shows: decode as little as possible
  for (std::int32_t denominator : {8, 4, 2})
    if (tw * denominator <= full.Width && th * denominator <= full.Height) return denominator;
  return 1;
}

namespace {

// Fills the part of `u` that the picture drawn into `t` does not cover.
void FillAround(TBitmap32& frame, const TRect& u, TRect t, std::uint32_t pixel) {
  t.Left = std::max({t.Left, u.Left, 0});
  t.Top = std::max({t.Top, u.Top, 0});
  t.Right = std::min({t.Right, u.Right, frame.Width()});
  t.Bottom = std::min({t.Bottom, u.Bottom, frame.Height()});
  if (t.Right <= t.Left || t.Bottom <= t.Top) {
    frame.FillRect(u.Left, u.Top, u.Right, u.Bottom, pixel);
    return;
  }
  frame.FillRect(u.Left, u.Top, u.Right, t.Top, pixel);
  frame.FillRect(u.Left, t.Bottom, u.Right, u.Bottom, pixel);
  frame.FillRect(u.Left, t.Top, t.Left, t.Bottom, pixel);
  frame.FillRect(t.Right, t.Top, u.Right, t.Bottom, pixel);
}

// StretchDraw of `picture` turned upright.
void StretchOriented(TBitmap32& frame, const TRect& target, const TBitmap32& picture, TOrientation o) {
  if (picture.Empty()) return;
  std::vector<const std::uint32_t*> rows(static_cast<std::size_t>(picture.Height()));
  for (std::int32_t y = 0; y < picture.Height(); ++y) rows[static_cast<std::size_t>(y)] = picture.Row(y);
  TStripStretch(frame, target, {picture.Width(), picture.Height()}, o).Rows(0, rows);
}

}  // namespace

void ComposePicture(std::span<const std::uint8_t> payload, std::string_view fileName,
                    const TFrameLayout& layout, TBitmap32& frame, TBitmap32& picture) {
  const TRect& u = layout.UpdateRect;
  // A system colour is resolved; any other high byte is ignored. The
  // background goes only where the picture will not.
  const std::uint32_t background = PixelFromColor(ResolveColor(layout.BackgroundColor));
  TSize full{};
  if (IsJpegName(fileName)) {
    // The placement is the upright picture's at its full size; only the decode
    // is reduced. When the (reduced) picture is upright and lands 1:1 inside
    // the frame, the decoder writes it there itself; otherwise its rows are
    // stretched (and turned) into the frame as they come.
    const TOrientation orientation = JpegOrientation(payload);
    std::optional<TStripStretch> strips;
    auto plan = [&](TSize stored) {
      const TSize size = UprightSize(stored, orientation);
      const TRect t = PictureTarget(layout, size);
      TJpegPlan p{JpegScaleFor(size, t)};
      const std::int64_t d = p.Denominator;
      const std::int64_t ow = (size.Width + d - 1) / d, oh = (size.Height + d - 1) / d;
      if (orientation == orNormal && ow == static_cast<std::int64_t>(t.Right) - t.Left &&
          oh == static_cast<std::int64_t>(t.Bottom) - t.Top && t.Left >= std::max(u.Left, 0) &&
          t.Top >= std::max(u.Top, 0) && t.Right <= std::min(u.Right, frame.Width()) &&
          t.Bottom <= std::min(u.Bottom, frame.Height())) {
        p.Into = &frame;
        p.X = t.Left;
        p.Y = t.Top;
        p.W = static_cast<std::int32_t>(ow);
        p.H = static_cast<std::int32_t>(oh);
      }
      p.Rows = [&, t](TSize reduced, std::int32_t first, std::span<const std::uint32_t* const> rows) {
        if (!strips) strips.emplace(frame, t, reduced, orientation);
        strips->Rows(first, rows);
      };
      return p;
    };
    const TJpegResult result = DecodeJpeg(payload, plan, picture);
    full = UprightSize(result.Full, orientation);
    const TRect target = PictureTarget(layout, full);
    FillAround(frame, u, target, background);
    // Only a plan that could not be made leaves the picture in its bitmap.
    if (!result.Direct) StretchOriented(frame, target, picture, orientation);
    return;
  } else {
    DecodeBmp(payload, picture);
    full = {picture.Width(), picture.Height()};
  }
  const TRect target = PictureTarget(layout, full);
  if (picture.Empty())
    frame.FillRect(u.Left, u.Top, u.Right, u.Bottom, background);
  else
    FillAround(frame, u, target, background);
  StretchDraw(frame, target, picture);
}

void ComposePicture(std::span<const std::uint8_t> payload, std::string_view fileName,
                    const TFrameLayout& layout, TBitmap32& frame) {
  TBitmap32 picture;
  ComposePicture(payload, fileName, layout, frame, picture);
}

void ComposeFrame(const std::string& dataFilePath, std::int32_t index, const TFrameLayout& layout,
                  TBitmap32& frame, TFrameBuffers& buffers) {
  TFileStream file = TFileStream::OpenRead(dataFilePath);
  const MediaEntry entry = ReadMediaEntry(file, index);
  // No picture the engine accepts needs more: a 32-bit bitmap at the pixel
  // limit, with room for its headers. Larger payloads are refused unread.
  constexpr std::int64_t kMaxPayload = TBitmap32::kMaxPixels * 4 + 1024 * 1024;
  if (entry.PayloadSize > kMaxPayload)
    throw EPictureRejected("Picture " + std::to_string(index) + " is " + std::to_string(entry.PayloadSize) +
                           " bytes long, more than any picture the engine shows.");
  CheckPayload(file, entry);
  // The buffer keeps its largest size: growing it is the only time it is
  // allocated and zero-filled.
  const std::size_t size = static_cast<std::size_t>(entry.PayloadSize);
  if (buffers.Payload.size() < size) buffers.Payload.resize(size);
  file.Seek(entry.PayloadOffset);
  file.ReadExact(buffers.Payload.data(), size);
  ComposePicture(std::span<const std::uint8_t>(buffers.Payload.data(), size), entry.FileName.Text(), layout,
                 frame, buffers.Picture);
}

void ComposeFrame(const std::string& dataFilePath, std::int32_t index, const TFrameLayout& layout,
                  TBitmap32& frame, TBitmap32& picture) {
  TFrameBuffers buffers;
  buffers.Picture = std::move(picture);
  try {
    ComposeFrame(dataFilePath, index, layout, frame, buffers);
  } catch (...) {
    picture = std::move(buffers.Picture);
    throw;
  }
  picture = std::move(buffers.Picture);
}

void ComposeFrame(const std::string& dataFilePath, std::int32_t index, const TFrameLayout& layout,
                  TBitmap32& frame) {
  TBitmap32 picture;
  ComposeFrame(dataFilePath, index, layout, frame, picture);
}

}  // namespace sv
