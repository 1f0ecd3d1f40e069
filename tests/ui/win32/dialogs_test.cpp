// The system's own message box and open-file dialog behind the window's seams, driven while they
// are open: a thread timer fires inside their modal loops, finds the dialog and answers it.

#include "tests/support/test_support.hpp"
#include "ui/win32/file_dialog.hpp"
#include "ui/win32/message_boxes.hpp"
#include "ui/win32/win32_api.hpp"

#include <dlgs.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace recipe::ui::win32 {
namespace {

namespace fs = std::filesystem;

std::wstring Text(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassName(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  ::EnumChildWindows(
      parent,
      [](HWND child, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

// The visible dialog box of this thread, if one is open.
HWND OpenDialog() {
  HWND found = nullptr;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND window, LPARAM result) {
        if (::IsWindowVisible(window) && ClassName(window) == L"#32770") {
          *reinterpret_cast<HWND*>(result) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Runs act on the dialog that the next call opens, once it is open.
std::function<void(HWND)> pending_act;
void WhenDialogOpens(std::function<void(HWND)> act) {
  pending_act = std::move(act);
  ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR timer, DWORD) {
    HWND const dialog = OpenDialog();
    if (dialog == nullptr) return;  // not yet: the next tick
    ::KillTimer(nullptr, timer);
    const auto run = std::move(pending_act);
    run(dialog);
  });
}

// Ctrl+C, which copies a Windows message box, is the system's own; Wine 8 does not copy here, so it
// is not asked for.
TEST(SystemMessageBoxes, ShowTheIconOfTheSeverityTheTitleTheTextAndOneOkButton) {
  const struct {
    Severity severity;
    const wchar_t* icon;
  } rows[] = {{Severity::kError, IDI_HAND},
              {Severity::kWarning, IDI_EXCLAMATION},
              {Severity::kInformation, IDI_ASTERISK}};
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.severity));
    std::wstring title;
    std::vector<std::wstring> texts;
    std::vector<std::wstring> buttons;
    HICON icon = nullptr;
    WhenDialogOpens([&](HWND box) {
      title = Text(box);
      for (HWND child : Children(box)) {
        const auto style = ::GetWindowLongPtrW(child, GWL_STYLE);
        if (ClassName(child) == L"Button") {
          buttons.push_back(Text(child));
        } else if ((style & SS_TYPEMASK) == SS_ICON) {
          icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
        } else if (ClassName(child) == L"Static") {
          texts.push_back(Text(child));
        }
      }
      ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    SystemMessageBoxes().ShowMessage(
        nullptr, {U"Cannot open <a>.txt: Access denied.", U"Error", row.severity});
    EXPECT_EQ(title, L"Error");
    EXPECT_EQ(texts, std::vector<std::wstring>{L"Cannot open <a>.txt: Access denied."});
    EXPECT_EQ(buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_EQ(icon, ::LoadIconW(nullptr, row.icon));
  }
}

TEST(CDialog1, OpensWhereTheLastFileWasAndReportsNothingWhenCancelled) {
  const test::TempDir folder;
  test::WriteBytes(folder / "items.txt", "x");
  const fs::path working = fs::current_path();
  const std::wstring chosen = (folder / "items.txt").wstring();
  CDialog1 dialog;
  WhenDialogOpens([&](HWND open) {
    HWND name = ::GetDlgItem(open, cmb13);
    if (name == nullptr) name = ::GetDlgItem(open, edt1);
    ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(chosen.c_str()));
    ::PostMessageW(open, WM_COMMAND, IDOK, 0);
  });
  dialog.ShowOpen(nullptr);
  EXPECT_EQ(dialog.FileName(), chosen);
  EXPECT_EQ(fs::current_path(), working);  // bare names keep naming the same files

  std::wstring opened_in;
  WhenDialogOpens([&](HWND open) {
    wchar_t path[MAX_PATH] = {};
    ::SendMessageW(open, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(path));
    opened_in = path;
    ::PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
  });
  dialog.ShowOpen(nullptr);
  std::error_code error;
  EXPECT_TRUE(fs::equivalent(opened_in, folder.path(), error)) << error.message();
  EXPECT_EQ(dialog.FileName(), L"");
}

}  // namespace
}  // namespace recipe::ui::win32
