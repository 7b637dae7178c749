#include "engine/ThreadPriority.h"

namespace sv {

// Native builds (tests and the authoring tool) draw one slide show with no
// window thread to give way to, and an unprivileged thread could not raise its
// priority again once lowered: nothing to do.
void SetBackgroundPriority(bool) {}

}  // namespace sv
