#pragma once

// Modal message boxes: a session's message (text, title, severity) with the severity's icon and
// an OK button. MessageBoxes is what the window shows its messages through; SystemMessageBoxes
// shows the system's own boxes, and tests stand in with a recorder.

#include "session/messages.hpp"
#include "ui/win32/win32_api.hpp"

namespace recipe::ui::win32 {

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Returns once the box is closed; owner is disabled meanwhile.
  virtual void ShowMessage(HWND owner, const Message& message) = 0;
};

// MessageBoxW. Ctrl+C in such a box copies its title and text, as every Windows message box does.
class SystemMessageBoxes : public MessageBoxes {
 public:
  void ShowMessage(HWND owner, const Message& message) override;
};

// The MessageBoxW type of a severity: an OK button and MB_ICONERROR, MB_ICONWARNING or
// MB_ICONINFORMATION.
UINT MessageBoxType(Severity severity);

}  // namespace recipe::ui::win32
