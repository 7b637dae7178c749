// One frame's picture: read from the data file, decoded, composed off-screen.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Bitmap32.h"
#include "engine/Surface.h"

namespace sv {

// What composing a frame needs to know of the thread and its settings.
struct TFrameLayout {
  TSize Screen;  // SW x SH
  std::int32_t OriginX, OriginY, AreaWidth, AreaHeight;
  TRect UpdateRect;
  std::int32_t ImageSizeMode;     // 1: "Original", else fit to screen
  std::uint32_t BackgroundColor;  // 0x00BBGGRR
};

// The rectangle of the frame that a picture of `picture` size is stretched into.
TRect PictureTarget(const TFrameLayout& layout, TSize picture);

// libjpeg's reduced-scale denominator (1, 2, 4 or 8) for a picture of `full`
// (upright) size drawn into `target`: the largest one at which the picture is
// still at least as large as the target along both axes.
std::int32_t JpegScaleFor(TSize full, const TRect& target);

// What a frame's composition keeps from one frame to the next, so that a
// picture of the same size as the last costs no allocation: the picture bitmap
// (BMP pictures) and the payload buffer, which only ever grows.
struct TFrameBuffers {
  TBitmap32 Picture;
  std::vector<std::uint8_t> Payload;
};

// Decodes `payload` (a JPEG when IsJpegName(fileName), else a BMP file) and
// composes it onto `frame`, which is already the area's size: background
// colour over the update rectangle, then the picture stretched into its place.
// A JPEG is turned upright as its Exif orientation says and placed by its
// upright size; one that is not copied 1:1 is stretched strip by strip as it is
// decoded, so that it costs no picture bitmap.
// Throws (EPictureRejected, EStreamError) when the payload cannot be decoded; the
// frame is then unspecified.
void ComposePicture(std::span<const std::uint8_t> payload, std::string_view fileName,
                    const TFrameLayout& layout, TBitmap32& frame);
// The same, decoding into `picture`, whose memory is reused from frame to frame.
void ComposePicture(std::span<const std::uint8_t> payload, std::string_view fileName,
                    const TFrameLayout& layout, TBitmap32& frame, TBitmap32& picture);

// Reads directory entry `index` of the data file and its payload (the file is
// open only meanwhile) and composes it as ComposePicture does.
void ComposeFrame(const std::string& dataFilePath, std::int32_t index, const TFrameLayout& layout,
                  TBitmap32& frame);
void ComposeFrame(const std::string& dataFilePath, std::int32_t index, const TFrameLayout& layout,
                  TBitmap32& frame, TBitmap32& picture);
void ComposeFrame(const std::string& dataFilePath, std::int32_t index, const TFrameLayout& layout,
                  TBitmap32& frame, TFrameBuffers& buffers);

}  // namespace sv
