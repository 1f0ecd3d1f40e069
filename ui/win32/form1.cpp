#include "ui/win32/form1.hpp"

#include "ui/win32/dialog_units.hpp"
#include "ui/win32/wide_text.hpp"
#include "ui/win32/window_text.hpp"

#include <utility>

namespace recipe::ui::win32 {
namespace {

constexpr wchar_t kIconName[] = L"IDI_ICON1";
// A caption, a system menu, minimise and close; no maximise, and a fixed size.
constexpr DWORD kWindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = 0;
// Control IDs: the position in the layout table from here on. IDOK and IDCANCEL, which the dialog
// manager sends for Enter and Escape, name no control.
constexpr int kFirstControlId = 1000;
// The longest path the system takes.
constexpr WPARAM kPathUnits = 32767;

// The window class, styles and extended styles of a control of the layout.
struct ControlClass {
  const wchar_t* name;
  DWORD style;
  DWORD ex_style;
};

ControlClass ClassOf(ControlKind kind) {
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  switch (kind) {
    case ControlKind::kLabel:
      return {L"STATIC", kChild | SS_LEFT | SS_NOPREFIX, 0};
    case ControlKind::kPathBox:
      return {L"EDIT", kChild | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::kButton:
      // Never BS_DEFPUSHBUTTON: Enter presses no button.
      return {L"BUTTON", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0};
    case ControlKind::kLog:
      // Without a horizontal scroll bar or ES_AUTOHSCROLL the text wraps at the box's width;
      // Enter starts a new line instead of going to the dialog manager.
      return {L"EDIT",
              kChild | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
              WS_EX_CLIENTEDGE};
    case ControlKind::kList:
      return {WC_LISTVIEWW, kChild | WS_TABSTOP | RecipeList::kStyle, WS_EX_CLIENTEDGE};
  }
  return {L"STATIC", kChild, 0};
}

// Text1 as the dialog manager's multi-line edit control is, but for Esc: such a control asks for
// every key, and takes Esc as a request to close its dialog, which this window is. The window has
// no cancel button, so Esc in the log does nothing, as in every other control.
LRESULT CALLBACK LogWithoutEscape(HWND edit, UINT message, WPARAM wparam, LPARAM lparam,
                                  UINT_PTR id, DWORD_PTR /*data*/) {
  if ((message == WM_KEYDOWN || message == WM_CHAR) && wparam == VK_ESCAPE) return 0;
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(edit, &LogWithoutEscape, id);
  return ::DefSubclassProc(edit, message, wparam, lparam);
}

// Shows the window under the mouse pointer with the cursor it asks for now.
void RefreshCursor() {
  POINT point{};
  if (!::GetCursorPos(&point)) return;
  HWND const under = ::WindowFromPoint(point);
  if (under == nullptr || ::GetWindowThreadProcessId(under, nullptr) != ::GetCurrentThreadId()) {
    return;
  }
  const LRESULT hit = ::SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
  ::SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                 MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
}

}  // namespace

Form1::Form1() : Form1(std::make_unique<CDialog1>(), std::make_unique<SystemMessageBoxes>()) {}

Form1::Form1(std::unique_ptr<FileDialog> dialog, std::unique_ptr<MessageBoxes> boxes,
             ConversionSession::Settings settings)
    : dialog_(std::move(dialog)),
      boxes_(std::move(boxes)),
      session_(
          std::in_place, static_cast<SessionView&>(*this),
          [this](std::function<void()> task) { Post(std::move(task)); }, std::move(settings)) {
  // Created at its place on a monitor first: the layout takes that monitor's resolution.
  if (!Create({kClassName, kIconName}, kWindowExStyle, kWindowStyle, ToWide(kForm1Caption),
              CW_USEDEFAULT, CW_USEDEFAULT, nullptr)) {
    return;
  }
  {
    const std::lock_guard lock(post_lock_);
    post_target_ = Handle();
  }
  CreateControls();
  LayOut(static_cast<int>(::GetDpiForWindow(Handle())));
  FormLoad();
}

Form1::~Form1() {
  // The last events of a run under way are dropped, then the run is stopped and waited for.
  {
    const std::lock_guard lock(post_lock_);
    post_target_ = nullptr;
  }
  session_.reset();
  if (Handle() != nullptr) {
    recipes_.Show(nullptr);  // the session's list is gone
    ::DestroyWindow(Handle());
  }
  if (font_ != nullptr) ::DeleteObject(font_);
  if (big_icon_ != nullptr) ::DestroyIcon(big_icon_);
  if (small_icon_ != nullptr) ::DestroyIcon(small_icon_);
}

void Form1::Show(int show_command) {
  if (Handle() == nullptr) return;
  ::ShowWindow(Handle(), show_command);
  ::UpdateWindow(Handle());
}

HWND Form1::Control(std::string_view name) const {
  for (std::size_t i = 0; i < kControls; ++i) {
    if (kForm1Controls[i].name == name) return controls_[i];
  }
  return nullptr;
}

void Form1::Post(std::function<void()> task) {
  auto posted = std::make_unique<std::function<void()>>(std::move(task));
  for (;;) {
    {
      const std::lock_guard lock(post_lock_);
      if (post_target_ == nullptr) return;
      if (::PostMessageW(post_target_, kRunTask, 0, reinterpret_cast<LPARAM>(posted.get()))) {
        posted.release();
        return;
      }
      // The queue is full (the system allows some ten thousand messages): a run's thread waits
      // until the window's thread has taken some, which it cannot do while it is the one posting.
      if (::GetWindowThreadProcessId(post_target_, nullptr) == ::GetCurrentThreadId()) return;
    }
    ::Sleep(1);
  }
}

void Form1::DropWaitingTasks() {
  {
    const std::lock_guard lock(post_lock_);
    post_target_ = nullptr;
  }
  MSG message;
  while (::PeekMessageW(&message, Handle(), kRunTask, kRunTask, PM_REMOVE)) {
    delete reinterpret_cast<std::function<void()>*>(message.lParam);
  }
}

LRESULT Form1::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kRunTask: {
      const std::unique_ptr<std::function<void()>> task(
          reinterpret_cast<std::function<void()>*>(lparam));
      (*task)();
      return 0;
    }
    case WM_TIMER:
      if (wparam == kLogPieceTimer) {
        if (!log_.PutNextPiece()) {
          ::KillTimer(Handle(), kLogPieceTimer);
          UpdateLogReadOnly();
        }
        return 0;
      }
      break;
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED) OnCommand(LOWORD(wparam));
      return 0;
    case WM_NOTIFY: {
      const auto& header = *reinterpret_cast<const NMHDR*>(lparam);
      if (header.hwndFrom == LSTRecipes && header.code == LVN_GETDISPINFOW) {
        recipes_.GetDispInfo(*reinterpret_cast<NMLVDISPINFOW*>(lparam));
        return 0;
      }
      if (header.hwndFrom == tooltips_ && header.code == TTN_GETDISPINFOW) {
        // A path longer than its box shows whole in the tooltip.
        auto& info = *reinterpret_cast<NMTTDISPINFOW*>(lparam);
        tip_text_ = WindowText(reinterpret_cast<HWND>(header.idFrom));
        info.lpszText = tip_text_.data();
        return 0;
      }
      break;
    }
    case WM_SETCURSOR:
      if (busy_cursor_) {
        // The window answers during a run: the arrow with the hourglass, not the hourglass.
        ::SetCursor(::LoadCursorW(nullptr, IDC_APPSTARTING));
        return TRUE;
      }
      break;
    case WM_SETTINGCHANGE:
      if (wparam == SPI_SETNONCLIENTMETRICS) LayOut(dpi_);  // the message font changed
      break;
    case WM_CLOSE:
      // During a run the session stops it where it can and has the window closed once it has
      // ended; a run past stopping, or showing its closing box, finishes first.
      if (session_->RequestClose()) ::DestroyWindow(Handle());
      return 0;
    case WM_DESTROY:
      ::KillTimer(Handle(), kLogPieceTimer);
      progress_.reset();
      DropWaitingTasks();
      break;
    case WM_NCDESTROY:
      controls_.fill(nullptr);
      break;
    default:
      break;
  }
  return DialogWindow::HandleMessage(message, wparam, lparam);
}

void Form1::CreateControls() {
  // Creation order is the z-order, which is the order the dialog manager moves the focus in and
  // the order screen readers take a control's name from the label before it: so the controls come
  // in the table's tab order, each label just before the control it names.
  std::array<bool, kControls> created{};
  const auto create = [&](std::size_t i) {
    const ControlLayout& layout = kForm1Controls[i];
    const ControlClass control_class = ClassOf(layout.kind);
    const std::wstring text = ToWide(layout.text);
    controls_[i] = ::CreateWindowExW(
        control_class.ex_style, control_class.name, text.c_str(), control_class.style, 0, 0, 0, 0,
        Handle(),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + static_cast<int>(i))),
        Instance(), nullptr);
    created[i] = true;
  };
  for (std::size_t i = 0; i < kControls; ++i) {
    if (created[i] || !kForm1Controls[i].label_for.empty()) continue;
    for (std::size_t label = 0; label < kControls; ++label) {
      if (kForm1Controls[label].label_for == kForm1Controls[i].name) create(label);
    }
    create(i);
  }
  for (std::size_t i = 0; i < kControls; ++i) {
    if (!created[i]) create(i);
  }

  Text1 = Control("Text1");
  Label1 = Control("Label1");
  TXTDataFile = Control("TXTDataFile");
  CMDBrowseData = Control("CMDBrowseData");
  Label2 = Control("Label2");
  Label3 = Control("Label3");
  TXTSource = Control("TXTSource");
  CMDBrowseC2 = Control("CMDBrowseC2");
  TXTDest = Control("TXTDest");
  CMDBrowseC1 = Control("CMDBrowseC1");
  Label4 = Control("Label4");
  LSTRecipes = Control("LSTRecipes");
  CMDLoadRecipes = Control("CMDLoadRecipes");
  Label5 = Control("Label5");
  CMDQuit = Control("CMDQuit");

  log_.Attach(Text1);
  ::SetWindowSubclass(Text1, &LogWithoutEscape, 0, 0);
  for (HWND box : {TXTDataFile, TXTSource, TXTDest}) {
    ::SendMessageW(box, EM_SETLIMITTEXT, kPathUnits, 0);
  }
  recipes_.Attach(LSTRecipes);

  // Tooltips: each path box shows its whole path, each browse button what it browses for.
  tooltips_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                Handle(), nullptr, Instance(), nullptr);
  for (std::size_t i = 0; i < kControls; ++i) {
    const ControlLayout& layout = kForm1Controls[i];
    std::wstring text;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(controls_[i]);
    if (layout.kind == ControlKind::kPathBox) {
      tool.lpszText = LPSTR_TEXTCALLBACKW;
    } else if (layout.kind == ControlKind::kButton && !layout.accessible_name.empty()) {
      text = ToWide(layout.accessible_name);
      tool.lpszText = text.data();
    } else {
      continue;
    }
    ::SendMessageW(tooltips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}
void Form1::LayOut(int dpi) {
  dpi_ = dpi;
  const auto pixels = [dpi](int twips) { return TwipsToPixels(twips, dpi); };

  HFONT const font = CreateMessageFont(dpi);
  HDC const dc = ::GetDC(Handle());
  HGDIOBJ const previous_font =
      ::SelectObject(dc, font != nullptr ? font : ::GetStockObject(DEFAULT_GUI_FONT));
  for (std::size_t i = 0; i < kControls; ++i) {
    const ControlLayout& layout = kForm1Controls[i];
    HWND const control = controls_[i];
    if (font != nullptr) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    int width = pixels(layout.width);
    int height = pixels(layout.height);
    if (layout.kind == ControlKind::kLabel) {
      // A label takes the size of its caption.
      const std::wstring caption = ToWide(layout.text);
      SIZE extent{};
      ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
      width = extent.cx;
      height = extent.cy;
    }
    ::SetWindowPos(control, nullptr, pixels(layout.left), pixels(layout.top), width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(control, nullptr, TRUE);
  }
  ::SelectObject(dc, previous_font);
  ::ReleaseDC(Handle(), dc);
  if (font != nullptr) {
    if (font_ != nullptr) ::DeleteObject(font_);
    font_ = font;
  }
  recipes_.FitColumn(dpi);
  // Wide enough for the longest path, in lines.
  ::SendMessageW(tooltips_, TTM_SETMAXTIPWIDTH, 0, pixels(kForm1Width));

  // The client area in twips; the frame around it as the system draws it at this resolution.
  RECT frame{0, 0, pixels(kForm1Width), pixels(kForm1Height)};
  ::AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, kWindowExStyle, static_cast<UINT>(dpi));
  ::SetWindowPos(Handle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  // The icon in the sizes of this resolution.
  const auto load_icon = [dpi](int width_metric, int height_metric) {
    return static_cast<HICON>(::LoadImageW(
        Instance(), kIconName, IMAGE_ICON,
        ::GetSystemMetricsForDpi(width_metric, static_cast<UINT>(dpi)),
        ::GetSystemMetricsForDpi(height_metric, static_cast<UINT>(dpi)), LR_DEFAULTCOLOR));
  };
  HICON const big = load_icon(SM_CXICON, SM_CYICON);
  HICON const small = load_icon(SM_CXSMICON, SM_CYSMICON);
  ::SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  ::SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  if (big_icon_ != nullptr) ::DestroyIcon(big_icon_);
  if (small_icon_ != nullptr) ::DestroyIcon(small_icon_);
  big_icon_ = big;
  small_icon_ = small;
}

void Form1::OnCommand(int id) {
  const int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(kControls)) return;
  HWND const control = controls_[static_cast<std::size_t>(index)];
  if (control == CMDLoadRecipes) {
    CMDLoadRecipesClick();
  } else if (control == CMDQuit) {
    CMDQuitClick();
  } else if (control == CMDBrowseData) {
    Browse(TXTDataFile, kBrowseItems);
  } else if (control == CMDBrowseC2) {
    Browse(TXTSource, kBrowseSource);
  } else if (control == CMDBrowseC1) {
    Browse(TXTDest, kBrowseDest);
  }
}

void Form1::FormLoad() { ::SetWindowTextW(Text1, L""); }

void Form1::CMDLoadRecipesClick() { session_->Go(); }

// During a run, as closing the window: the run stops, then the window closes.
void Form1::CMDQuitClick() { ::SendMessageW(Handle(), WM_CLOSE, 0, 0); }

void Form1::Browse(HWND box, const BrowseTarget& target) {
  dialog_->Show(Handle(), RequestFor(target));
  const std::wstring chosen = dialog_->FileName();
  if (!chosen.empty()) ::SetWindowTextW(box, chosen.c_str());
}

SessionView::Paths Form1::PathTexts() const {
  return {FromWide(WindowText(TXTDataFile)), FromWide(WindowText(TXTSource)),
          FromWide(WindowText(TXTDest))};
}

std::u32string Form1::LogText() const { return FromWide(log_.Text()); }

void Form1::SetLogText(std::u32string_view text) {
  log_.SetText(ToWide(text));
  // The rest of a long log goes in when nothing else waits: timer messages come last.
  if (log_.Filling()) {
    ::SetTimer(Handle(), kLogPieceTimer, USER_TIMER_MINIMUM, nullptr);
  } else {
    ::KillTimer(Handle(), kLogPieceTimer);
  }
  UpdateLogReadOnly();
}

void Form1::RecipesAdded(const NameList& list, std::size_t /*from*/) { recipes_.Show(&list); }

void Form1::SetRunning(bool running) {
  if (running) {
    HWND const focus = ::GetFocus();
    focus_before_run_ = focus != nullptr && ::IsChild(Handle(), focus) ? focus : nullptr;
  }
  ::EnableWindow(CMDLoadRecipes, running ? FALSE : TRUE);
  UpdateLogReadOnly();
  SetBusyCursor(running);
  if (!running) {
    if (focus_before_run_ != nullptr && ::IsWindowEnabled(focus_before_run_) &&
        ::GetActiveWindow() == Handle()) {
      ::SetFocus(focus_before_run_);
    }
    focus_before_run_ = nullptr;
  }
}

void Form1::ShowProgress() {
  progress_ = std::make_unique<ProgressWindow>(Handle(), dpi_, ConversionSession::kProgressSteps,
                                               [this] { session_->Cancel(); });
  // The progress window answers: it takes the normal cursor, as a dialog box does.
  SetBusyCursor(false);
}

void Form1::SetProgress(int step, bool cancellable) {
  if (progress_ != nullptr) progress_->SetProgress(step, cancellable);
}

void Form1::CloseProgress() {
  progress_.reset();
  SetBusyCursor(session_->Running());
}

void Form1::ShowMessage(const Message& message) {
  // The box takes the normal cursor, the window what it had again once it is closed.
  const bool busy = busy_cursor_;
  SetBusyCursor(false);
  boxes_->ShowMessage(Handle(), message);
  SetBusyCursor(busy);
}

void Form1::CloseWindow() {
  if (Handle() != nullptr) ::DestroyWindow(Handle());
}

void Form1::UpdateLogReadOnly() {
  const bool read_only = session_->Running() || log_.Filling();
  ::SendMessageW(Text1, EM_SETREADONLY, read_only ? TRUE : FALSE, 0);
}

void Form1::SetBusyCursor(bool busy) {
  busy_cursor_ = busy;
  RefreshCursor();
}

}  // namespace recipe::ui::win32
