#pragma once

// The progress of a long run: a small window over Form1 with the text "Converting recipes...", a
// progress bar and a Cancel button, laid out in dialog units in the message font at the owner's
// resolution. It stands in for a modal dialog without a loop of its own: while it is up its owner
// is disabled, so nothing of the window under it can start or close anything, and the program's
// message loop goes on as ever, handing it its keys. Cancel answers a click, Esc, Enter or Space
// on the button and the window's close box, until it is greyed out. It only shows what it is
// told. Destroying it enables the owner again and gives the focus back to the control that had it.

#include "ui/win32/dialog_window.hpp"
#include "ui/win32/win32_api.hpp"

#include <functional>

namespace recipe::ui::win32 {

class ProgressWindow : public DialogWindow {
 public:
  static constexpr wchar_t kClassName[] = L"RecipeConverterProgress";
  // Control IDs; Cancel is IDCANCEL, which the dialog manager sends for Esc.
  static constexpr int kTextId = 100;
  static constexpr int kBarId = 101;
  // The client area and the controls, in dialog units.
  static constexpr SIZE kClientSize{200, 57};
  static constexpr RECT kTextRect{7, 7, 193, 15};
  static constexpr RECT kBarRect{7, 19, 193, 29};
  static constexpr RECT kCancelRect{143, 36, 193, 50};

  // Shows the window centred over owner, laid out at the resolution dpi, its bar going from 0 to
  // steps, and disables owner. cancel is called each time the user cancels.
  ProgressWindow(HWND owner, int dpi, int steps, std::function<void()> cancel);
  ~ProgressWindow() override;

  // Moves the bar to step; Cancel and the close box are greyed out for good once cancellable is
  // false.
  void SetProgress(int step, bool cancellable);

 private:
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  void LayOut(int dpi) override;
  void Cancel();

  HWND owner_;
  // The owner's control that had the focus before the window showed, and whether the owner was
  // enabled then (an open-file dialog over it disables it too).
  HWND owner_focus_;
  bool owner_was_enabled_ = false;
  std::function<void()> cancel_requested_;
  HWND text_ = nullptr;
  HWND bar_ = nullptr;
  HWND cancel_ = nullptr;
  HFONT font_ = nullptr;
  int step_ = -1;
  bool cancellable_ = true;
};

}  // namespace recipe::ui::win32
