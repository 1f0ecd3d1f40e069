#include "engine/source_conversion.hpp"

#include <sched.h>

#include <thread>

namespace recipe {

int UsableProcessors() {
#if defined(__linux__)
  // The processors this process may run on, which taskset or a container may limit below the
  // machine's.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return count;
  }
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int>(count) : 1;
}

}  // namespace recipe
