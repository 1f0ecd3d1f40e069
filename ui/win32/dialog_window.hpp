#pragma once

// The one kind of top-level window the program makes, for the form and the progress window
// alike: a window of a class of its own that the dialog manager runs (DefDlgProcW, with
// DLGWINDOWEXTRA for its data), so that Tab moves the focus, an access key presses its button and
// Esc and Enter send IDCANCEL and the default button's command. The class is registered when its
// first window is made, the common controls every window builds on loaded before. Each window
// belongs to one object, whose HandleMessage gets every message from WM_NCCREATE on; Handle() is
// null once the window is gone.

#include "ui/win32/win32_api.hpp"

#include <string_view>

namespace recipe::ui::win32 {

struct DialogClass {
  const wchar_t* name;
  // The name of an icon resource of the program, or none.
  const wchar_t* icon = nullptr;
};

class DialogWindow {
 public:
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  // The window; null before it is made, when it could not be made, and once it is destroyed.
  HWND Handle() const { return window_; }

 protected:
  DialogWindow() = default;
  // The derived class destroys its window itself, while its own HandleMessage still answers.
  virtual ~DialogWindow() = default;

  // Makes the window, of no size yet, at x and y (or CW_USEDEFAULT); false when it could not be
  // made.
  bool Create(const DialogClass& window_class, DWORD ex_style, DWORD style,
              std::wstring_view caption, int x, int y, HWND owner);
  // What the window does with a message; by default what the dialog manager does, except that a
  // window moved to a monitor of another resolution is laid out again at that one and placed
  // where the system suggests.
  virtual LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  // Places and sizes the window's controls (and the window) for a resolution, in the system's
  // message font at that resolution.
  virtual void LayOut(int dpi) = 0;

 private:
  static void Register(const DialogClass& window_class);
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
};

inline HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

}  // namespace recipe::ui::win32
