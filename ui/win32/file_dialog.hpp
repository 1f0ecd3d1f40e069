#pragma once

// The file dialog that the three "..." buttons share. FileDialog is what the window relies on:
// show it modally for one of the form's files, then read one file name, the empty name when the
// user cancelled. What the window asks for is a FileDialogRequest, made from the form's
// description of the file (BrowseTarget): the title, the filters and the flags as the system's
// dialog takes them. CDialog1 is the system's common dialog; tests stand in through the same
// interface and see the request as the system would.

#include "ui/form1_layout.hpp"
#include "ui/win32/win32_api.hpp"

#include <string>

namespace recipe::ui::win32 {

// What one "..." button asks the system's dialog for: its title; its filters as the dialog takes
// them, each filter's text and then its pattern, each ending with a NUL; its OFN_ flags; and
// whether it is the dialog for saving, the one meant for naming a file that need not exist yet.
struct FileDialogRequest {
  std::wstring title;
  std::wstring filter;
  DWORD flags = 0;
  bool save = false;
};

// The request for one of the form's files, text files shown first. An input must be an existing
// file. The destination may be any name in an existing folder, and is not asked about replacing
// an old file: the run replaces it safely. No dialog changes the working folder, so that bare
// names in the path boxes keep naming files in the folder the program was started from.
FileDialogRequest RequestFor(const BrowseTarget& target);

class FileDialog {
 public:
  virtual ~FileDialog() = default;

  // Shows the dialog over owner and returns once it is closed.
  virtual void Show(HWND owner, const FileDialogRequest& request) = 0;
  // The file chosen in the last Show, as a full path; empty when it was cancelled.
  virtual std::wstring FileName() const = 0;
};

// GetOpenFileNameW, or GetSaveFileNameW for a request to save. It opens where the last chosen file
// was, with that file selected, so that a file picked through one "..." button is where the next
// one starts.
class CDialog1 : public FileDialog {
 public:
  void Show(HWND owner, const FileDialogRequest& request) override;
  std::wstring FileName() const override { return file_name_; }

 private:
  std::wstring file_name_;
  std::wstring last_chosen_;
};

}  // namespace recipe::ui::win32
