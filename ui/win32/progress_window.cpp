#include "ui/win32/progress_window.hpp"

#include "engine/run_host.hpp"
#include "ui/form1_layout.hpp"
#include "ui/win32/dialog_units.hpp"
#include "ui/win32/message_loop.hpp"
#include "ui/win32/wide_text.hpp"

#include <string>

namespace recipe::ui::win32 {
namespace {

// A caption with a close box, a frame of fixed size, no icon.
constexpr DWORD kWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_DLGMODALFRAME;

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

void RegisterWindowClass(WNDPROC procedure) {
  static const bool registered = [procedure] {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.cbWndExtra = DLGWINDOWEXTRA;  // the dialog manager's own data
    window_class.hInstance = Instance();
    // The normal cursor: the window answers while the run goes on.
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = ProgressWindow::kClassName;
    return ::RegisterClassExW(&window_class) != 0;
  }();
  static_cast<void>(registered);
}

HWND CreateChild(HWND parent, const wchar_t* class_name, std::u32string_view text, DWORD style,
                 int id) {
  return ::CreateWindowExW(0, class_name, ToWide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0,
                           0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           Instance(), nullptr);
}

}  // namespace

ProgressWindow::ProgressWindow(HWND owner, int dpi) : owner_(owner), owner_focus_(::GetFocus()) {
  RegisterWindowClass(&ProgressWindow::WindowProc);
  ::CreateWindowExW(kWindowExStyle, kClassName, ToWide(kProductTitle).c_str(), kWindowStyle, 0, 0,
                    0, 0, owner, nullptr, Instance(), this);
  if (window_ == nullptr) return;
  // Creation order is the order a screen reader takes the bar's name from the text before it.
  text_ = CreateChild(window_, L"STATIC", kProgressText, SS_LEFT | SS_NOPREFIX, kTextId);
  bar_ = CreateChild(window_, PROGRESS_CLASSW, U"", 0, kBarId);
  ::SendMessageW(bar_, PBM_SETRANGE32, 0, kSteps);
  // The default button, so that Enter presses it as well as Space.
  cancel_ = CreateChild(window_, L"BUTTON", kCancelText, WS_TABSTOP | BS_DEFPUSHBUTTON, IDCANCEL);
  LayOut(dpi);

  RECT owner_frame{};
  RECT frame{};
  ::GetWindowRect(owner, &owner_frame);
  ::GetWindowRect(window_, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  ::SetWindowPos(window_, nullptr, (owner_frame.left + owner_frame.right - width) / 2,
                 (owner_frame.top + owner_frame.bottom - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // As a modal dialog box does: the owner is disabled before the box shows.
  ::EnableWindow(owner_, FALSE);
  ::ShowWindow(window_, SW_SHOW);
  ::SetFocus(cancel_);
  ::UpdateWindow(window_);
}

ProgressWindow::~ProgressWindow() {
  // The owner is enabled first, so that the system activates it when the window goes.
  ::EnableWindow(owner_, TRUE);
  if (window_ != nullptr) ::DestroyWindow(window_);
  if (font_ != nullptr) ::DeleteObject(font_);
  if (owner_focus_ != nullptr && ::IsChild(owner_, owner_focus_)) ::SetFocus(owner_focus_);
}

void ProgressWindow::Update(int step) {
  if (window_ == nullptr) return;
  if (step != step_) {
    ::SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(step), 0);
    step_ = step;
  }
  HandleWaitingMessages(window_);
}

void ProgressWindow::PastStopping() {
  if (window_ == nullptr || past_stopping_) return;
  past_stopping_ = true;
  ::SendMessageW(bar_, PBM_SETPOS, kSteps, 0);
  step_ = kSteps;
  ::EnableWindow(cancel_, FALSE);
  ::EnableMenuItem(::GetSystemMenu(window_, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
}

LRESULT CALLBACK ProgressWindow::WindowProc(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* const progress = static_cast<ProgressWindow*>(
        reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(progress));
    progress->window_ = window;
  }
  auto* const progress =
      reinterpret_cast<ProgressWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (progress == nullptr) return ::DefDlgProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    const LRESULT result = ::DefDlgProcW(window, message, wparam, lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    progress->window_ = nullptr;
    return result;
  }
  return progress->HandleMessage(message, wparam, lparam);
}

LRESULT ProgressWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      // The button clicked, or Esc or Enter through the dialog manager.
      if (LOWORD(wparam) == IDCANCEL && !past_stopping_) cancelled_ = true;
      return 0;
    case WM_CLOSE:
      // The close box cancels; the window stays until the run has stopped.
      if (!past_stopping_) cancelled_ = true;
      return 0;
    case WM_DPICHANGED: {
      const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
      LayOut(HIWORD(wparam));
      ::SetWindowPos(window_, nullptr, suggested.left, suggested.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    default:
      break;
  }
  return ::DefDlgProcW(window_, message, wparam, lparam);
}

void ProgressWindow::LayOut(int dpi) {
  HFONT const font = CreateMessageFont(dpi);
  const SIZE base_units = DialogBaseUnits(window_, font);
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
  ::SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace recipe::ui::win32
