#pragma once

// The progress of a long run: a small modal window over Form1 with the text "Converting
// recipes...", a progress bar and a Cancel button, laid out in dialog units in the message font at
// the owner's resolution. While it is up the owner is disabled, so nothing of the window under it
// can start or close anything. The run moves the bar now and then and lets it handle the messages
// waiting, so that the windows paint and Cancel answers: a click, Esc, Enter or Space on the
// button, or the window's close box. Destroying it enables the owner again and gives the focus
// back to the control that had it.

#include "ui/win32/win32_api.hpp"

namespace recipe::ui::win32 {

class ProgressWindow {
 public:
  static constexpr wchar_t kClassName[] = L"RecipeConverterProgress";
  // The bar goes from 0 to kSteps.
  static constexpr int kSteps = 1000;
  // Control IDs; Cancel is IDCANCEL, which the dialog manager sends for Esc.
  static constexpr int kTextId = 100;
  static constexpr int kBarId = 101;
  // The client area and the controls, in dialog units.
  static constexpr SIZE kClientSize{200, 57};
  static constexpr RECT kTextRect{7, 7, 193, 15};
  static constexpr RECT kBarRect{7, 19, 193, 29};
  static constexpr RECT kCancelRect{143, 36, 193, 50};

  // Shows the window centred over owner, laid out at the resolution dpi, and disables owner.
  ProgressWindow(HWND owner, int dpi);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  HWND Handle() const { return window_; }
  // Moves the bar to step (0 to kSteps), then handles every message waiting.
  void Update(int step);
  // Cancel was pressed, or the window was closed.
  bool Cancelled() const { return cancelled_; }
  // The run can no longer stop (it is showing what it did): the bar is full, and Cancel and the
  // close box are greyed out and do nothing.
  void PastStopping();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void LayOut(int dpi);

  HWND owner_;
  // The owner's control that had the focus before the window showed.
  HWND owner_focus_;
  HWND window_ = nullptr;
  HWND text_ = nullptr;
  HWND bar_ = nullptr;
  HWND cancel_ = nullptr;
  HFONT font_ = nullptr;
  int step_ = -1;
  bool cancelled_ = false;
  bool past_stopping_ = false;
};

}  // namespace recipe::ui::win32
