#include "ui/qt/file_dialog.hpp"

#include <QApplication>
#include <QFileDialog>

namespace recipe::ui {

void CDialog1::ShowOpen() {
  // Given a file, the dialog opens in its folder with the file selected.
  file_name_ = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), last_chosen_);
  if (!file_name_.isEmpty()) last_chosen_ = file_name_;
}

}  // namespace recipe::ui
