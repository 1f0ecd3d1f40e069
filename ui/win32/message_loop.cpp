#include "ui/win32/message_loop.hpp"

namespace recipe::ui::win32 {

void HandleMessage(HWND dialog, MSG& message) {
  if (dialog != nullptr && ::IsWindow(dialog) && ::IsDialogMessageW(dialog, &message)) return;
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

void HandleWaitingMessages(HWND dialog) {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    HandleMessage(dialog, message);
  }
}

int RunMessageLoop(HWND dialog) {
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) HandleMessage(dialog, message);
  return static_cast<int>(message.wParam);
}

}  // namespace recipe::ui::win32
