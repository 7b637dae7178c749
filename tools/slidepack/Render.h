// slidepack render: the native engine's frames of a data file as image files.
#pragma once

namespace sv {

// argv[0] is "render"; returns the process exit code.
int SlidepackRender(int argc, char** argv);

}  // namespace sv
