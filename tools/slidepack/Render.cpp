#include "tools/slidepack/Render.h"

#include <cstdio>

namespace sv {

int SlidepackRender(int, char**) {
  std::fprintf(stderr, "slidepack render: FIXME: not built yet\n");
  return 2;
}

}  // namespace sv
