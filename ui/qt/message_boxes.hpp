#pragma once

// Modal message boxes: a text, a title, the icon of a classic style number (16 error, 48 warning,
// 64 information) and an OK button. MessageBoxes is what the window shows its messages through,
// with the same call as the engine's RunHost; ModalMessageBoxes shows real boxes and tests stand
// in with a recorder.

#include "engine/run_host.hpp"

#include <string_view>

namespace recipe::ui {

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual void ShowMessage(std::u32string_view text, std::u32string_view title,
                           MessageStyle style) = 0;
};

// Boxes over the active window. Ctrl+C in a box copies its title and text to the clipboard, so
// that an error can be pasted into a report.
class ModalMessageBoxes : public MessageBoxes {
 public:
  void ShowMessage(std::u32string_view text, std::u32string_view title,
                   MessageStyle style) override;
};

}  // namespace recipe::ui
