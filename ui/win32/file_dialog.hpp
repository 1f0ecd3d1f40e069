#pragma once

// The open-file dialog that the three "..." buttons share. FileDialog is what the window relies
// on: show it modally, then read one file name, the empty name when the user cancelled. CDialog1
// is the system's common open-file dialog; tests stand in through the same interface.

#include "ui/win32/win32_api.hpp"

#include <string>

namespace recipe::ui::win32 {

class FileDialog {
 public:
  virtual ~FileDialog() = default;

  // Shows the dialog over owner and returns once it is closed.
  virtual void ShowOpen(HWND owner) = 0;
  // The file chosen in the last ShowOpen, as a full path; empty when it was cancelled.
  virtual std::wstring FileName() const = 0;
};

// GetOpenFileNameW for an existing file. It opens where the last chosen file was, with that file
// selected, so that a file picked through one "..." button is where the next one starts. The
// working folder stays as it was: bare names in the path boxes keep naming files in the folder the
// program was started from.
class CDialog1 : public FileDialog {
 public:
  void ShowOpen(HWND owner) override;
  std::wstring FileName() const override { return file_name_; }

 private:
  std::wstring file_name_;
  std::wstring last_chosen_;
};

}  // namespace recipe::ui::win32
