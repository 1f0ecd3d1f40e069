#pragma once

// Modal message boxes: a text, a title, the icon of its severity (error, warning, information)
// and an OK button. MessageBoxes is what the window shows its messages through; ModalMessageBoxes
// shows real boxes and tests stand in with a recorder.

#include "session/messages.hpp"

namespace recipe::ui {

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual void ShowMessage(const Message& message) = 0;
};

// Boxes over the active window. Ctrl+C in a box copies its title and text to the clipboard, so
// that an error can be pasted into a report.
class ModalMessageBoxes : public MessageBoxes {
 public:
  void ShowMessage(const Message& message) override;
};

}  // namespace recipe::ui
