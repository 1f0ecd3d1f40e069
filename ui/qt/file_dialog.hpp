#pragma once

// The open-file dialog that the three "..." buttons share. FileDialog is what the window relies
// on: show it modally, then read one file name, the empty name when the user cancelled. CDialog1
// is the real one; tests stand in through the same interface.

#include <QString>

namespace recipe::ui {

class FileDialog {
 public:
  virtual ~FileDialog() = default;

  // Shows the dialog and returns once it is closed.
  virtual void ShowOpen() = 0;
  // The file chosen in the last ShowOpen, as a full path; empty when it was cancelled.
  virtual QString FileName() const = 0;
};

// A modal dialog for opening an existing file, over the active window. It opens where the last
// chosen file was, so that a file picked through one "..." button is where the next one starts.
class CDialog1 : public FileDialog {
 public:
  void ShowOpen() override;
  QString FileName() const override { return file_name_; }

 private:
  QString file_name_;
  QString last_chosen_;
};

}  // namespace recipe::ui
