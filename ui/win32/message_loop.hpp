#pragma once

// The program's message loop. Every message goes through the dialog manager of the top-level
// window it is for (the form, or the progress window over it), so that Tab and Shift+Tab move the
// focus in that window's tab order, an access key presses its button and Esc presses Cancel; what
// the dialog manager does not take is translated and dispatched as usual.

#include "ui/win32/win32_api.hpp"

namespace recipe::ui::win32 {

// Handles one message taken from the queue.
void HandleMessage(MSG& message);

// Handles messages until main_window is gone, and returns 0 then; or until WM_QUIT, and returns
// its exit code.
int RunMessageLoop(HWND main_window);

}  // namespace recipe::ui::win32
