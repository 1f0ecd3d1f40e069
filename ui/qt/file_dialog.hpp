#pragma once

// The file dialog that the three "..." buttons share. FileDialog is what the window relies on:
// show it modally for one of the three files, then read one file name, the empty name when the
// user cancelled. CDialog1 is the real one; tests stand in through the same interface.

#include "ui/form1_layout.hpp"

#include <QString>

namespace recipe::ui {

class FileDialog {
 public:
  virtual ~FileDialog() = default;

  // Shows the dialog for target and returns once it is closed.
  virtual void ShowOpen(const BrowseTarget& target) = 0;
  // The file chosen in the last ShowOpen, as a full path; empty when it was cancelled.
  virtual QString FileName() const = 0;
};

// A modal dialog over the active window, titled for its file: an existing file for the inputs, any
// name for the destination. It opens where the last chosen file was, so that a file picked through
// one "..." button is where the next one starts.
class CDialog1 : public FileDialog {
 public:
  void ShowOpen(const BrowseTarget& target) override;
  QString FileName() const override { return file_name_; }

 private:
  QString file_name_;
  QString last_chosen_;
};

}  // namespace recipe::ui
