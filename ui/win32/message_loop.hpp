#pragma once

// The program's message loop. Every message goes through the dialog manager first, so that Tab
// and Shift+Tab move the focus in the window's tab order and Alt with an access key presses its
// button; what the dialog manager does not take is translated and dispatched as usual.

#include "ui/win32/win32_api.hpp"

namespace recipe::ui::win32 {

// Handles one message taken from the queue, for the window dialog.
void HandleMessage(HWND dialog, MSG& message);

// Handles every message waiting and returns without waiting for more: what a long task on the
// window's thread calls now and then, so that the windows paint and answer. A WM_QUIT taken from
// the queue is posted again, for the program's loop, and ends the handling.
void HandleWaitingMessages(HWND dialog);

// Runs until WM_QUIT and returns its exit code.
int RunMessageLoop(HWND dialog);

}  // namespace recipe::ui::win32
