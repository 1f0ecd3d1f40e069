/*
 * Pumps the thread's messages, trying the target's top-level window as a dialog before normal
 * dispatch.
 */
#include "ui/win32/message_loop.hpp"

namespace recipe::ui::win32 {

void HandleMessage(MSG& message) {
  HWND const root = message.hwnd != nullptr ? ::GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  if (root != nullptr && ::IsDialogMessageW(root, &message)) return;
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

int RunMessageLoop(HWND main_window) {
  MSG message{};
  // Tested before each GetMessageW, which could otherwise block indefinitely once the window is
  // gone.
  while (::IsWindow(main_window)) {
    if (::GetMessageW(&message, nullptr, 0, 0) <= 0) return static_cast<int>(message.wParam);
    HandleMessage(message);
  }
  return 0;
}

}  // namespace recipe::ui::win32
