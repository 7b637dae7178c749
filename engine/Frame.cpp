#include "engine/Frame.h"

#include <vector>

#include "datafile/DataFile.h"
#include "engine/Decoders.h"
#include "engine/Placement.h"
#include "engine/Stretch.h"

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

void ComposePicture(std::span<const std::uint8_t> payload, std::string_view fileName,
                    const TFrameLayout& layout, TBitmap32& frame) {
  TBitmap32 picture;
  TSize full{};
  if (IsJpegName(fileName)) {
    // The placement is the full picture's; only the decode is reduced.
    full = DecodeJpeg(
        payload, [&layout](TSize size) { return JpegScaleFor(size, PictureTarget(layout, size)); }, picture);
  } else {
    DecodeBmp(payload, picture);
    full = {picture.Width(), picture.Height()};
  }
  const TRect& u = layout.UpdateRect;
  // Only plain colours are meaningful here; the high byte (system and palette
  // colours) is ignored.
  frame.FillRect(u.Left, u.Top, u.Right, u.Bottom, PixelFromColor(layout.BackgroundColor & 0x00FFFFFFu));
  StretchDraw(frame, PictureTarget(layout, full), picture);
}

void ComposeFrame(const std::string& dataFilePath, std::int32_t index, const TFrameLayout& layout,
                  TBitmap32& frame) {
  TFileStream file = TFileStream::OpenRead(dataFilePath);
  const MediaEntry entry = ReadMediaEntry(file, index);
  const std::vector<std::uint8_t> payload = ReadPayload(file, entry);
  ComposePicture(payload, entry.FileName.Text(), layout, frame);
}

}  // namespace sv
