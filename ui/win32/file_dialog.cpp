#include "ui/win32/file_dialog.hpp"

#include "ui/win32/wide_text.hpp"

#include <cassert>
#include <string_view>

namespace recipe::ui::win32 {
namespace {

// Room for the longest path the system takes.
constexpr std::size_t kPathUnits = 32768;

// Every dialog: the folder must exist, and the working folder stays.
constexpr DWORD kCommonFlags =
    OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ENABLESIZING;

// Appends a filter as the dialog takes it: its text, then the pattern the text names in brackets.
void AppendFilter(std::u32string_view text, std::wstring& filter) {
  const std::wstring shown = ToWide(text);
  const std::size_t open = shown.rfind(L'(');
  const std::size_t close = shown.rfind(L')');
  assert(open != std::wstring::npos && close != std::wstring::npos && open < close);
  filter += shown;
  filter += L'\0';
  filter.append(shown, open + 1, close - open - 1);
  filter += L'\0';
}

}  // namespace

FileDialogRequest RequestFor(const BrowseTarget& target) {
  FileDialogRequest request;
  request.title = ToWide(target.title);
  AppendFilter(kTextFilesFilter, request.filter);
  AppendFilter(kAllFilesFilter, request.filter);
  request.flags = kCommonFlags | (target.must_exist ? OFN_FILEMUSTEXIST : 0);
  request.save = !target.must_exist;
  return request;
}

void CDialog1::Show(HWND owner, const FileDialogRequest& request) {
  std::wstring buffer = last_chosen_;
  buffer.resize(kPathUnits, L'\0');
  const std::size_t slash = last_chosen_.find_last_of(L"\\/");
  const std::wstring folder =
      slash == std::wstring::npos ? std::wstring() : last_chosen_.substr(0, slash + 1);
  // The list of filters ends with an empty one.
  const std::wstring filter = request.filter + L'\0';

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrTitle = request.title.c_str();
  dialog.Flags = request.flags;
  const BOOL chosen = request.save ? ::GetSaveFileNameW(&dialog) : ::GetOpenFileNameW(&dialog);
  if (chosen) {
    file_name_ = buffer.c_str();
    last_chosen_ = file_name_;
  } else {
    file_name_.clear();
  }
}

}  // namespace recipe::ui::win32
