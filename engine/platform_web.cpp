// The platform in a browser (WebAssembly): one thread, the browser's local time, and nothing to
// prepare, the module having no descriptors or signals of its own.

#include "engine/platform.hpp"

#include <ctime>

namespace recipe {

int UsableProcessors() { return 1; }

std::u32string TimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // The runtime has no wide strftime; %X is ASCII there (HH:MM:SS in the browser's time zone).
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, "%X", &local);
  std::u32string time;
  for (std::size_t i = 0; i < length; ++i) {
    time.push_back(static_cast<char32_t>(static_cast<unsigned char>(text[i])));
  }
  return time;
}

bool PrepareProcess() { return true; }

}  // namespace recipe
