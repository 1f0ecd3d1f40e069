#pragma once

// What a window shows of itself: its text and the name of its class.

#include "ui/win32/win32_api.hpp"

#include <cstddef>
#include <string>

namespace recipe::ui::win32 {

inline std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

inline std::wstring ClassName(HWND window) {
  wchar_t name[256] = {};
  ::GetClassNameW(window, name, 256);
  return name;
}

}  // namespace recipe::ui::win32
