#include "ui/qt/file_dialog.hpp"

#include "ui/qt/text.hpp"

#include <QApplication>
#include <QFileDialog>

namespace recipe::ui {

void CDialog1::ShowOpen(const BrowseTarget& target) {
  const QString title = ToQString(target.title);
  // "*" rather than "*.*" on systems where a file name need not hold a dot.
  const QString filters =
      ToQString(kTextFilesFilter) + QStringLiteral(";;") +
      ToQString(kAllFilesFilter).replace(QStringLiteral("*.*"), QStringLiteral("*"));
  // Given a file, the dialog opens in its folder with the file selected.
  file_name_ =
      target.must_exist
          ? QFileDialog::getOpenFileName(QApplication::activeWindow(), title, last_chosen_, filters)
          : QFileDialog::getSaveFileName(QApplication::activeWindow(), title, last_chosen_, filters,
                                         nullptr, QFileDialog::DontConfirmOverwrite);
  if (!file_name_.isEmpty()) last_chosen_ = file_name_;
}

}  // namespace recipe::ui
