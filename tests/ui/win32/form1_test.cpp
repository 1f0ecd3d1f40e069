// The native window in this process, on the display Wine runs on: driven with window messages
// (WM_SETTEXT into the boxes, BM_CLICK, keys through the program's own message handling, WM_CLOSE)
// and read as a user sees it (control texts, the list's rows, the log's lines). A run goes on on a
// thread of its own, so a test waits for what it does by handling the window's messages until a
// condition holds; a file system that holds one call of the run until the test lets it go on
// keeps the run at the moment a test needs. What a run logs, lists and says is the session's and
// is tested there; here is what the window makes of it. RECIPE_EXPECTED_DPI names the resolution
// the monitor is meant to have (96 unless told), so that a run on a 144 DPI prefix cannot pass at
// 96.

#include "ui/win32/form1.hpp"

#include "tests/support/gated_file_system.hpp"
#include "tests/support/test_support.hpp"
#include "tests/ui/win32/thread_windows.hpp"
#include "ui/win32/message_loop.hpp"
#include "ui/win32/progress_window.hpp"
#include "ui/win32/wide_text.hpp"
#include "ui/win32/win32_api.hpp"
#include "ui/win32/window_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace recipe::ui::win32 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::GatedFileSystem;

std::string Narrow(std::wstring_view text) {
  std::string narrow;
  for (const wchar_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return narrow;
}

// The progress window that owner shows, or null.
HWND ProgressWindowOf(HWND owner) {
  return ThreadWindow([owner](HWND window) {
    return ::GetWindow(window, GW_OWNER) == owner &&
           ClassName(window) == ProgressWindow::kClassName;
  });
}

// What Text1 showed while a box was open, and what else the window showed then.
struct Box {
  Message message;
  HWND owner;
  std::wstring log;
  LRESULT log_first_visible_line;
  LRESULT log_lines;
  bool progress_shown;
  bool owner_enabled;
};

class RecordingBoxes : public MessageBoxes {
 public:
  RecordingBoxes(std::vector<Box>& boxes, std::function<void(HWND)>& while_open)
      : boxes_(boxes), while_open_(while_open) {}
  void ShowMessage(HWND owner, const Message& message) override {
    // Text1 comes first in the form's tab order, so it is the first control the dialog manager
    // finds.
    HWND const log = ::GetNextDlgTabItem(owner, nullptr, FALSE);
    boxes_.push_back({message, owner, WindowText(log),
                      ::SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0),
                      ::SendMessageW(log, EM_GETLINECOUNT, 0, 0),
                      ProgressWindowOf(owner) != nullptr, ::IsWindowEnabled(owner) != FALSE});
    if (while_open_) while_open_(owner);
  }

 private:
  std::vector<Box>& boxes_;
  std::function<void(HWND)>& while_open_;
};

// What the window asked a file dialog for, and over which window.
struct DialogShown {
  HWND owner;
  FileDialogRequest request;
};

// Answers each Show with the next name of a list, and notes what it was asked.
class ScriptedDialog : public FileDialog {
 public:
  ScriptedDialog(std::vector<std::wstring>& answers, std::vector<DialogShown>& shown)
      : answers_(answers), shown_(shown) {}
  void Show(HWND owner, const FileDialogRequest& request) override {
    shown_.push_back({owner, request});
    name_ = answers_.empty() ? std::wstring() : answers_.front();
    if (!answers_.empty()) answers_.erase(answers_.begin());
  }
  std::wstring FileName() const override { return name_; }

 private:
  std::vector<std::wstring>& answers_;
  std::vector<DialogShown>& shown_;
  std::wstring name_;
};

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

// The lines of a log, without their line ends.
std::vector<std::wstring> Lines(std::wstring_view log) {
  std::vector<std::wstring> lines;
  while (!log.empty()) {
    const std::size_t end = log.find(L"\r\n");
    lines.emplace_back(log.substr(0, end));
    log.remove_prefix(end == std::wstring_view::npos ? log.size() : end + 2);
  }
  return lines;
}

int ExpectedDpi() {
  const char* dpi = std::getenv("RECIPE_EXPECTED_DPI");
  return dpi != nullptr && *dpi != '\0' ? std::atoi(dpi) : USER_DEFAULT_SCREEN_DPI;
}

HCURSOR CursorOver(HWND window) {
  ::SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  return ::GetCursor();
}

bool ReadOnly(HWND edit) { return (::GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY) != 0; }

class Form1Test : public testing::Test {
 protected:
  Form1Test() : in_folder_(folder_.path()) {}

  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open()); }
  // A run still held goes on, so that the window can stop it and wait for it.
  void TearDown() override { files_.Release(); }

  // Makes the window anew, its runs on the gated file system, and shows it.
  void Open() {
    form_.reset();
    ConversionSession::Settings settings;
    settings.files = &files_;
    form_ = std::make_unique<Form1>(std::make_unique<ScriptedDialog>(answers_, dialogs_shown_),
                                    std::make_unique<RecordingBoxes>(boxes_, while_box_open_),
                                    std::move(settings));
    ASSERT_NE(form_->Handle(), nullptr) << "no window: Wine needs an X display, and its server "
                                           "started on it (scripts/with-display)";
    form_->Show(SW_SHOWNORMAL);
    Pump();
  }

  // Handles the messages waiting, as the program's loop does, up to the first timer message: the
  // log's pieces go in on a timer, and a test looks between two of them.
  void Pump() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) continue;
      HandleMessage(message);
      if (message.message == WM_TIMER) return;
    }
  }
  // Handles messages as they come until done() holds; false if it does not within the limit.
  bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
      Pump();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > give_up) return false;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }
  // The run has ended and its log is all in Text1.
  bool Idle() const { return !form_->Running() && !form_->ShowingLog(); }

  HWND Control(const char* name) {
    HWND const control = form_->Control(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  std::wstring Text(const char* name) { return WindowText(Control(name)); }
  void SetText(const char* name, const std::wstring& text) {
    ::SendMessageW(Control(name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  void Click(const char* name) {
    ::SendMessageW(Control(name), BM_CLICK, 0, 0);
    Pump();
  }
  // Clicks GO! and waits until the run has ended and its log is in.
  void RunAndWait() {
    ::SendMessageW(Control("CMDLoadRecipes"), BM_CLICK, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return Idle(); }));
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

  std::wstring Log() { return Text("Text1"); }
  int RecipeCount() { return ListView_GetItemCount(Control("LSTRecipes")); }
  std::wstring Recipe(int row) {
    wchar_t text[512] = {};
    ListView_GetItemText(Control("LSTRecipes"), row, 0, text, 512);
    return text;
  }
  HWND Progress() { return ProgressWindowOf(form_->Handle()); }

  // Copies a golden case's input files into the working folder.
  static void UseCase(const char* name) {
    for (const char* file : {"item_pch.txt", "recipe_client.txt"}) {
      test::WriteBytes(file, test::ReadBytes(fs::path(RECIPE_CASES_DIR) / name / file).value());
    }
  }
  // The worked example with its one recipe 20 000 times: a source read in several pieces.
  static void UseLongCase() {
    UseCase("worked_example");
    const std::string line = test::ReadBytes("recipe_client.txt").value();
    std::string source;
    for (int i = 0; i < 20'000; ++i) source += line;
    test::WriteBytes("recipe_client.txt", source);
  }
  // A run that logs one line for each of its recipes: "Empty npc_fee for rN".
  static void UseRecipesOfOneLogLineEach(int recipes) {
    test::WriteBytes("item_pch.txt", "[oak_plank]\t=\t1\r\n");
    std::ofstream source("recipe_client.txt", std::ios::binary);
    for (int i = 1; i <= recipes; ++i) {
      source << "[r" << i << "]\trecipe_id=" << i
             << "\titem_id=1\tlevel=1\tmaterial={[1(1)]}\tproduct_id=1\tproduct_count=1\t"
                "npc_fee={}\tmp_consume=1\tsuccess_rate=1\t\r\n";
    }
  }
  // Starts a long run that stands still with its progress shown part of the way (its third read
  // of the source waits); false if it does not get there.
  bool StartHeldRunWithItsProgress() {
    UseLongCase();
    files_.Hold(GatedFileSystem::Call::kSourceRead, 3);
    form_->SetProgressDelay(0ms);
    ::SendMessageW(Control("CMDLoadRecipes"), BM_CLICK, 0, 0);
    return PumpUntil([&] { return files_.Holding() && Progress() != nullptr; });
  }

  // The controls against the table at a resolution: every control at its twips rectangle, each
  // label at its place and the size of its caption, all in the system's message font there; and
  // the client area, unless the resolution is only pretended (the frame stays at the monitor's).
  void ExpectLayoutAt(int dpi, bool monitors = true) {
    const auto pixels = [dpi](int twips) { return TwipsToPixels(twips, dpi); };
    EXPECT_EQ(form_->Dpi(), dpi);
    if (monitors) {
      RECT client{};
      ::GetClientRect(form_->Handle(), &client);
      EXPECT_EQ(client.right, pixels(kForm1Width));
      EXPECT_EQ(client.bottom, pixels(kForm1Height));
    }

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0,
                                             static_cast<UINT>(dpi)));
    for (const ControlLayout& layout : kForm1Controls) {
      SCOPED_TRACE(std::string(layout.name));
      HWND const control = form_->Control(layout.name);
      ASSERT_NE(control, nullptr);
      RECT place{};
      ::GetWindowRect(control, &place);
      ::MapWindowPoints(HWND_DESKTOP, form_->Handle(), reinterpret_cast<POINT*>(&place), 2);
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
        EXPECT_EQ(WindowText(control), caption);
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

  // The two inputs and the destination, and no file more: no temporary file is left.
  static std::ptrdiff_t FilesInFolder() {
    return std::distance(fs::directory_iterator("."), fs::directory_iterator());
  }

  test::TempDir folder_;
  test::ScopedWorkingDirectory in_folder_;
  GatedFileSystem files_;
  std::vector<Box> boxes_;
  std::function<void(HWND)> while_box_open_;
  std::vector<std::wstring> answers_;
  std::vector<DialogShown> dialogs_shown_;
  std::unique_ptr<Form1> form_;
};

using test::kOldDestination;

TEST_F(Form1Test, StartsWithTheLayoutAndItsDefaults) {
  EXPECT_EQ(WindowText(form_->Handle()), L"Tarvek's C2 Recipe converter 0.2b");
  RECT client{};
  ::GetClientRect(form_->Handle(), &client);
  if (ExpectedDpi() == USER_DEFAULT_SCREEN_DPI) {
    EXPECT_EQ(client.right, 498);  // 7470 x 4530 twips
    EXPECT_EQ(client.bottom, 302);
  }
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(form_->Handle(), GWL_STYLE));
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);  // a fixed size
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_NE(::SendMessageW(form_->Handle(), WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(::SendMessageW(form_->Handle(), WM_GETICON, ICON_SMALL, 0), 0);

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
        static_cast<DWORD>(::GetWindowLongPtrW(form_->Control(layout.name), GWL_STYLE));
    if (layout.kind == ControlKind::kButton) {
      EXPECT_EQ(control_style & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON));
    }
    EXPECT_EQ((control_style & WS_TABSTOP) != 0, layout.kind != ControlKind::kLabel);
  }

  // The manifest is in force: the window lays itself out per monitor, on common controls 6.
  EXPECT_EQ(::GetAwarenessFromDpiAwarenessContext(::GetWindowDpiAwarenessContext(form_->Handle())),
            DPI_AWARENESS_PER_MONITOR_AWARE);
  // Version 6 of the common controls lives apart from the system's folder, side by side with
  // the older ones.
  wchar_t controls[MAX_PATH] = {};
  ::GetModuleFileNameW(::GetModuleHandleW(L"comctl32.dll"), controls, MAX_PATH);
  EXPECT_NE(std::wstring(controls).find(L"common-controls_6595b64144ccf1df_6."), std::wstring::npos)
      << Narrow(controls);
}

TEST_F(Form1Test, ControlsStandAtTheirTwipsAtTheMonitorsResolution) {
  EXPECT_EQ(::GetDpiForWindow(form_->Handle()), static_cast<UINT>(ExpectedDpi()));
  ExpectLayoutAt(ExpectedDpi());
}

TEST_F(Form1Test, MovingToAMonitorOfAnotherResolutionLaysTheFormOutAgain) {
  for (const int dpi : {192, 144, 96}) {
    SCOPED_TRACE(dpi);
    RECT suggested{};
    ::GetWindowRect(form_->Handle(), &suggested);
    ::SendMessageW(form_->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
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
    EXPECT_EQ(::GetFocus(), form_->Control(name)) << name;
  }
  EXPECT_EQ(Log(), L"");  // Tab moved on instead of typing a TAB
}

// Esc in the status log closed the window, and the list and the log with it: the multi-line edit
// control takes Esc in a dialog as a request to close it. The window has no cancel button, so Esc
// does nothing, whichever control has the focus.
TEST_F(Form1Test, EscInAnyControlLeavesTheWindowAsItWas) {
  UseCase("worked_example");
  RunAndWait();
  ASSERT_EQ(RecipeCount(), 1);
  const std::wstring log = Log();
  ASSERT_FALSE(log.empty());
  for (const ControlLayout& layout : kForm1Controls) {
    if (layout.kind == ControlKind::kLabel) continue;  // labels take no focus
    SCOPED_TRACE(std::string(layout.name));
    HWND const control = Control(std::string(layout.name).c_str());
    ::SetFocus(control);
    ASSERT_EQ(::GetFocus(), control);
    Key(control, VK_ESCAPE);
    Pump();
    ASSERT_NE(form_->Handle(), nullptr) << "Esc closed the window";
    EXPECT_TRUE(::IsWindowVisible(form_->Handle()));
    EXPECT_EQ(::GetFocus(), control);
    EXPECT_EQ(Log(), log);
    ASSERT_EQ(RecipeCount(), 1);
    EXPECT_EQ(Recipe(0), L"craft_small_crate");
    EXPECT_EQ(Text("TXTDataFile"), L"item_pch.txt");
    EXPECT_EQ(Text("TXTSource"), L"recipe_client.txt");
    EXPECT_EQ(Text("TXTDest"), L"recipe.txt");
    EXPECT_EQ(boxes_.size(), 1U);
    EXPECT_FALSE(form_->Running());
  }
}

TEST_F(Form1Test, GoAndAltGStartARunAndEnterDoesNot) {
  // Without an item data file every run ends at once with its box.
  Key(Control("TXTDataFile"), VK_RETURN);
  Key(Control("TXTSource"), VK_RETURN);
  EXPECT_FALSE(form_->Running());
  RunAndWait();
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(boxes_[0].message.text, U"DataFile not found.");
  EXPECT_EQ(boxes_[0].owner, form_->Handle());
  Key(Control("TXTDest"), 'G', /*alt=*/true);
  EXPECT_TRUE(PumpUntil([&] { return boxes_.size() == 2U && Idle(); }));
}

// The window shows what the session gives it, in the golden case's words: the destination
// replaced, the log whole, the list, the box; and while the run goes on GO! is disabled, the log
// is not editable and the window shows the busy cursor.
TEST_F(Form1Test, ShowsARunOfTheWorkedExampleThroughGo) {
  UseCase("worked_example");
  HWND const go = Control("CMDLoadRecipes");
  ::SendMessageW(go, BM_CLICK, 0, 0);
  EXPECT_TRUE(form_->Running());
  EXPECT_FALSE(::IsWindowEnabled(go));
  EXPECT_TRUE(ReadOnly(Control("Text1")));
  EXPECT_EQ(CursorOver(form_->Handle()), ::LoadCursorW(nullptr, IDC_APPSTARTING));
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));

  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(boxes_[0].message.text, U"Converted 1 Recipes.");
  EXPECT_EQ(boxes_[0].message.title, U"Tarvek Recipe Converter");
  EXPECT_EQ(boxes_[0].message.severity, Severity::kInformation);
  EXPECT_EQ(boxes_[0].owner, form_->Handle());
  const std::regex expected_log(
      "5 Items read\\.\r\nFile opened: recipe_client\\.txt \\(167 bytes\\)\r\n"
      "Conversion start: [0-9: APM]+\r\nConversion finished: [0-9: APM]+\r\n");
  EXPECT_TRUE(std::regex_match(Narrow(Log()), expected_log)) << Narrow(Log());
  EXPECT_EQ(boxes_[0].log, Log());  // the log was whole before the box showed
  ASSERT_EQ(RecipeCount(), 1);
  EXPECT_EQ(Recipe(0), L"craft_small_crate");
  EXPECT_EQ(test::ReadBytes("recipe.txt"),
            test::ReadBytes(fs::path(RECIPE_CASES_DIR) / "worked_example/expected/recipe.txt"));

  EXPECT_TRUE(::IsWindowEnabled(go));
  EXPECT_FALSE(ReadOnly(Control("Text1")));
  EXPECT_EQ(CursorOver(form_->Handle()), ::LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(Form1Test, ASecondGoDuringARunStartsNothing) {
  UseCase("worked_example");
  files_.Hold(GatedFileSystem::Call::kSync);
  HWND const go = Control("CMDLoadRecipes");
  ::SendMessageW(go, BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return files_.Holding(); }));
  ::SendMessageW(go, BM_CLICK, 0, 0);
  Key(Control("TXTDest"), 'G', /*alt=*/true);
  EXPECT_TRUE(form_->Running());
  files_.Release();
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(RecipeCount(), 1);
}

TEST_F(Form1Test, BrowsingFillsOnlyItsOwnBox) {
  answers_ = {L"Z:\\data\\recipes\\source.txt", L""};
  Click("CMDBrowseC2");
  EXPECT_EQ(Text("TXTSource"), L"Z:\\data\\recipes\\source.txt");
  EXPECT_EQ(Text("TXTDataFile"), L"item_pch.txt");
  EXPECT_EQ(Text("TXTDest"), L"recipe.txt");
  Click("CMDBrowseC1");  // cancelled
  EXPECT_EQ(Text("TXTDest"), L"recipe.txt");
  ASSERT_EQ(dialogs_shown_.size(), 2U);
  for (const DialogShown& shown : dialogs_shown_) EXPECT_EQ(shown.owner, form_->Handle());
}

// Each "..." button asks for its own file under its own title, text files first. Only the inputs
// must exist already: the destination's dialog is the one for saving, takes a new name, and asks
// nothing about replacing an old file. None changes the working folder.
TEST_F(Form1Test, EachBrowseButtonAsksForItsOwnFile) {
  using namespace std::string_view_literals;
  constexpr std::wstring_view kFilter = L"Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0"sv;
  const struct {
    const char* button;
    const char* box;
    const wchar_t* title;
    bool must_exist;
    const wchar_t* chosen;
  } rows[] = {
      {"CMDBrowseData", "TXTDataFile", L"Item data file", true, L"Z:\\data\\items.txt"},
      {"CMDBrowseC2", "TXTSource", L"Source recipe file (C2)", true, L"Z:\\data\\c2.txt"},
      {"CMDBrowseC1", "TXTDest", L"Destination recipe file (C1)", false, L"Z:\\out\\new.txt"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.button);
    dialogs_shown_.clear();
    answers_ = {row.chosen};
    Click(row.button);
    ASSERT_EQ(dialogs_shown_.size(), 1U);
    const FileDialogRequest& request = dialogs_shown_[0].request;
    EXPECT_EQ(dialogs_shown_[0].owner, form_->Handle());
    EXPECT_EQ(request.title, row.title);
    EXPECT_EQ(request.filter, kFilter);
    EXPECT_EQ((request.flags & OFN_FILEMUSTEXIST) != 0, row.must_exist);
    EXPECT_EQ(request.save, !row.must_exist);
    EXPECT_EQ(request.flags & OFN_OVERWRITEPROMPT, 0U);
    EXPECT_NE(request.flags & OFN_PATHMUSTEXIST, 0U);
    EXPECT_NE(request.flags & OFN_NOCHANGEDIR, 0U);
    EXPECT_EQ(Text(row.box), row.chosen);
  }
}

TEST_F(Form1Test, ExitClosesTheWindowAndEndsTheMessageLoop) {
  PostKey(Control("TXTDataFile"), 'E', /*alt=*/true);
  // Should the loop not end by itself, a timer ends it with another code.
  const UINT_PTR timer =
      ::SetTimer(nullptr, 0, 20'000, [](HWND, UINT, UINT_PTR, DWORD) { ::PostQuitMessage(99); });
  EXPECT_EQ(RunMessageLoop(form_->Handle()), 0);
  ::KillTimer(nullptr, timer);
  EXPECT_EQ(form_->Handle(), nullptr);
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
  bool cancel_enabled = false;
  // The cursor over the progress window and over the window under it.
  HCURSOR cursor = nullptr;
  HCURSOR owner_cursor = nullptr;
};

ProgressShown LookAt(HWND progress) {
  ProgressShown shown;
  HWND const bar = ::GetDlgItem(progress, ProgressWindow::kBarId);
  HWND const cancel = ::GetDlgItem(progress, IDCANCEL);
  shown.owner = ::GetWindow(progress, GW_OWNER);
  shown.caption = WindowText(progress);
  shown.text = WindowText(::GetDlgItem(progress, ProgressWindow::kTextId));
  shown.cancel = WindowText(cancel);
  shown.bar_class = ClassName(bar);
  ::SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&shown.range));
  shown.position = static_cast<int>(::SendMessageW(bar, PBM_GETPOS, 0, 0));
  shown.owner_enabled = ::IsWindowEnabled(shown.owner) != 0;
  shown.cancel_focused = ::GetFocus() == cancel;
  shown.cancel_enabled = ::IsWindowEnabled(cancel) != 0;
  shown.cursor = CursorOver(progress);
  shown.owner_cursor = CursorOver(shown.owner);
  return shown;
}

TEST_F(Form1Test, ALongRunShowsItsProgressAndCancelLeavesEverythingAsItWas) {
  // Each way of cancelling, done on the window while the run stands still part of the way.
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
    HWND const go = Control("CMDLoadRecipes");
    ::SetFocus(go);
    ASSERT_TRUE(StartHeldRunWithItsProgress());
    HWND const progress = Progress();
    const ProgressShown shown = LookAt(progress);
    row.cancel(progress, ::GetDlgItem(progress, IDCANCEL));
    Pump();
    files_.Release();
    ASSERT_TRUE(PumpUntil([&] { return Idle(); }));

    EXPECT_EQ(shown.owner, form_->Handle());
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
    EXPECT_TRUE(shown.cancel_enabled);
    EXPECT_EQ(shown.cursor, ::LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(shown.owner_cursor, ::LoadCursorW(nullptr, IDC_ARROW));

    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(RecipeCount(), 0);
    EXPECT_TRUE(test::ReadBytes("recipe.txt") == kOldDestination) << "the destination was replaced";
    EXPECT_EQ(FilesInFolder(), 3);
    const std::vector<std::wstring> lines = Lines(Log());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(L"Conversion cancelled: ", 0), 0U) << Narrow(lines.back());
    EXPECT_FALSE(::IsWindow(progress));
    EXPECT_TRUE(::IsWindowEnabled(form_->Handle()));
    EXPECT_EQ(::GetFocus(), go);
  }
}

// Once the destination is being replaced the run completes whatever is asked: Cancel and the close
// box are greyed out and do nothing.
TEST_F(Form1Test, CancelIsGreyedOutOnceTheDestinationIsBeingReplaced) {
  UseCase("worked_example");
  test::WriteBytes("recipe.txt", kOldDestination);
  files_.Hold(GatedFileSystem::Call::kReplace);
  form_->SetProgressDelay(0ms);
  ::SendMessageW(Control("CMDLoadRecipes"), BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpUntil([&] {
    return files_.Holding() && Progress() != nullptr &&
           !::IsWindowEnabled(::GetDlgItem(Progress(), IDCANCEL));
  }));
  HWND const progress = Progress();
  HWND const cancel = ::GetDlgItem(progress, IDCANCEL);
  const ProgressShown shown = LookAt(progress);
  EXPECT_EQ(shown.position, 1000);
  EXPECT_FALSE(shown.owner_enabled);
  MENUITEMINFOW close{};
  close.cbSize = sizeof close;
  close.fMask = MIIM_STATE;
  ASSERT_TRUE(::GetMenuItemInfoW(::GetSystemMenu(progress, FALSE), SC_CLOSE, FALSE, &close));
  EXPECT_TRUE(close.fState & MFS_GRAYED);
  ::SendMessageW(progress, WM_COMMAND, IDCANCEL, 0);
  PostKey(cancel, VK_ESCAPE);
  ::SendMessageW(progress, WM_SYSCOMMAND, SC_CLOSE, 0);
  ::SendMessageW(progress, WM_CLOSE, 0, 0);
  Pump();
  files_.Release();
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(boxes_[0].message.text, U"Converted 1 Recipes.");
  EXPECT_EQ(test::ReadBytes("recipe.txt"),
            test::ReadBytes(fs::path(RECIPE_CASES_DIR) / "worked_example/expected/recipe.txt"));
}

TEST_F(Form1Test, TheProgressWindowStandsInDialogUnitsAtTheMonitorsResolution) {
  ASSERT_TRUE(StartHeldRunWithItsProgress());
  HWND const progress = Progress();
  ExpectProgressLayoutAt(progress, ExpectedDpi());
  // Centred over the window.
  RECT form{};
  RECT shown{};
  ::GetWindowRect(form_->Handle(), &form);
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
  files_.Release();
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Form1Test, AShortRunShowsNoProgress) {
  UseCase("worked_example");
  const ProgressWindowsMade made;
  RunAndWait();
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(made.Count(), 0);

  // The count sees one when there is one: the run's last report shows it at once. It is gone, and
  // the window enabled again, before the run's box.
  form_->SetProgressDelay(0ms);
  RunAndWait();
  ASSERT_EQ(boxes_.size(), 2U);
  EXPECT_EQ(made.Count(), 1);
  EXPECT_FALSE(boxes_[1].progress_shown);
  EXPECT_TRUE(boxes_[1].owner_enabled);
}

// A window asked to close during a run (WM_CLOSE, as the taskbar or the system sends it; its own
// close box is disabled under the progress window) closes once the run has ended. A run that can
// still stop stops as Cancel stops it; one showing its closing box has finished.
struct ClosingCase {
  const char* name;
  bool while_progress_shows;  // else while the run's closing box is open
};

class ClosingDuringARun : public Form1Test, public testing::WithParamInterface<ClosingCase> {};

TEST_P(ClosingDuringARun, ClosesTheWindowOnceTheRunHasEnded) {
  const bool during_progress = GetParam().while_progress_shows;
  UseCase("worked_example");
  test::WriteBytes("recipe.txt", kOldDestination);
  bool open_when_asked = false;
  const auto close = [&](HWND) {
    ::SendMessageW(form_->Handle(), WM_CLOSE, 0, 0);
    open_when_asked = ::IsWindow(form_->Handle()) != 0;
  };
  if (during_progress) {
    files_.Hold(GatedFileSystem::Call::kSync);
    form_->SetProgressDelay(0ms);
    ::SendMessageW(Control("CMDLoadRecipes"), BM_CLICK, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return files_.Holding() && Progress() != nullptr; }));
    close(form_->Handle());
    files_.Release();
  } else {
    while_box_open_ = close;
    ::SendMessageW(Control("CMDLoadRecipes"), BM_CLICK, 0, 0);
  }
  ASSERT_TRUE(PumpUntil([&] { return form_->Handle() == nullptr; }));
  EXPECT_TRUE(open_when_asked);
  if (during_progress) {
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(test::ReadBytes("recipe.txt") == kOldDestination) << "the destination was replaced";
    EXPECT_EQ(FilesInFolder(), 3);
  } else {
    EXPECT_EQ(boxes_.size(), 1U);
    EXPECT_EQ(test::ReadBytes("recipe.txt"),
              test::ReadBytes(fs::path(RECIPE_CASES_DIR) / "worked_example/expected/recipe.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(Form1Test, ClosingDuringARun,
                         testing::Values(ClosingCase{"WhileItsProgressShows", true},
                                         ClosingCase{"WhileItsBoxIsOpen", false}),
                         [](const testing::TestParamInfo<ClosingCase>& row) {
                           return std::string(row.param.name);
                         });

// The plain edit control holds 30 000 characters unless its limit is raised, and a log this long
// goes in piece by piece: its end before the box, the rest after it, while the window answers.
TEST_F(Form1Test, ALogOf321000LinesShowsWholeAndScrolledToItsEnd) {
  constexpr int kRecipes = 321'000;
  UseRecipesOfOneLogLineEach(kRecipes);
  ::SendMessageW(Control("CMDLoadRecipes"), BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !boxes_.empty(); }, 300s));
  EXPECT_EQ(boxes_[0].message.text, U"Converted 321000 Recipes.");
  // The box shows over the end of the log, in view.
  EXPECT_TRUE(boxes_[0].log.ends_with(L"Empty npc_fee for r321000\r\n" +
                                      Lines(boxes_[0].log).back() + L"\r\n"))
      << Narrow(Lines(boxes_[0].log).back());
  EXPECT_GE(boxes_[0].log_first_visible_line, boxes_[0].log_lines - 30);
  // Meanwhile the window answers, and the log is not to be typed into.
  ASSERT_TRUE(form_->ShowingLog());
  EXPECT_TRUE(ReadOnly(Control("Text1")));
  bool answered = false;
  form_->Post([&] { answered = form_->ShowingLog(); });
  ASSERT_TRUE(PumpUntil([&] { return answered || !form_->ShowingLog(); }));
  EXPECT_TRUE(answered);

  ASSERT_TRUE(PumpUntil([&] { return Idle(); }, 300s));
  EXPECT_FALSE(ReadOnly(Control("Text1")));
  ASSERT_EQ(RecipeCount(), kRecipes);
  EXPECT_EQ(Recipe(kRecipes - 1), L"r321000");
  // Every line once, in order: the three of the start, one per recipe, the last.
  const std::vector<std::wstring> lines = Lines(Log());
  ASSERT_EQ(lines.size(), std::size_t{kRecipes} + 4);
  EXPECT_EQ(lines[0], L"1 Items read.");
  EXPECT_EQ(lines[1].rfind(L"File opened: recipe_client.txt (", 0), 0U);
  EXPECT_EQ(lines[2].rfind(L"Conversion start: ", 0), 0U);
  int out_of_place = 0;
  for (int i = 1; i <= kRecipes; ++i) {
    if (lines[static_cast<std::size_t>(i) + 2] != L"Empty npc_fee for r" + std::to_wstring(i)) {
      ++out_of_place;
    }
  }
  EXPECT_EQ(out_of_place, 0);
  EXPECT_EQ(lines.back().rfind(L"Conversion finished: ", 0), 0U);

  HWND const log = Control("Text1");
  // One line per line of the log, the empty line after the last line end, and any line that
  // wraps.
  const auto shown_lines = static_cast<int>(::SendMessageW(log, EM_GETLINECOUNT, 0, 0));
  EXPECT_GE(shown_lines, kRecipes + 5);
  wchar_t line[128] = {};
  line[0] = static_cast<wchar_t>(std::size(line));
  const auto length = ::SendMessageW(log, EM_GETLINE, static_cast<WPARAM>(shown_lines - 3),
                                     reinterpret_cast<LPARAM>(line));
  EXPECT_EQ(std::wstring(line, static_cast<std::size_t>(length)), L"Empty npc_fee for r321000");
  EXPECT_GE(::SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0), shown_lines - 30);
}

// The lines before the end go in in front of what the box holds; a user who has scrolled up
// meanwhile keeps the lines in view.
TEST_F(Form1Test, TheLinesInViewStayWhileTheRestOfALogGoesIn) {
  UseRecipesOfOneLogLineEach(60'000);
  ::SendMessageW(Control("CMDLoadRecipes"), BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !boxes_.empty(); }, 120s));
  ASSERT_TRUE(form_->ShowingLog());
  HWND const log = Control("Text1");
  const auto line_at = [&](LRESULT number) {
    wchar_t text[128] = {};
    text[0] = static_cast<wchar_t>(std::size(text));
    const auto length = ::SendMessageW(log, EM_GETLINE, static_cast<WPARAM>(number),
                                       reinterpret_cast<LPARAM>(text));
    return std::wstring(text, static_cast<std::size_t>(length));
  };
  ::SendMessageW(log, WM_VSCROLL, SB_TOP, 0);
  ::SendMessageW(log, EM_LINESCROLL, 0, 100);
  const std::wstring in_view = line_at(::SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0));
  const LRESULT lines = ::SendMessageW(log, EM_GETLINECOUNT, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return ::SendMessageW(log, EM_GETLINECOUNT, 0, 0) > lines; }));
  EXPECT_EQ(line_at(::SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0)), in_view);
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }, 120s));
  EXPECT_EQ(line_at(::SendMessageW(log, EM_GETFIRSTVISIBLELINE, 0, 0)), in_view);
  EXPECT_EQ(Lines(Log()).size(), std::size_t{60'000} + 4);
}

// A new run's log takes the place of one still going in, which goes no further.
TEST_F(Form1Test, ANewLogReplacesOneStillGoingIn) {
  UseRecipesOfOneLogLineEach(60'000);
  ::SendMessageW(Control("CMDLoadRecipes"), BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !boxes_.empty(); }, 120s));
  ASSERT_TRUE(form_->ShowingLog());
  SetText("TXTSource", L"missing.txt");
  RunAndWait();
  ASSERT_EQ(boxes_.size(), 2U);
  EXPECT_EQ(boxes_[1].message.text, U"DataFile not found.");
  EXPECT_EQ(Log(), L"1 Items read.\r\n");
  Pump();
  EXPECT_EQ(Log(), L"1 Items read.\r\n");
  EXPECT_FALSE(ReadOnly(Control("Text1")));
}

// The session's post hook: a run's events, from the run's thread, in the order posted.
TEST_F(Form1Test, PostedTasksRunInOrderOnTheWindowsThread) {
  constexpr int kTasks = 2000;
  std::vector<std::pair<int, DWORD>> ran;
  std::thread poster([&] {
    for (int i = 0; i < kTasks; ++i) {
      form_->Post([&ran, i] { ran.emplace_back(i, ::GetCurrentThreadId()); });
    }
  });
  poster.join();
  ASSERT_TRUE(PumpUntil([&] { return ran.size() == kTasks; }));
  for (int i = 0; i < kTasks; ++i) {
    EXPECT_EQ(ran[static_cast<std::size_t>(i)].first, i);
    EXPECT_EQ(ran[static_cast<std::size_t>(i)].second, ::GetCurrentThreadId());
  }
}

// Tasks still waiting when the window goes, and those posted after, are deleted without running.
TEST_F(Form1Test, PostedTasksNeitherLeakNorRunOnceTheWindowIsGone) {
  const auto alive = std::make_shared<int>(0);
  int ran = 0;
  for (int i = 0; i < 100; ++i) form_->Post([alive, &ran] { ++ran; });
  EXPECT_EQ(alive.use_count(), 101);
  form_.reset();
  EXPECT_EQ(alive.use_count(), 1);

  ASSERT_NO_FATAL_FAILURE(Open());
  for (int i = 0; i < 100; ++i) form_->Post([alive, &ran] { ++ran; });
  ::SendMessageW(form_->Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(form_->Handle(), nullptr);
  EXPECT_EQ(alive.use_count(), 1);
  form_->Post([alive, &ran] { ++ran; });
  EXPECT_EQ(alive.use_count(), 1);
  Pump();
  EXPECT_EQ(ran, 0);
}

// Destroying the window during a run stops the run and waits for it: the old destination stays.
TEST_F(Form1Test, DestroyingTheWindowDuringARunStopsIt) {
  test::WriteBytes("recipe.txt", kOldDestination);
  ASSERT_TRUE(StartHeldRunWithItsProgress());
  std::thread release([&] {
    std::this_thread::sleep_for(200ms);
    files_.Release();
  });
  form_.reset();
  release.join();
  EXPECT_TRUE(test::ReadBytes("recipe.txt") == kOldDestination) << "the destination was replaced";
  EXPECT_EQ(FilesInFolder(), 3);
}

}  // namespace
}  // namespace recipe::ui::win32
