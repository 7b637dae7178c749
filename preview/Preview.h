// The preview's portable part: its rectangle and what its window procedure
// does before the default processing.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/SaverThread.h"

namespace sv {

inline constexpr const char* kPreviewClassName = "ScreenSaverPreview";
inline constexpr const char* kPreviewTitle = "MerrowbySaver";
inline constexpr std::uint32_t kWmDestroy = 0x0002;
inline constexpr std::uint32_t kWmPaint = 0x000F;
inline constexpr std::uint32_t kWmClose = 0x0010;
// How long the preview waits for its stopped thread before the surface goes.
// The thread's sleeps end at once on the stop, so only a picture being decoded
// or a copy to the screen is left to finish.
inline constexpr std::int32_t kPreviewThreadWaitMs = 5000;

// The preview's saver thread, empty until it has been started.
extern std::shared_ptr<TSaverControl> PreviewThread;
// (0, 0, parent width, parent height).
extern TRect PreviewRect;

// The parent's outer rectangle in screen coordinates moved to (0, 0).
TRect NormalisedPreviewRect(const TRect& windowRect);

enum TPreviewAction { paNone, paPostQuit };

// The steps of PreviewWndProc before every message goes on to the default
// processing: a paint reports the whole PreviewRect to PreviewThread (the
// paint's own region is not looked at); a close or a destroy asks for a quit
// message to be posted.
TPreviewAction PreviewMessage(std::uint32_t message);

}  // namespace sv
