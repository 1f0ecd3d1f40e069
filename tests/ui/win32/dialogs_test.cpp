// The system's own message box and open-file dialog behind the window's seams, driven while they
// are open: a thread timer fires inside their modal loops, finds the dialog and answers it.

#include "tests/support/test_support.hpp"
#include "tests/ui/win32/thread_windows.hpp"
#include "ui/form1_layout.hpp"
#include "ui/win32/file_dialog.hpp"
#include "ui/win32/message_boxes.hpp"
#include "ui/win32/win32_api.hpp"
#include "ui/win32/window_text.hpp"

#include <dlgs.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace recipe::ui::win32 {
namespace {

namespace fs = std::filesystem;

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
  return ThreadWindow(
      [](HWND window) { return ::IsWindowVisible(window) && ClassName(window) == L"#32770"; });
}

// The visible box that owner shows over itself, if one is open.
HWND BoxOver(HWND owner) {
  return ThreadWindow([owner](HWND window) {
    return ::IsWindowVisible(window) && ::GetWindow(window, GW_OWNER) == owner &&
           ClassName(window) == L"#32770";
  });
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
      title = WindowText(box);
      for (HWND child : Children(box)) {
        const auto style = ::GetWindowLongPtrW(child, GWL_STYLE);
        if (ClassName(child) == L"Button") {
          buttons.push_back(WindowText(child));
        } else if ((style & SS_TYPEMASK) == SS_ICON) {
          icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
        } else if (ClassName(child) == L"Static") {
          texts.push_back(WindowText(child));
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
  dialog.Show(nullptr, RequestFor(kBrowseItems));
  EXPECT_EQ(dialog.FileName(), chosen);
  EXPECT_EQ(fs::current_path(), working);  // bare names keep naming the same files

  std::wstring opened_in;
  WhenDialogOpens([&](HWND open) {
    wchar_t path[MAX_PATH] = {};
    ::SendMessageW(open, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(path));
    opened_in = path;
    ::PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
  });
  dialog.Show(nullptr, RequestFor(kBrowseSource));
  std::error_code error;
  EXPECT_TRUE(fs::equivalent(opened_in, folder.path(), error)) << error.message();
  EXPECT_EQ(dialog.FileName(), L"");
}

// A file dialog that refuses a name, or asks about it, shows a box over itself: the box is
// answered No, which ends any box, and the dialog is cancelled.
HWND questioning_dialog = nullptr;
bool questioned = false;
UINT_PTR question_timer = 0;
void NoteAQuestionFrom(HWND dialog) {
  questioning_dialog = dialog;
  questioned = false;
  question_timer = ::SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR timer, DWORD) {
    HWND const box = BoxOver(questioning_dialog);
    if (box == nullptr) return;
    ::KillTimer(nullptr, timer);
    questioned = true;
    ::PostMessageW(box, WM_COMMAND, IDNO, 0);
    ::PostMessageW(questioning_dialog, WM_COMMAND, IDCANCEL, 0);
  });
}

// The system's dialog as each "..." button asks for it: its title, the two filters with text files
// first; a name of no existing file refused by the inputs' dialogs and taken by the destination's,
// which takes an existing file as well without asking about replacing it.
TEST(CDialog1, ShowsItsTitleAndFiltersAndTakesANewNameOnlyForTheDestination) {
  const test::TempDir folder;
  test::WriteBytes(folder / "old.txt", "x");
  const struct {
    const char* name;
    const BrowseTarget& target;
    const wchar_t* title;
    const char* file;
    bool taken;
  } rows[] = {
      {"items, a new name", kBrowseItems, L"Item data file", "new.txt", false},
      {"source, a new name", kBrowseSource, L"Source recipe file (C2)", "new.txt", false},
      {"destination, a new name", kBrowseDest, L"Destination recipe file (C1)", "new.txt", true},
      {"destination, an old file", kBrowseDest, L"Destination recipe file (C1)", "old.txt", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::wstring file = (folder / row.file).wstring();
    std::wstring title;
    std::vector<std::wstring> filters;
    WhenDialogOpens([&](HWND open) {
      title = WindowText(open);
      HWND const types = ::GetDlgItem(open, cmb1);
      const auto count = ::SendMessageW(types, CB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < count; ++i) {
        const auto item = static_cast<WPARAM>(i);
        std::wstring text(
            static_cast<std::size_t>(::SendMessageW(types, CB_GETLBTEXTLEN, item, 0)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            ::SendMessageW(types, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(text.data()))));
        filters.push_back(text);
      }
      HWND name = ::GetDlgItem(open, cmb13);
      if (name == nullptr) name = ::GetDlgItem(open, edt1);
      ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
      ::PostMessageW(open, WM_COMMAND, IDOK, 0);
      NoteAQuestionFrom(open);
    });
    CDialog1 dialog;
    dialog.Show(nullptr, RequestFor(row.target));
    ::KillTimer(nullptr, question_timer);
    EXPECT_EQ(title, row.title);
    EXPECT_EQ(filters, (std::vector<std::wstring>{L"Text files (*.txt)", L"All files (*.*)"}));
    EXPECT_EQ(questioned, !row.taken);
    EXPECT_EQ(dialog.FileName(), row.taken ? file : L"");
    EXPECT_FALSE(fs::exists(folder / "new.txt"));
  }
}

}  // namespace
}  // namespace recipe::ui::win32
