#include "engine/source_conversion.hpp"

#include <windows.h>

#include <bit>
#include <thread>

namespace recipe {

int UsableProcessors() {
  // The processors this process may run on, which its affinity may limit below the machine's.
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    return std::popcount(static_cast<unsigned long long>(process));
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int>(count) : 1;
}

}  // namespace recipe
