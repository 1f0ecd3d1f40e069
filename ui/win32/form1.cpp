#include "ui/win32/form1.hpp"

#include "engine/code_page.hpp"
#include "engine/conversion_run.hpp"
#include "engine/file_system.hpp"
#include "ui/win32/dialog_units.hpp"
#include "ui/win32/wide_text.hpp"

#include <algorithm>
#include <utility>

namespace recipe::ui::win32 {
namespace {

constexpr wchar_t kClassName[] = L"RecipeConverterForm1";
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

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

void RegisterWindowClass(WNDPROC procedure) {
  static const bool registered = [procedure] {
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.cbWndExtra = DLGWINDOWEXTRA;  // the dialog manager's own data
    window_class.hInstance = Instance();
    window_class.hIcon = ::LoadIconW(Instance(), kIconName);
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = kClassName;
    return ::RegisterClassExW(&window_class) != 0;
  }();
  static_cast<void>(registered);
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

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

// Shows the window under the mouse pointer with its own cursor again, after the busy one.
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

Form1::Form1(ItemTable& table)
    : Form1(table, std::make_unique<CDialog1>(), std::make_unique<SystemMessageBoxes>()) {}

Form1::Form1(ItemTable& table, std::unique_ptr<FileDialog> dialog,
             std::unique_ptr<MessageBoxes> boxes)
    : table_(table), dialog_(std::move(dialog)), boxes_(std::move(boxes)) {
  RegisterWindowClass(&Form1::WindowProc);
  const std::wstring caption = ToWide(kForm1Caption);
  // Created at its place on a monitor first: the layout takes that monitor's resolution.
  ::CreateWindowExW(kWindowExStyle, kClassName, caption.c_str(), kWindowStyle, CW_USEDEFAULT,
                    CW_USEDEFAULT, 0, 0, nullptr, nullptr, Instance(), this);
  if (window_ == nullptr) return;
  CreateControls();
  LayOut(static_cast<int>(::GetDpiForWindow(window_)));
  FormLoad();
}

Form1::~Form1() {
  if (window_ != nullptr) {
    quit_on_destroy_ = false;
    ::DestroyWindow(window_);
  }
  if (font_ != nullptr) ::DeleteObject(font_);
  if (big_icon_ != nullptr) ::DestroyIcon(big_icon_);
  if (small_icon_ != nullptr) ::DestroyIcon(small_icon_);
}

void Form1::Show(int show_command) {
  if (window_ == nullptr) return;
  ::ShowWindow(window_, show_command);
  ::UpdateWindow(window_);
}

HWND Form1::Control(std::string_view name) const {
  for (std::size_t i = 0; i < kControls; ++i) {
    if (kForm1Controls[i].name == name) return controls_[i];
  }
  return nullptr;
}

LRESULT CALLBACK Form1::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* const form =
        static_cast<Form1*>(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    form->window_ = window;
  }
  auto* const form = reinterpret_cast<Form1*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return ::DefDlgProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    const LRESULT result = ::DefDlgProcW(window, message, wparam, lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    form->window_ = nullptr;
    form->controls_.fill(nullptr);
    return result;
  }
  return form->HandleMessage(message, wparam, lparam);
}

LRESULT Form1::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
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
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_DPICHANGED: {
      // Moved to a monitor of another resolution: the layout in twips at the new one, where the
      // system suggests.
      const RECT& suggested = *reinterpret_cast<const RECT*>(lparam);
      LayOut(HIWORD(wparam));
      ::SetWindowPos(window_, nullptr, suggested.left, suggested.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (wparam == SPI_SETNONCLIENTMETRICS) LayOut(dpi_);  // the message font changed
      break;
    case WM_CLOSE:
      // A run in progress ends first, stopped where it can be (it holds the window's controls);
      // one that is past stopping, showing its closing box, finishes.
      if (running_) {
        close_after_run_ = true;
      } else {
        ::DestroyWindow(window_);
      }
      return 0;
    case WM_DESTROY:
      if (quit_on_destroy_) ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefDlgProcW(window_, message, wparam, lparam);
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
        window_,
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

  // The plain edit control holds 30 000 characters unless told otherwise; 0 is as many as memory
  // allows, for the logs of long runs.
  ::SendMessageW(Text1, EM_SETLIMITTEXT, 0, 0);
  for (HWND box : {TXTDataFile, TXTSource, TXTDest}) {
    ::SendMessageW(box, EM_SETLIMITTEXT, kPathUnits, 0);
  }
  recipes_.Attach(LSTRecipes);

  // Tooltips: each path box shows its whole path, each browse button what it browses for.
  tooltips_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_,
                                nullptr, Instance(), nullptr);
  for (std::size_t i = 0; i < kControls; ++i) {
    const ControlLayout& layout = kForm1Controls[i];
    std::wstring text;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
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
  HDC const dc = ::GetDC(window_);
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
  ::ReleaseDC(window_, dc);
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
  ::SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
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
  ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  if (big_icon_ != nullptr) ::DestroyIcon(big_icon_);
  if (small_icon_ != nullptr) ::DestroyIcon(small_icon_);
  big_icon_ = big;
  small_icon_ = small;
}

void Form1::OnCommand(int id) {
  const int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(kControls)) return;
  HWND const control = controls_[static_cast<std::size_t>(index)];
  // A click that arrives while a box of a run is open waits for no one: it is dropped.
  if (running_) return;
  if (control == CMDLoadRecipes) {
    CMDLoadRecipesClick();
  } else if (control == CMDQuit) {
    CMDQuitClick();
  } else if (control == CMDBrowseData) {
    Browse(TXTDataFile);
  } else if (control == CMDBrowseC2) {
    Browse(TXTSource);
  } else if (control == CMDBrowseC1) {
    Browse(TXTDest);
  }
}

void Form1::FormLoad() { ::SetWindowTextW(Text1, L""); }

void Form1::CMDLoadRecipesClick() {
  running_ = true;
  log_taken_ = false;
  log_changed_ = false;
  SetBusy(true);
  run_start_ = std::chrono::steady_clock::now();
  ConversionRun(*this, table_, FileSystem::Real(), CodePage::System());
  ShowLog();
  CloseProgress();
  std::wstring().swap(log_);
  SetBusy(false);
  running_ = false;
  if (close_after_run_) ::DestroyWindow(window_);
}

void Form1::CMDQuitClick() { ::DestroyWindow(window_); }

void Form1::Browse(HWND target) {
  dialog_->ShowOpen(window_);
  const std::wstring chosen = dialog_->FileName();
  if (!chosen.empty()) ::SetWindowTextW(target, chosen.c_str());
}

std::u32string Form1::DataFilePath() const { return FromWide(WindowText(TXTDataFile)); }
std::u32string Form1::SourcePath() const { return FromWide(WindowText(TXTSource)); }
std::u32string Form1::DestPath() const { return FromWide(WindowText(TXTDest)); }

void Form1::ReplaceLog(std::u32string_view text) {
  log_.clear();
  AppendWide(text, log_);
  log_taken_ = true;
  log_changed_ = true;
}

void Form1::AppendLog(std::u32string_view text) {
  if (!log_taken_) {
    log_ = WindowText(Text1);
    log_taken_ = true;
  }
  AppendWide(text, log_);
  log_changed_ = true;
}

void Form1::AppendRecipes(NameList&& names) { recipes_.Append(std::move(names)); }

std::int64_t Form1::RecipeCount() const { return recipes_.Count(); }

void Form1::ShowMessage(std::u32string_view text, std::u32string_view title, MessageStyle style) {
  ShowLog();
  CloseProgress();
  // The box takes the normal cursor, the window the busy one again once it is closed.
  const bool busy = busy_cursor_;
  if (busy) SetBusy(false);
  boxes_->ShowMessage(window_, text, title, style);
  if (busy) SetBusy(true);
}

void Form1::ReportProgress(const RunProgress& progress) {
  if (progress_ == nullptr) {
    // Short runs show nothing: no window flashes up and goes.
    if (std::chrono::steady_clock::now() - run_start_ < progress_delay_) return;
    progress_ = std::make_unique<ProgressWindow>(window_, dpi_);
    // The progress window answers: it takes the normal cursor, as a message box does.
    SetBusy(false);
  }
  const std::int64_t step =
      progress.bytes_total > 0 ? progress.bytes_read * ProgressWindow::kSteps / progress.bytes_total
                               : ProgressWindow::kSteps;
  progress_->Update(static_cast<int>(step));
}

bool Form1::CancelRequested() {
  return close_after_run_ || (progress_ != nullptr && progress_->Cancelled());
}

void Form1::CloseProgress() {
  if (progress_ == nullptr) return;
  progress_.reset();
  SetBusy(true);
}

void Form1::ShowLog() {
  if (!log_changed_) return;
  log_changed_ = false;
  // The lines end in CR LF, as the edit control shows them. Each piece ends just after a line end
  // (or where the log ends), so no line and no surrogate pair is split between two pieces. A piece
  // that went in quickly doubles the next one: where the control is fast the log takes few pieces,
  // and each piece costs the control a pass over what it holds already.
  constexpr auto kAnswerEvery = std::chrono::milliseconds(250);
  const std::wstring_view log = log_;
  std::size_t piece_length = std::max<std::size_t>(log_piece_, 1);
  std::size_t done = 0;
  for (;;) {
    std::size_t end = log.size();
    if (log.size() - done > piece_length) {
      const std::size_t line_end = log.find(L'\n', done + piece_length - 1);
      if (line_end != std::wstring_view::npos) end = line_end + 1;
    }
    const std::wstring piece(log.substr(done, end - done));
    const auto start = std::chrono::steady_clock::now();
    if (done == 0) {
      ::SetWindowTextW(Text1, piece.c_str());
    } else {
      ::SendMessageW(Text1, EM_SETSEL, done, static_cast<LPARAM>(done));
      ::SendMessageW(Text1, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(piece.c_str()));
    }
    if (std::chrono::steady_clock::now() - start < kAnswerEvery / 2) piece_length *= 2;
    done = end;
    if (done == log.size()) break;
    AnswerWhileShowingLog();
    // A window that is to close once the run has ended needs no more of its log.
    if (close_after_run_) return;
  }
  ::SendMessageW(Text1, EM_SETSEL, done, static_cast<LPARAM>(done));
  ::SendMessageW(Text1, EM_SCROLLCARET, 0, 0);
}

void Form1::AnswerWhileShowingLog() {
  if (progress_ == nullptr) {
    if (std::chrono::steady_clock::now() - run_start_ < progress_delay_) return;
    progress_ = std::make_unique<ProgressWindow>(window_, dpi_);
    SetBusy(false);
  }
  progress_->PastStopping();
  progress_->Update(ProgressWindow::kSteps);
}

void Form1::SetBusy(bool busy) {
  busy_cursor_ = busy;
  if (busy) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  } else {
    RefreshCursor();
  }
}

}  // namespace recipe::ui::win32
