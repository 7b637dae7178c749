// The saver thread's priority while it prepares a frame ahead of time.
#pragma once

namespace sv {

// Lowers the calling thread's priority below normal (true) or brings it back
// to normal (false). Preparing the next picture may take a core for a while;
// below normal, it gives way to a transition that another slide show or the
// window's thread is showing meanwhile. Best effort: where the system refuses,
// nothing changes.
void SetBackgroundPriority(bool background);

}  // namespace sv
