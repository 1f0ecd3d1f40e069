/*
 * Ties a window to the C++ object that answers for it. Create() registers the class if needed and
 * passes the object along as the creation parameter. Procedure() stores that pointer in the window
 * at WM_NCCREATE, routes messages to the object's HandleMessage() from then on, and cuts the link
 * in both directions at WM_NCDESTROY.
 */
#include "ui/win32/dialog_window.hpp"

#include <string>

namespace recipe::ui::win32 {

void DialogWindow::Register(const DialogClass& window_class) {
  WNDCLASSEXW description{};
  description.cbSize = sizeof description;
  if (::GetClassInfoExW(Instance(), window_class.name, &description)) return;
  // Every control class the windows use: the list view, tooltips, the progress bar.
  static const bool controls_loaded = [] {
    // As the initialiser of a static, this runs once, however many classes are registered.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES |
                                                       ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    return ::InitCommonControlsEx(&controls) != FALSE;
  }();
  static_cast<void>(controls_loaded);
  description = {};
  description.cbSize = sizeof description;
  description.lpfnWndProc = &DialogWindow::Procedure;
  description.cbWndExtra = DLGWINDOWEXTRA;  // the dialog manager's own data
  description.hInstance = Instance();
  if (window_class.icon != nullptr) description.hIcon = ::LoadIconW(Instance(), window_class.icon);
  description.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  description.lpszClassName = window_class.name;
  ::RegisterClassExW(&description);
}

bool DialogWindow::Create(const DialogClass& window_class, DWORD ex_style, DWORD style,
                          std::wstring_view caption, int x, int y, HWND owner) {
  Register(window_class);
  // A string_view need not end with a NUL, which CreateWindowExW relies on, hence the copy.
  const std::wstring text(caption);
  ::CreateWindowExW(ex_style, window_class.name, text.c_str(), style, x, y, 0, 0, owner, nullptr,
                    Instance(), this);
  // Procedure() sets window_ while CreateWindowExW is still running and clears it again if the
  // half-made window is destroyed, so it tells whether creation succeeded.
  return window_ != nullptr;
}

LRESULT DialogWindow::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DPICHANGED) {
    const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
    // LayOut() sizes the window for the new resolution itself, so only the position is taken from
    // the suggested rectangle.
    LayOut(HIWORD(wparam));
    ::SetWindowPos(window_, nullptr, suggested.left, suggested.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
  }
  return ::DefDlgProcW(window_, message, wparam, lparam);
}

LRESULT CALLBACK DialogWindow::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* const owner =
        static_cast<DialogWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    // Set before WM_NCCREATE is handed on below, so that HandleMessage() can already use the
    // handle.
    owner->window_ = window;
  }
  auto* const owner = reinterpret_cast<DialogWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages before WM_NCCREATE (WM_GETMINMAXINFO) have no object yet.
  if (owner == nullptr) return ::DefDlgProcW(window, message, wparam, lparam);
  const LRESULT result = owner->HandleMessage(message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    // The object is still used here after its HandleMessage() has returned, so it must not be
    // deleted while handling WM_NCDESTROY.
    owner->window_ = nullptr;
  }
  return result;
}

}  // namespace recipe::ui::win32
