// slidepack render: the native engine's frames of a data file as image files.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "engine/Surface.h"

namespace sv {

extern const char kRenderHelp[];

inline constexpr std::int64_t kRenderMaxFrames = 100000;

// What the render command is asked for.
struct TRenderRequest {
  std::string DataFile;
  std::string Prefix;  // frame n goes to Prefix + n in at least three digits + ".bmp"
  TSize Size{0, 0};    // the drawing area, pixels
  TSize Screen{0, 0};  // the primary screen, pixels
  std::int64_t Frames = 0;
};

// Draws and writes the frames; "wrote ..." goes to `out`, each picture that
// cannot be shown to `err`. Returns kExitError when a frame failed; throws
// std::exception with the message to show when the data file cannot be read
// or a frame cannot be written.
int SlidepackRender(const TRenderRequest& request, std::ostream& out, std::ostream& err);

}  // namespace sv
