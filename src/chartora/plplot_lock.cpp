/*
 * Gives one process-wide mutex, built on first use by a function-local static.
 */
#include "chartora/plplot_lock.h"

namespace kalvora::chartora {

std::mutex& plplot_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace kalvora::chartora
