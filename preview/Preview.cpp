/*
 * Holds the preview's shared rectangle and thread, and turns window messages into a redraw request
 * or a quit action.
 */
#include "preview/Preview.h"

namespace sv {

std::shared_ptr<TSaverControl> PreviewThread;
TRect PreviewRect;

TRect NormalisedPreviewRect(const TRect& windowRect) {
  TRect rect = windowRect;
  // Sizes are taken before Left and Top are zeroed: 252 - 100 gives 152.
  rect.Right = rect.Right - rect.Left;
  rect.Bottom = rect.Bottom - rect.Top;
  rect.Left = 0;
  rect.Top = 0;
  return rect;
}

TPreviewAction PreviewMessage(std::uint32_t message) {
  switch (message) {
    case kWmDestroy:
    case kWmClose:
      return paPostQuit;
    case kWmPaint:
      if (PreviewThread) PreviewThread->AddUpdateRect(PreviewRect);
      return paNone;
    default:
      return paNone;
  }
}

}  // namespace sv
