// Whether the saver can show a stored picture: one decode through the engine's
// own path (the decoder that the stored name selects, the scale it would pick),
// so that the authoring tool refuses what the saver would fail on every frame.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/Bitmap32.h"
#include "engine/Frame.h"

namespace sv {

// The screen the check composes for: a common full-screen size, so that a
// large JPEG is decoded at the reduced scale the saver would use for it.
inline constexpr TSize kCheckScreen{1920, 1080};

inline TFrameLayout CheckLayout(std::int32_t imageSizeMode) {
  return {kCheckScreen,
          0,
          0,
          kCheckScreen.Width,
          kCheckScreen.Height,
          TRect{0, 0, kCheckScreen.Width, kCheckScreen.Height},
          imageSizeMode,
          0};
}

// Empty when the picture decodes; otherwise the decoder's reason. `frame` and
// `picture` are working memory that a caller checking many pictures reuses.
inline std::optional<std::string> PictureProblem(std::span<const std::uint8_t> payload,
                                                 std::string_view storedName, std::int32_t imageSizeMode,
                                                 TBitmap32& frame, TBitmap32& picture) {
  try {
    frame.SetSize(kCheckScreen.Width, kCheckScreen.Height, false);
    ComposePicture(payload, storedName, CheckLayout(imageSizeMode), frame, picture);
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

// The same for picture `index` of a data file, read as the saver reads it.
inline std::optional<std::string> StoredPictureProblem(const std::string& dataFilePath, std::int32_t index,
                                                       std::int32_t imageSizeMode, TBitmap32& frame,
                                                       TBitmap32& picture) {
  try {
    frame.SetSize(kCheckScreen.Width, kCheckScreen.Height, false);
    ComposeFrame(dataFilePath, index, CheckLayout(imageSizeMode), frame, picture);
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

}  // namespace sv
