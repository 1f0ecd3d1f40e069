#include "ui/win32/progress_window.hpp"

#include "session/messages.hpp"
#include "ui/form1_layout.hpp"
#include "ui/win32/dialog_units.hpp"
#include "ui/win32/wide_text.hpp"

#include <string>
#include <utility>

namespace recipe::ui::win32 {
namespace {

// A caption with a close box, a frame of fixed size, no icon.
constexpr DWORD kWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_DLGMODALFRAME;

HWND CreateChild(HWND parent, const wchar_t* class_name, std::u32string_view text, DWORD style,
                 int id) {
  return ::CreateWindowExW(0, class_name, ToWide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0,
                           0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           Instance(), nullptr);
}

}  // namespace

ProgressWindow::ProgressWindow(HWND owner, int dpi, int steps, std::function<void()> cancel)
    : owner_(owner), owner_focus_(::GetFocus()), cancel_requested_(std::move(cancel)) {
  if (!Create({kClassName}, kWindowExStyle, kWindowStyle, ToWide(kProductTitle), 0, 0, owner)) {
    return;
  }
  // Creation order is the order a screen reader takes the bar's name from the text before it.
  text_ = CreateChild(Handle(), L"STATIC", kProgressText, SS_LEFT | SS_NOPREFIX, kTextId);
  bar_ = CreateChild(Handle(), PROGRESS_CLASSW, U"", 0, kBarId);
  ::SendMessageW(bar_, PBM_SETRANGE32, 0, steps);
  // The default button, so that Enter presses it as well as Space.
  cancel_ = CreateChild(Handle(), L"BUTTON", kCancelText, WS_TABSTOP | BS_DEFPUSHBUTTON, IDCANCEL);
  LayOut(dpi);

  RECT owner_frame{};
  RECT frame{};
  ::GetWindowRect(owner, &owner_frame);
  ::GetWindowRect(Handle(), &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  ::SetWindowPos(Handle(), nullptr, (owner_frame.left + owner_frame.right - width) / 2,
                 (owner_frame.top + owner_frame.bottom - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // As a modal dialog box does: the owner is disabled before the window shows.
  owner_was_enabled_ = !::EnableWindow(owner_, FALSE);
  ::ShowWindow(Handle(), SW_SHOW);
  ::SetFocus(cancel_);
  ::UpdateWindow(Handle());
}

ProgressWindow::~ProgressWindow() {
  // The owner is enabled first, so that the system activates it when the window goes.
  if (owner_was_enabled_) ::EnableWindow(owner_, TRUE);
  if (Handle() != nullptr) ::DestroyWindow(Handle());
  if (font_ != nullptr) ::DeleteObject(font_);
  if (owner_focus_ != nullptr && ::IsChild(owner_, owner_focus_) &&
      ::IsWindowEnabled(owner_focus_)) {
    ::SetFocus(owner_focus_);
  }
}

void ProgressWindow::SetProgress(int step, bool cancellable) {
  if (Handle() == nullptr) return;
  if (step != step_) {
    ::SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(step), 0);
    step_ = step;
  }
  if (!cancellable && cancellable_) {
    cancellable_ = false;
    ::EnableWindow(cancel_, FALSE);
    ::EnableMenuItem(::GetSystemMenu(Handle(), FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  }
}

void ProgressWindow::Cancel() {
  if (cancellable_ && cancel_requested_) cancel_requested_();
}

LRESULT ProgressWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      // The button clicked, or Esc or Enter through the dialog manager.
      if (LOWORD(wparam) == IDCANCEL) Cancel();
      return 0;
    case WM_CLOSE:
      // The close box cancels; the window stays until the run has stopped.
      Cancel();
      return 0;
    default:
      break;
  }
  return DialogWindow::HandleMessage(message, wparam, lparam);
}

void ProgressWindow::LayOut(int dpi) {
  HFONT const font = CreateMessageFont(dpi);
  const SIZE base_units = DialogBaseUnits(Handle(), font);
  const struct {
    HWND control;
    RECT units;
  } controls[] = {{text_, kTextRect}, {bar_, kBarRect}, {cancel_, kCancelRect}};
  for (const auto& [control, units] : controls) {
    if (font != nullptr) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const RECT place = DialogUnitsToPixels(units, base_units);
    ::SetWindowPos(control, nullptr, place.left, place.top, place.right - place.left,
                   place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(control, nullptr, TRUE);
  }
  if (font != nullptr) {
    if (font_ != nullptr) ::DeleteObject(font_);
    font_ = font;
  }
  RECT frame = DialogUnitsToPixels({0, 0, kClientSize.cx, kClientSize.cy}, base_units);
  ::AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, kWindowExStyle, static_cast<UINT>(dpi));
  ::SetWindowPos(Handle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace recipe::ui::win32
