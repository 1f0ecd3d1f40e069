#include "ui/win32/file_dialog.hpp"

namespace recipe::ui::win32 {
namespace {

// Room for the longest path the system takes.
constexpr std::size_t kPathUnits = 32768;

}  // namespace

void CDialog1::ShowOpen(HWND owner) {
  std::wstring buffer = last_chosen_;
  buffer.resize(kPathUnits, L'\0');
  const std::size_t slash = last_chosen_.find_last_of(L"\\/");
  const std::wstring folder =
      slash == std::wstring::npos ? std::wstring() : last_chosen_.substr(0, slash + 1);

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = L"All files (*.*)\0*.*\0";
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                 OFN_NOCHANGEDIR | OFN_ENABLESIZING;
  if (::GetOpenFileNameW(&dialog)) {
    file_name_ = buffer.c_str();
    last_chosen_ = file_name_;
  } else {
    file_name_.clear();
  }
}

}  // namespace recipe::ui::win32
