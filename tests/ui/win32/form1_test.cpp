// The native window in this process, on the display Wine runs on: driven with window messages
// (WM_SETTEXT into the boxes, BM_CLICK, keys through the program's own message handling, WM_CLOSE)
// and read as a user sees it (control texts, the list's rows, the log's lines). A run's progress
// window is driven from inside the run: a message posted before GO! is handled by the first
// message pump of the run, which comes once the window shows. RECIPE_EXPECTED_DPI names the
// resolution the monitor is meant to have (96 unless told), so that a run on a 144 DPI prefix
// cannot pass at 96.

#include "ui/win32/form1.hpp"

#include "engine/item_table.hpp"
#include "tests/support/test_support.hpp"
#include "ui/win32/message_loop.hpp"
#include "ui/win32/progress_window.hpp"
#include "ui/win32/wide_text.hpp"
#include "ui/win32/win32_api.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace recipe::ui::win32 {
namespace {

namespace fs = std::filesystem;

struct Box {
  std::u32string text;
  std::u32string title;
  MessageStyle style;
  HWND owner;
  std::wstring log;  // what Text1 showed while the box was open
};

std::wstring Text(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::string Narrow(std::wstring_view text) {
  std::string narrow;
  for (const wchar_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return narrow;
}

class RecordingBoxes : public MessageBoxes {
 public:
  RecordingBoxes(std::vector<Box>& boxes, std::function<void(HWND)>& while_open)
      : boxes_(boxes), while_open_(while_open) {}
  void ShowMessage(HWND owner, std::u32string_view text, std::u32string_view title,
                   MessageStyle style) override {
    // Text1 comes first in the form's tab order, so it is the first control the dialog manager
    // finds.
    HWND const log = ::GetNextDlgTabItem(owner, nullptr, FALSE);
    boxes_.push_back({std::u32string(text), std::u32string(title), style, owner, Text(log)});
    if (while_open_) while_open_(owner);
  }

 private:
  std::vector<Box>& boxes_;
  std::function<void(HWND)>& while_open_;
};

// Answers each ShowOpen with the next name of a list.
class ScriptedDialog : public FileDialog {
 public:
  ScriptedDialog(std::vector<std::wstring>& answers, std::vector<HWND>& owners)
      : answers_(answers), owners_(owners) {}
  void ShowOpen(HWND owner) override {
    owners_.push_back(owner);
    name_ = answers_.empty() ? std::wstring() : answers_.front();
    if (!answers_.empty()) answers_.erase(answers_.begin());
  }
  std::wstring FileName() const override { return name_; }

 private:
  std::vector<std::wstring>& answers_;
  std::vector<HWND>& owners_;
  std::wstring name_;
};

// A message-only window that runs an action when a message posted to it is handled: the test's
// hand inside whatever message pump comes next, the run's own included.
class PostedAction {
 public:
  PostedAction() {
    static const ATOM window_class = [] {
      WNDCLASSEXW description{};
      description.cbSize = sizeof description;
      description.lpfnWndProc = &PostedAction::WindowProc;
      description.hInstance = ::GetModuleHandleW(nullptr);
      description.lpszClassName = L"Form1TestPostedAction";
      return ::RegisterClassExW(&description);
    }();
    window_ = ::CreateWindowExW(0, MAKEINTATOM(window_class), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~PostedAction() { ::DestroyWindow(window_); }
  PostedAction(const PostedAction&) = delete;
  PostedAction& operator=(const PostedAction&) = delete;

  void Post(std::function<void()> action) {
    action_ = std::move(action);
    ::PostMessageW(window_, WM_APP, 0, 0);
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* const self = reinterpret_cast<PostedAction*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message != WM_APP || self == nullptr) {
      return ::DefWindowProcW(window, message, wparam, lparam);
    }
    if (const auto action = std::exchange(self->action_, nullptr)) action();
    return 0;
  }

  HWND window_ = nullptr;
  std::function<void()> action_;
};

std::wstring ClassName(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

// The progress window that owner shows, or null.
HWND ProgressWindowOf(HWND owner) {
  struct Search {
    HWND owner;
    HWND found;
  } search{owner, nullptr};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM lparam) {
        auto& state = *reinterpret_cast<Search*>(lparam);
        if (::GetWindow(window, GW_OWNER) != state.owner ||
            ClassName(window) != ProgressWindow::kClassName) {
          return TRUE;
        }
        state.found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Counts the progress windows this thread creates while it lives, however briefly they show.
class ProgressWindowsMade {
 public:
  ProgressWindowsMade() {
    count_ = 0;
    hook_ = ::SetWindowsHookExW(
        WH_CBT,
        [](int code, WPARAM wparam, LPARAM lparam) {
          if (code == HCBT_CREATEWND &&
              ClassName(reinterpret_cast<HWND>(wparam)) == ProgressWindow::kClassName) {
            ++count_;
          }
          return ::CallNextHookEx(nullptr, code, wparam, lparam);
        },
        nullptr, ::GetCurrentThreadId());
  }
  ~ProgressWindowsMade() { ::UnhookWindowsHookEx(hook_); }
  ProgressWindowsMade(const ProgressWindowsMade&) = delete;
  ProgressWindowsMade& operator=(const ProgressWindowsMade&) = delete;
  int Count() const { return count_; }

 private:
  static inline int count_ = 0;
  HHOOK hook_ = nullptr;
};

// Watches the pieces put into the log box with EM_REPLACESEL while it lives: what the box held just
// before each and whether a progress window showed then. The first piece runs at_first.
class LogPieces {
 public:
  struct Piece {
    std::wstring before;
    std::wstring added;
    bool progress_shown = false;
  };

  LogPieces(HWND log, std::function<void()> at_first) {
    log_ = log;
    at_first_ = std::move(at_first);
    pieces_.clear();
    hook_ = ::SetWindowsHookExW(
        WH_CALLWNDPROC,
        [](int code, WPARAM wparam, LPARAM lparam) {
          const auto& call = *reinterpret_cast<const CWPSTRUCT*>(lparam);
          if (code == HC_ACTION && call.hwnd == log_ && call.message == EM_REPLACESEL) {
            pieces_.push_back({Text(log_), reinterpret_cast<const wchar_t*>(call.lParam),
                               ProgressWindowOf(::GetAncestor(log_, GA_ROOT)) != nullptr});
            if (pieces_.size() == 1 && at_first_) at_first_();
          }
          return ::CallNextHookEx(nullptr, code, wparam, lparam);
        },
        nullptr, ::GetCurrentThreadId());
  }
  ~LogPieces() { ::UnhookWindowsHookEx(hook_); }
  LogPieces(const LogPieces&) = delete;
  LogPieces& operator=(const LogPieces&) = delete;
  const std::vector<Piece>& Pieces() const { return pieces_; }

 private:
  static inline HWND log_ = nullptr;
  static inline std::function<void()> at_first_;
  static inline std::vector<Piece> pieces_;
  HHOOK hook_ = nullptr;
};

// The last line of a log, without its line end.
std::wstring LastLine(std::wstring_view log) {
  if (log.ends_with(L"\r\n")) log.remove_suffix(2);
  const std::size_t end = log.rfind(L"\r\n");
  return std::wstring(end == std::wstring_view::npos ? log : log.substr(end + 2));
}

int ExpectedDpi() {
  const char* dpi = std::getenv("RECIPE_EXPECTED_DPI");
  return dpi != nullptr && *dpi != '\0' ? std::atoi(dpi) : USER_DEFAULT_SCREEN_DPI;
}

class Form1Test : public testing::Test {
 protected:
  Form1Test()
      : in_folder_(folder_.path()),
        form_(*table_, std::make_unique<ScriptedDialog>(answers_, dialog_owners_),
              std::make_unique<RecordingBoxes>(boxes_, while_box_open_)) {}

  void SetUp() override {
    ASSERT_NE(form_.Handle(), nullptr) << "no window: Wine needs an X display, and its server "
                                          "started on it (scripts/with-display)";
    form_.Show(SW_SHOWNORMAL);
    Pump();
  }

  // Handles every message waiting, as the program's loop does.
  void Pump() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit_posted_ = true;
        continue;
      }
      HandleMessage(form_.Handle(), message);
    }
  }

  HWND Control(const char* name) {
    HWND const control = form_.Control(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  std::wstring Text(const char* name) { return win32::Text(Control(name)); }
  void SetText(const char* name, const std::wstring& text) {
    ::SendMessageW(Control(name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  void Click(const char* name) {
    ::SendMessageW(Control(name), BM_CLICK, 0, 0);
    Pump();
  }
  // A key pressed and released on a window, Alt held or not, as the keyboard would queue it; Key
  // handles it at once.
  static void PostKey(HWND target, WORD key, bool alt = false) {
    const auto scan = static_cast<LPARAM>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    const LPARAM context = alt ? LPARAM{1} << 29 : 0;
    ::PostMessageW(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1 | scan | context);
    ::PostMessageW(target, alt ? WM_SYSKEYUP : WM_KEYUP, key,
                   1 | scan | context | (LPARAM{3} << 30));
  }
  void Key(HWND target, WORD key, bool alt = false) {
    PostKey(target, key, alt);
    Pump();
  }
  // Characters typed into a window.
  void Type(HWND target, std::wstring_view text) {
    for (const wchar_t c : text) ::PostMessageW(target, WM_CHAR, c, 1);
    Pump();
  }

  std::wstring Log() { return Text("Text1"); }
  int RecipeCount() { return ListView_GetItemCount(Control("LSTRecipes")); }
  std::wstring Recipe(int row) {
    wchar_t text[512] = {};
    ListView_GetItemText(Control("LSTRecipes"), row, 0, text, 512);
    return text;
  }

  // Copies a golden case's input files into the working folder.
  static void UseCase(const char* name) {
    for (const char* file : {"item_pch.txt", "recipe_client.txt"}) {
      fs::copy_file(fs::path(RECIPE_CASES_DIR) / name / file, file,
                    fs::copy_options::overwrite_existing);
    }
  }
  // The worked example with its one recipe 20 000 times: a run that reports its progress several
  // times before it ends.
  static void UseLongCase() {
    UseCase("worked_example");
    const std::string line = test::ReadBytes("recipe_client.txt").value();
    std::string source;
    for (int i = 0; i < 20'000; ++i) source += line;
    test::WriteBytes("recipe_client.txt", source);
  }

  // Runs act on the progress window of the next run once it shows, or on null after a run that
  // showed none.
  void WhenProgressShows(std::function<void(HWND)> act) {
    posted_.Post([this, act = std::move(act)] { act(ProgressWindowOf(form_.Handle())); });
  }

  // The controls against the table at a resolution: every control at its twips rectangle, each
  // label at its place and the size of its caption, all in the system's message font there; and
  // the client area, unless the resolution is only pretended (the frame stays at the monitor's).
  void ExpectLayoutAt(int dpi, bool monitors = true) {
    const auto pixels = [dpi](int twips) { return TwipsToPixels(twips, dpi); };
    EXPECT_EQ(form_.Dpi(), dpi);
    if (monitors) {
      RECT client{};
      ::GetClientRect(form_.Handle(), &client);
      EXPECT_EQ(client.right, pixels(kForm1Width));
      EXPECT_EQ(client.bottom, pixels(kForm1Height));
    }

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                             static_cast<UINT>(dpi)));
    for (const ControlLayout& layout : kForm1Controls) {
      SCOPED_TRACE(std::string(layout.name));
      HWND const control = form_.Control(layout.name);
      ASSERT_NE(control, nullptr);
      RECT place{};
      ::GetWindowRect(control, &place);
      ::MapWindowPoints(HWND_DESKTOP, form_.Handle(), reinterpret_cast<POINT*>(&place), 2);
      EXPECT_EQ(place.left, pixels(layout.left));
      EXPECT_EQ(place.top, pixels(layout.top));

      auto* const font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
      ASSERT_NE(font, nullptr);
      LOGFONTW font_shown{};
      ::GetObjectW(font, sizeof font_shown, &font_shown);
      EXPECT_EQ(font_shown.lfHeight, metrics.lfMessageFont.lfHeight);
      EXPECT_STREQ(font_shown.lfFaceName, metrics.lfMessageFont.lfFaceName);

      SIZE size{place.right - place.left, place.bottom - place.top};
      if (layout.kind == ControlKind::kLabel) {
        const std::wstring caption = ToWide(layout.text);
        EXPECT_EQ(win32::Text(control), caption);
        HDC const dc = ::GetDC(control);
        HGDIOBJ const previous = ::SelectObject(dc, font);
        SIZE extent{};
        ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
        ::SelectObject(dc, previous);
        ::ReleaseDC(control, dc);
        EXPECT_EQ(size.cx, extent.cx);
        EXPECT_EQ(size.cy, extent.cy);
      } else {
        EXPECT_EQ(size.cx, pixels(layout.width));
        EXPECT_EQ(size.cy, pixels(layout.height));
      }
    }
  }

  // The progress window's controls at their rectangles in dialog units, in the system's message
  // font at a resolution; and its client area, unless the resolution is only pretended.
  static void ExpectProgressLayoutAt(HWND progress, int dpi, bool monitors = true) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                             static_cast<UINT>(dpi)));
    // Dialog units as the dialog manager measures them: a quarter of the font's average width of
    // the letters, an eighth of its height.
    HDC const dc = ::GetDC(progress);
    HFONT const font = ::CreateFontIndirectW(&metrics.lfMessageFont);
    HGDIOBJ const previous = ::SelectObject(dc, font);
    TEXTMETRICW text_metrics{};
    ::GetTextMetricsW(dc, &text_metrics);
    SIZE letters{};
    ::GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52,
                            &letters);
    SIZE text{};
    const std::wstring shown = ToWide(kProgressText);
    ::GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &text);
    ::SelectObject(dc, previous);
    ::DeleteObject(font);
    ::ReleaseDC(progress, dc);
    const int unit_x = (letters.cx / 26 + 1) / 2;
    const int unit_y = text_metrics.tmHeight;
    const auto x = [unit_x](LONG units) { return ::MulDiv(units, unit_x, 4); };
    const auto y = [unit_y](LONG units) { return ::MulDiv(units, unit_y, 8); };

    if (monitors) {
      RECT client{};
      ::GetClientRect(progress, &client);
      EXPECT_EQ(client.right, x(ProgressWindow::kClientSize.cx));
      EXPECT_EQ(client.bottom, y(ProgressWindow::kClientSize.cy));
    }
    const struct {
      const char* name;
      int id;
      RECT units;
    } controls[] = {{"text", ProgressWindow::kTextId, ProgressWindow::kTextRect},
                    {"bar", ProgressWindow::kBarId, ProgressWindow::kBarRect},
                    {"Cancel", IDCANCEL, ProgressWindow::kCancelRect}};
    for (const auto& control : controls) {
      SCOPED_TRACE(control.name);
      HWND const child = ::GetDlgItem(progress, control.id);
      ASSERT_NE(child, nullptr);
      RECT place{};
      ::GetWindowRect(child, &place);
      ::MapWindowPoints(HWND_DESKTOP, progress, reinterpret_cast<POINT*>(&place), 2);
      EXPECT_EQ(place.left, x(control.units.left));
      EXPECT_EQ(place.top, y(control.units.top));
      EXPECT_EQ(place.right, x(control.units.right));
      EXPECT_EQ(place.bottom, y(control.units.bottom));
      LOGFONTW font_shown{};
      ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(child, WM_GETFONT, 0, 0)),
                   sizeof font_shown, &font_shown);
      EXPECT_EQ(font_shown.lfHeight, metrics.lfMessageFont.lfHeight);
      EXPECT_STREQ(font_shown.lfFaceName, metrics.lfMessageFont.lfFaceName);
    }
    // The text shows whole.
    EXPECT_LE(text.cx, x(ProgressWindow::kTextRect.right - ProgressWindow::kTextRect.left));
    EXPECT_LE(text.cy, y(ProgressWindow::kTextRect.bottom - ProgressWindow::kTextRect.top));
  }

  test::TempDir folder_;
  test::ScopedWorkingDirectory in_folder_;
  std::unique_ptr<ItemTable> table_ = std::make_unique<ItemTable>();
  std::vector<Box> boxes_;
  std::function<void(HWND)> while_box_open_;
  std::vector<std::wstring> answers_;
  std::vector<HWND> dialog_owners_;
  Form1 form_;
  PostedAction posted_;
  bool quit_posted_ = false;
};

using test::kOldDestination;

TEST_F(Form1Test, StartsWithTheLayoutAndItsDefaults) {
  EXPECT_EQ(win32::Text(form_.Handle()), L"Tarvek's C2 Recipe converter 0.2b");
  RECT client{};
  ::GetClientRect(form_.Handle(), &client);
  if (ExpectedDpi() == USER_DEFAULT_SCREEN_DPI) {
    EXPECT_EQ(client.right, 498);  // 7470 x 4530 twips
    EXPECT_EQ(client.bottom, 302);
  }
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(form_.Handle(), GWL_STYLE));
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);  // a fixed size
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_NE(::SendMessageW(form_.Handle(), WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(::SendMessageW(form_.Handle(), WM_GETICON, ICON_SMALL, 0), 0);

  EXPECT_EQ(Log(), L"");
  EXPECT_EQ(RecipeCount(), 0);
  EXPECT_EQ(Text("TXTDataFile"), L"item_pch.txt");
  EXPECT_EQ(Text("TXTSource"), L"recipe_client.txt");
  EXPECT_EQ(Text("TXTDest"), L"recipe.txt");
  EXPECT_EQ(Text("CMDLoadRecipes"), L"&GO!");
  EXPECT_EQ(Text("CMDQuit"), L"&Exit");

  // The log wraps, is editable, and shows its vertical scroll bar with no text in it.
  HWND const log = Control("Text1");
  const auto log_style = static_cast<DWORD>(::GetWindowLongPtrW(log, GWL_STYLE));
  EXPECT_TRUE(log_style & ES_MULTILINE);
  EXPECT_FALSE(log_style & (ES_AUTOHSCROLL | WS_HSCROLL | ES_READONLY));
  SCROLLBARINFO scroll_bar{};
  scroll_bar.cbSize = sizeof scroll_bar;
  ASSERT_TRUE(::GetScrollBarInfo(log, OBJID_VSCROLL, &scroll_bar));
  EXPECT_FALSE(scroll_bar.rgstate[0] & STATE_SYSTEM_INVISIBLE);
  // No button is the default one, and labels take no focus.
  for (const ControlLayout& layout : kForm1Controls) {
    SCOPED_TRACE(std::string(layout.name));
    const auto control_style =
        static_cast<DWORD>(::GetWindowLongPtrW(form_.Control(layout.name), GWL_STYLE));
    if (layout.kind == ControlKind::kButton) {
      EXPECT_EQ(control_style & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON));
    }
    EXPECT_EQ((control_style & WS_TABSTOP) != 0, layout.kind != ControlKind::kLabel);
  }

  // The manifest is in force: the window lays itself out per monitor, on common controls 6.
  EXPECT_EQ(::GetAwarenessFromDpiAwarenessContext(::GetWindowDpiAwarenessContext(form_.Handle())),
            DPI_AWARENESS_PER_MONITOR_AWARE);
  // Version 6 of the common controls lives apart from the system's folder, side by side with
  // the older ones.
  wchar_t controls[MAX_PATH] = {};
  ::GetModuleFileNameW(::GetModuleHandleW(L"comctl32.dll"), controls, MAX_PATH);
  EXPECT_NE(std::wstring(controls).find(L"common-controls_6595b64144ccf1df_6."), std::wstring::npos)
      << Narrow(controls);
}

TEST_F(Form1Test, ControlsStandAtTheirTwipsAtTheMonitorsResolution) {
  EXPECT_EQ(::GetDpiForWindow(form_.Handle()), static_cast<UINT>(ExpectedDpi()));
  ExpectLayoutAt(ExpectedDpi());
}

TEST_F(Form1Test, MovingToAMonitorOfAnotherResolutionLaysTheFormOutAgain) {
  for (const int dpi : {192, 144, 96}) {
    SCOPED_TRACE(dpi);
    RECT suggested{};
    ::GetWindowRect(form_.Handle(), &suggested);
    ::SendMessageW(form_.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&suggested));
    ExpectLayoutAt(dpi, /*monitors=*/dpi == ExpectedDpi());
  }
}

TEST_F(Form1Test, TabVisitsTheControlsInTheirOrder) {
  HWND const log = Control("Text1");
  ::SetFocus(log);
  ASSERT_EQ(::GetFocus(), log);
  const char* const order[] = {"TXTDataFile", "CMDBrowseData", "TXTSource",  "CMDBrowseC2",
                               "TXTDest",     "CMDBrowseC1",   "LSTRecipes", "CMDLoadRecipes",
                               "CMDQuit",     "Text1"};
  for (const char* name : order) {
    Key(::GetFocus(), VK_TAB);
    EXPECT_EQ(::GetFocus(), form_.Control(name)) << name;
  }
  EXPECT_EQ(Log(), L"");  // Tab moved on instead of typing a TAB
}

TEST_F(Form1Test, GoAndAltGStartARunAndEnterDoesNot) {
  // Without an item data file every run ends at once with its box.
  Key(Control("TXTDataFile"), VK_RETURN);
  Key(Control("TXTSource"), VK_RETURN);
  EXPECT_TRUE(boxes_.empty());
  Click("CMDLoadRecipes");
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(boxes_[0].text, U"DataFile not found.");
  EXPECT_EQ(boxes_[0].title, U"Error");
  EXPECT_EQ(boxes_[0].style, MessageStyle::kCritical);
  EXPECT_EQ(boxes_[0].owner, form_.Handle());
  Key(Control("TXTDest"), 'G', /*alt=*/true);
  EXPECT_EQ(boxes_.size(), 2U);
}

TEST_F(Form1Test, RunsAConversionAndListsItsRecipes) {
  UseCase("worked_example");
  Click("CMDLoadRecipes");
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(boxes_[0].text, U"Converted 1 Recipes.");
  EXPECT_EQ(boxes_[0].title, U"Tarvek Recipe Converter");
  EXPECT_EQ(boxes_[0].style, MessageStyle::kInformation);
  const std::regex expected_log(
      "5 Items read\\.\r\nFile opened: recipe_client\\.txt \\(167 bytes\\)\r\n"
      "Conversion start: [0-9: APM]+\r\nConversion finished: [0-9: APM]+\r\n");
  EXPECT_TRUE(std::regex_match(Narrow(Log()), expected_log)) << Narrow(Log());
  EXPECT_EQ(boxes_[0].log, Log());  // the log was complete before the box showed
  ASSERT_EQ(RecipeCount(), 1);
  EXPECT_EQ(Recipe(0), L"craft_small_crate");
  EXPECT_EQ(test::ReadBytes("recipe.txt"),
            test::ReadBytes(fs::path(RECIPE_CASES_DIR) / "worked_example/expected/recipe.txt"));

  // A second run lists the names again and its box counts both runs.
  Click("CMDLoadRecipes");
  ASSERT_EQ(boxes_.size(), 2U);
  EXPECT_EQ(boxes_[1].text, U"Converted 2 Recipes.");
  ASSERT_EQ(RecipeCount(), 2);
  EXPECT_EQ(Recipe(0), L"craft_small_crate");
  EXPECT_EQ(Recipe(1), L"craft_small_crate");
  EXPECT_EQ(Log().find(L"Items read"), Log().rfind(L"Items read"));  // the last run's log only
}

TEST_F(Form1Test, ARunThatCannotWriteKeepsTheListAndTheWindowGoesOn) {
  UseCase("worked_example");
  Click("CMDLoadRecipes");
  ASSERT_EQ(RecipeCount(), 1);
  SetText("TXTDest", L"missing/recipe.txt");
  Click("CMDLoadRecipes");
  ASSERT_EQ(boxes_.size(), 2U);
  EXPECT_EQ(boxes_[1].text,
            U"Cannot write missing/recipe.txt: " + test::Reason(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(boxes_[1].style, MessageStyle::kCritical);
  EXPECT_EQ(RecipeCount(), 1);  // nothing of the failed run is listed
  EXPECT_EQ(Log().rfind(L"5 Items read.\r\nFile opened: ", 0), 0U);
  EXPECT_EQ(Log().find(L"Conversion finished"), std::wstring::npos);
  EXPECT_EQ(boxes_[1].log, Log());

  SetText("TXTDest", L"recipe.txt");
  Click("CMDLoadRecipes");
  ASSERT_EQ(boxes_.size(), 3U);
  EXPECT_EQ(boxes_[2].text, U"Converted 2 Recipes.");
  EXPECT_EQ(RecipeCount(), 2);
}

TEST_F(Form1Test, AStoppedRunKeepsTheTextTypedIntoTheLog) {
  // The golden case of a run without its item data file, typed rather than set.
  const fs::path golden = fs::path(RECIPE_CASES_DIR) / "missing_data_file";
  const std::string typed = test::ReadBytes(golden / "log_before.txt").value();
  Type(Control("Text1"), std::wstring(typed.begin(), typed.end()));
  ASSERT_EQ(Narrow(Log()), typed);
  Click("CMDLoadRecipes");
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(boxes_[0].text, U"DataFile not found.");
  EXPECT_EQ(Narrow(Log()), test::ReadBytes(golden / "expected/log.txt").value());
}

TEST_F(Form1Test, BrowsingFillsOnlyItsOwnBox) {
  answers_ = {L"Z:\\data\\recipes\\source.txt", L""};
  Click("CMDBrowseC2");
  EXPECT_EQ(Text("TXTSource"), L"Z:\\data\\recipes\\source.txt");
  EXPECT_EQ(Text("TXTDataFile"), L"item_pch.txt");
  EXPECT_EQ(Text("TXTDest"), L"recipe.txt");
  Click("CMDBrowseC1");  // cancelled
  EXPECT_EQ(Text("TXTDest"), L"recipe.txt");
  EXPECT_EQ(dialog_owners_, (std::vector<HWND>{form_.Handle(), form_.Handle()}));
}

TEST_F(Form1Test, ExitClosesTheWindowAndEndsTheMessageLoop) {
  Key(Control("TXTDataFile"), 'E', /*alt=*/true);
  EXPECT_EQ(form_.Handle(), nullptr);
  EXPECT_TRUE(quit_posted_);
}

// What a run's progress window showed, read as a user sees it.
struct ProgressShown {
  HWND owner = nullptr;
  std::wstring caption;
  std::wstring text;
  std::wstring cancel;
  std::wstring bar_class;
  PBRANGE range{};
  int position = -1;
  bool owner_enabled = true;
  bool cancel_focused = false;
  // The cursor over the progress window and over the window under it.
  HCURSOR cursor = nullptr;
  HCURSOR owner_cursor = nullptr;
};

ProgressShown LookAt(HWND progress) {
  ProgressShown shown;
  HWND const bar = ::GetDlgItem(progress, ProgressWindow::kBarId);
  HWND const cancel = ::GetDlgItem(progress, IDCANCEL);
  shown.owner = ::GetWindow(progress, GW_OWNER);
  shown.caption = Text(progress);
  shown.text = Text(::GetDlgItem(progress, ProgressWindow::kTextId));
  shown.cancel = Text(cancel);
  shown.bar_class = ClassName(bar);
  ::SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&shown.range));
  shown.position = static_cast<int>(::SendMessageW(bar, PBM_GETPOS, 0, 0));
  shown.owner_enabled = ::IsWindowEnabled(shown.owner) != 0;
  shown.cancel_focused = ::GetFocus() == cancel;
  const auto cursor_over = [](HWND window) {
    ::SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return ::GetCursor();
  };
  shown.cursor = cursor_over(progress);
  shown.owner_cursor = cursor_over(shown.owner);
  return shown;
}

TEST_F(Form1Test, ALongRunShowsItsProgressAndCancelLeavesEverythingAsItWas) {
  UseLongCase();
  form_.SetProgressDelay(std::chrono::milliseconds(0));
  // Each way of cancelling, done on the window as soon as it shows.
  const struct {
    const char* name;
    std::function<void(HWND progress, HWND cancel)> cancel;
  } rows[] = {
      {"Cancel clicked", [](HWND, HWND cancel) { ::SendMessageW(cancel, BM_CLICK, 0, 0); }},
      {"Esc", [](HWND, HWND cancel) { PostKey(cancel, VK_ESCAPE); }},
      {"Enter on Cancel", [](HWND, HWND cancel) { PostKey(cancel, VK_RETURN); }},
      {"Space on Cancel", [](HWND, HWND cancel) { PostKey(cancel, VK_SPACE); }},
      {"its close box",
       [](HWND progress, HWND) { ::SendMessageW(progress, WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::WriteBytes("recipe.txt", kOldDestination);
    HWND shown_window = nullptr;
    ProgressShown shown;
    WhenProgressShows([&](HWND progress) {
      ASSERT_NE(progress, nullptr);
      shown_window = progress;
      shown = LookAt(progress);
      row.cancel(progress, ::GetDlgItem(progress, IDCANCEL));
    });
    HWND const go = Control("CMDLoadRecipes");
    ::SetFocus(go);
    Click("CMDLoadRecipes");

    EXPECT_EQ(shown.owner, form_.Handle());
    EXPECT_EQ(shown.caption, L"Tarvek Recipe Converter");
    EXPECT_EQ(shown.text, L"Converting recipes...");
    EXPECT_EQ(shown.cancel, L"Cancel");
    EXPECT_EQ(shown.bar_class, L"msctls_progress32");
    EXPECT_EQ(shown.range.iLow, 0);
    EXPECT_EQ(shown.range.iHigh, 1000);
    EXPECT_GT(shown.position, 0);  // the bar shows the share read: some of the source, not all
    EXPECT_LT(shown.position, 1000);
    EXPECT_FALSE(shown.owner_enabled);
    EXPECT_TRUE(shown.cancel_focused);
    EXPECT_EQ(shown.cursor, ::LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(shown.owner_cursor, ::LoadCursorW(nullptr, IDC_ARROW));

    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(RecipeCount(), 0);
    EXPECT_TRUE(test::ReadBytes("recipe.txt") == kOldDestination) << "the destination was replaced";
    // The two inputs and the old destination: no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
    EXPECT_EQ(LastLine(Log()).rfind(L"Conversion cancelled: ", 0), 0U) << Narrow(LastLine(Log()));
    EXPECT_FALSE(::IsWindow(shown_window));
    EXPECT_TRUE(::IsWindowEnabled(form_.Handle()));
    EXPECT_EQ(::GetFocus(), go);
  }
}

TEST_F(Form1Test, TheProgressWindowStandsInDialogUnitsAtTheMonitorsResolution) {
  UseLongCase();
  form_.SetProgressDelay(std::chrono::milliseconds(0));
  WhenProgressShows([&](HWND progress) {
    ASSERT_NE(progress, nullptr);
    ExpectProgressLayoutAt(progress, ExpectedDpi());
    // Centred over the window.
    RECT form{};
    RECT shown{};
    ::GetWindowRect(form_.Handle(), &form);
    ::GetWindowRect(progress, &shown);
    EXPECT_NEAR(shown.left + shown.right, form.left + form.right, 1);
    EXPECT_NEAR(shown.top + shown.bottom, form.top + form.bottom, 1);

    for (const int dpi : {192, 144, 96}) {
      SCOPED_TRACE(dpi);
      RECT suggested{};
      ::GetWindowRect(progress, &suggested);
      ::SendMessageW(progress, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
      ExpectProgressLayoutAt(progress, dpi, /*monitors=*/dpi == ExpectedDpi());
    }
    ::SendMessageW(::GetDlgItem(progress, IDCANCEL), BM_CLICK, 0, 0);
  });
  Click("CMDLoadRecipes");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Form1Test, AShortRunShowsNoProgress) {
  UseCase("worked_example");
  const ProgressWindowsMade made;
  Click("CMDLoadRecipes");
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(made.Count(), 0);

  // The count sees one when there is one: the run's last report shows it at once. It is gone, and
  // the window enabled again, before the run's box.
  form_.SetProgressDelay(std::chrono::milliseconds(0));
  bool progress_at_box = true;
  bool enabled_at_box = false;
  while_box_open_ = [&](HWND owner) {
    progress_at_box = ProgressWindowOf(owner) != nullptr;
    enabled_at_box = ::IsWindowEnabled(owner) != 0;
  };
  Click("CMDLoadRecipes");
  ASSERT_EQ(boxes_.size(), 2U);
  EXPECT_EQ(boxes_[1].text, U"Converted 2 Recipes.");
  EXPECT_EQ(made.Count(), 1);
  EXPECT_FALSE(progress_at_box);
  EXPECT_TRUE(enabled_at_box);
}

// A window asked to close during a run (WM_CLOSE, as the taskbar or the system sends it; its own
// close box is disabled under the progress window) closes once the run has ended. A run that shows
// its progress stops as Cancel stops it; one past stopping, showing its closing box, finishes.
struct ClosingCase {
  const char* name;
  bool while_progress_shows;  // else while the run's closing box is open
};

class ClosingDuringARun : public Form1Test, public testing::WithParamInterface<ClosingCase> {};

TEST_P(ClosingDuringARun, ClosesTheWindowOnceTheRunHasEnded) {
  const bool during_progress = GetParam().while_progress_shows;
  if (during_progress) {
    UseLongCase();
  } else {
    UseCase("worked_example");
  }
  test::WriteBytes("recipe.txt", kOldDestination);
  bool open_when_asked = false;
  const auto close = [&](HWND) {
    ::SendMessageW(form_.Handle(), WM_CLOSE, 0, 0);
    open_when_asked = ::IsWindow(form_.Handle()) != 0;
  };
  if (during_progress) {
    form_.SetProgressDelay(std::chrono::milliseconds(0));
    WhenProgressShows(close);
  } else {
    while_box_open_ = close;
  }
  Click("CMDLoadRecipes");
  EXPECT_TRUE(open_when_asked);
  EXPECT_EQ(form_.Handle(), nullptr);
  EXPECT_TRUE(quit_posted_);
  if (during_progress) {
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(test::ReadBytes("recipe.txt") == kOldDestination) << "the destination was replaced";
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
  } else {
    EXPECT_EQ(boxes_.size(), 1U);
    EXPECT_EQ(test::ReadBytes("recipe.txt"),
              test::ReadBytes(fs::path(RECIPE_CASES_DIR) / "worked_example/expected/recipe.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(Form1Test, ClosingDuringARun,
                         testing::Values(ClosingCase{"WhileItsBoxIsOpen", false},
                                         ClosingCase{"WhileItsProgressShows", true}),
                         [](const testing::TestParamInfo<ClosingCase>& row) {
                           return std::string(row.param.name);
                         });

// The plain edit control holds 30 000 characters unless its limit is raised.
TEST_F(Form1Test, ALogOf321000LinesShowsWholeAndScrolledToItsEnd) {
  constexpr int kRecipes = 321'000;
  test::WriteBytes("item_pch.txt", "[oak_plank]\t=\t1\r\n");
  {
    std::ofstream source("recipe_client.txt", std::ios::binary);
    for (int i = 1; i <= kRecipes; ++i) {
      source << "[r" << i << "]\trecipe_id=" << i
             << "\titem_id=1\tlevel=1\tmaterial={[1(1)]}\tproduct_id=1\tproduct_count=1\t"
                "npc_fee={}\tmp_consume=1\tsuccess_rate=1\t\r\n";
    }
  }
  Click("CMDLoadRecipes");
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(boxes_[0].text, U"Converted 321000 Recipes.");
  ASSERT_EQ(RecipeCount(), kRecipes);
  EXPECT_EQ(Recipe(kRecipes - 1), L"r321000");

  HWND const log = Control("Text1");
  // 4 lines of the run, one per recipe, the empty line after the last line end, and any line
  // that wraps.
  const auto lines = static_cast<int>(::SendMessageW(log, EM_GETLINECOUNT, 0, 0));
  EXPECT_GE(lines, kRecipes + 5);
  EXPECT_EQ(::GetWindowTextLengthW(log), static_cast<int>(boxes_[0].log.size()));
  wchar_t line[128] = {};
  line[0] = static_cast<wchar_t>(std::size(line));
  const auto length = ::SendMessageW(log, EM_GETLINE, static_cast<WPARAM>(lines - 3),
                                     reinterpret_cast<LPARAM>(line));
  EXPECT_EQ(std::wstring(line, static_cast<std::size_t>(length)), L"Empty npc_fee for r321000");
  EXPECT_GE(::SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0), lines - 30);
}

// The edit control takes seconds to lay out a log of hundreds of thousands of lines, so a long log
// goes in a piece of whole lines at a time. Between two pieces the window answers under the
// progress window, which can no longer stop the run: it has ended and is showing what it did.
TEST_F(Form1Test, ALongLogGoesInInWholeLinesWhileTheWindowAnswers) {
  UseCase("skipped_lines");
  const std::string expected =
      test::ReadBytes(fs::path(RECIPE_CASES_DIR) / "skipped_lines/expected/recipe.txt").value();
  form_.SetLogPieceLength(8);
  // Once the run has lasted its progress delay, as a long one would.
  form_.SetProgressDelay(std::chrono::milliseconds(0));
  bool answered = false;
  ProgressShown shown;
  bool cancel_enabled = true;
  {
    const LogPieces watch(Control("Text1"), [&] {
      posted_.Post([&] {
        HWND const progress = ProgressWindowOf(form_.Handle());
        ASSERT_NE(progress, nullptr);
        answered = true;
        shown = LookAt(progress);
        cancel_enabled = ::IsWindowEnabled(::GetDlgItem(progress, IDCANCEL)) != 0;
        ::SendMessageW(progress, WM_COMMAND, IDCANCEL, 0);
        ::SendMessageW(progress, WM_SYSCOMMAND, SC_CLOSE, 0);
      });
    });
    Click("CMDLoadRecipes");

    ASSERT_EQ(boxes_.size(), 1U);
    const std::wstring& log = boxes_[0].log;
    EXPECT_EQ(Log(), log);
    const auto& pieces = watch.Pieces();
    ASSERT_GE(pieces.size(), 3U);
    std::wstring joined = pieces.front().before;
    for (const auto& piece : pieces) {
      SCOPED_TRACE(Narrow(piece.added));
      EXPECT_EQ(piece.before, joined);
      EXPECT_TRUE(joined.ends_with(L"\r\n")) << Narrow(joined);
      EXPECT_TRUE(piece.progress_shown);
      joined += piece.added;
    }
    EXPECT_EQ(joined, log);
  }
  EXPECT_TRUE(answered);
  EXPECT_EQ(shown.position, 1000);
  EXPECT_FALSE(cancel_enabled);
  EXPECT_FALSE(shown.owner_enabled);
  EXPECT_EQ(test::ReadBytes("recipe.txt"), expected) << "Cancel stopped a run that had ended";
  EXPECT_EQ(ProgressWindowOf(form_.Handle()), nullptr);
  EXPECT_TRUE(::IsWindowEnabled(form_.Handle()));

  // A short run puts its log in the same pieces and shows no progress window for them.
  form_.SetProgressDelay(std::chrono::milliseconds(500));
  const ProgressWindowsMade made;
  const LogPieces watch(Control("Text1"), nullptr);
  Click("CMDLoadRecipes");
  ASSERT_EQ(boxes_.size(), 2U);
  EXPECT_EQ(Log(), boxes_[1].log);
  EXPECT_GE(watch.Pieces().size(), 3U);
  EXPECT_EQ(made.Count(), 0);
}

}  // namespace
}  // namespace recipe::ui::win32
