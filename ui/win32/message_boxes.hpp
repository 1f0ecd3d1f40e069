#pragma once

// Modal message boxes: a text, a title, the icon of a classic style number and an OK button.
// MessageBoxes is what the window shows its messages through, with the same call as the engine's
// RunHost plus the window that owns the box; SystemMessageBoxes shows the system's own boxes, and
// tests stand in with a recorder.

#include "engine/run_host.hpp"
#include "ui/win32/win32_api.hpp"

#include <string_view>

namespace recipe::ui::win32 {

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Returns once the box is closed; owner is disabled meanwhile.
  virtual void ShowMessage(HWND owner, std::u32string_view text, std::u32string_view title,
                           MessageStyle style) = 0;
};

// MessageBoxW with the style's icon: the style numbers are the system's MB_ICONHAND (16),
// MB_ICONEXCLAMATION (48) and MB_ICONASTERISK (64). Ctrl+C in such a box copies its title and
// text, as every Windows message box does.
class SystemMessageBoxes : public MessageBoxes {
 public:
  void ShowMessage(HWND owner, std::u32string_view text, std::u32string_view title,
                   MessageStyle style) override;
};

// The MessageBoxW type of a style: an OK button and the style's icon.
UINT MessageBoxType(MessageStyle style);

}  // namespace recipe::ui::win32
