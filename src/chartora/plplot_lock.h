#pragma once
// PLplot keeps its state in process-wide globals: every drawing with it, in any library,
// must hold this one lock from plinit to plend.

#include <mutex>

namespace kalvora::chartora {

std::mutex& plplot_mutex();

}  // namespace kalvora::chartora
