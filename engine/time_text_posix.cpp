#include "engine/time_text.hpp"

#include <ctime>
#include <cwchar>

namespace recipe {

std::u32string TimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // wchar_t holds a code point on POSIX systems, so the locale's characters arrive decoded.
  wchar_t text[128];
  const std::size_t length = std::wcsftime(text, std::size(text), L"%X", &local);
  std::u32string time;
  for (std::size_t i = 0; i < length; ++i) time.push_back(static_cast<char32_t>(text[i]));
  return time;
}

}  // namespace recipe
