/*
 * Answers the engine's questions about processors and the time of day through Windows calls.
 */
#include "engine/platform.hpp"
#include "engine/utf16.hpp"

#include <windows.h>

#include <bit>
#include <thread>

namespace recipe {

int UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    // Each set bit is one processor: a mask of binary 1011 gives 3. If the call fails or the mask
    // is zero, the standard library's count is used instead.
    return std::popcount(static_cast<unsigned long long>(process));
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int>(count) : 1;
}

std::u32string TimeText() {
  wchar_t text[128];
  const int length = ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, nullptr, nullptr, text,
                                       static_cast<int>(std::size(text)));
  // The length counts the terminating NUL.
  return FromUtf16(std::wstring_view(text, length > 0 ? static_cast<std::size_t>(length - 1) : 0));
}

bool PrepareProcess() { return true; }

}  // namespace recipe
