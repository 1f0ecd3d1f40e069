#pragma once

// The top-level windows of the test's thread, searched as the dialogs and boxes the window opens
// appear.

#include "ui/win32/win32_api.hpp"

#include <functional>

namespace recipe::ui::win32 {

// The first top-level window of this thread for which wanted holds, or null.
inline HWND ThreadWindow(const std::function<bool(HWND)>& wanted) {
  struct Search {
    const std::function<bool(HWND)>* wanted;
    HWND found;
  } search{&wanted, nullptr};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM lparam) {
        auto& state = *reinterpret_cast<Search*>(lparam);
        if (!(*state.wanted)(window)) return TRUE;
        state.found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace recipe::ui::win32
