/*
 * Opens the application's file dialogs and message boxes and plays the user in them. Since a modal
 * call blocks until its dialog closes, a test first schedules an action with WhenModalOpens, then
 * makes the call. The action inspects the open dialog and closes it, and the test checks what was
 * noted once the call has returned.
 */
#include "tests/support/test_support.hpp"
#include "ui/qt/file_dialog.hpp"
#include "ui/qt/message_boxes.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

namespace recipe::ui {
namespace {

// Runs act on the modal widget that the next call opens, once it is open.
void WhenModalOpens(std::function<void(QWidget*)> act) {
  // The timer fires only when an event loop runs, here the modal dialog's own, so this must come
  // before the call that opens it. The actions may hold the test's locals by reference because
  // they run before that call returns.
  QTimer::singleShot(0, [act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    act(modal);
  });
}

TEST(CDialog1, OpensWhereTheLastFileWasAndReportsNothingWhenCancelled) {
  const test::TempDir folder;
  // The file has to exist, since the item dialog accepts existing files only.
  test::WriteBytes(folder / "items.txt", "x");
  const QString chosen = QString::fromStdString((folder / "items.txt").string());
  CDialog1 dialog;
  WhenModalOpens([&](QWidget* modal) {
    auto* file_dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(file_dialog, nullptr);
    file_dialog->selectFile(chosen);
    static_cast<QDialog*>(file_dialog)->accept();  // public as a QDialog
  });
  dialog.ShowOpen(kBrowseItems);
  EXPECT_EQ(dialog.FileName(), chosen);

  QString opened_at;
  WhenModalOpens([&](QWidget* modal) {
    auto* file_dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(file_dialog, nullptr);
    // With nothing selected, value(0) gives an empty string, and the comparison below fails
    // instead of reading past the list.
    opened_at = file_dialog->selectedFiles().value(0);
    file_dialog->reject();
  });
  dialog.ShowOpen(kBrowseSource);
  EXPECT_EQ(opened_at, chosen);  // the next use starts at the file chosen last
  // Cancelling clears the name of the earlier choice, though the dialog still remembers where to
  // start.
  EXPECT_EQ(dialog.FileName(), QString());
}

// Every dialog was titled "Open" and offered only all files, and the destination's refused a new
// name with "File not found".
TEST(CDialog1, EachFileHasItsTitleAndOnlyTheInputsMustExist) {
  const test::TempDir folder;
  const QString new_file = QString::fromStdString((folder / "new recipe.txt").string());
  const struct {
    const BrowseTarget& target;
    const char* title;
    QFileDialog::FileMode mode;
  } rows[] = {
      {kBrowseItems, "Item data file", QFileDialog::ExistingFile},
      {kBrowseSource, "Source recipe file (C2)", QFileDialog::ExistingFile},
      {kBrowseDest, "Destination recipe file (C1)", QFileDialog::AnyFile},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.title);
    CDialog1 dialog;
    bool asks_before_replacing = true;
    WhenModalOpens([&](QWidget* modal) {
      auto* file_dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(file_dialog, nullptr);
      EXPECT_EQ(file_dialog->windowTitle(), QString::fromUtf8(row.title));
      EXPECT_EQ(file_dialog->fileMode(), row.mode);
      EXPECT_EQ(file_dialog->nameFilters(), (QStringList{QStringLiteral("Text files (*.txt)"),
                                                         QStringLiteral("All files (*)")}));
      // The option turns the question off, so its absence means that the dialog asks.
      asks_before_replacing = !file_dialog->testOption(QFileDialog::DontConfirmOverwrite);
      if (row.target.must_exist) {
        file_dialog->reject();  // a name that is not there it refuses, as its file mode says
        return;
      }
      // This file was never created: accepting it shows that a destination may be new.
      file_dialog->selectFile(new_file);
      static_cast<QDialog*>(file_dialog)->accept();
    });
    dialog.ShowOpen(row.target);
    if (row.target.must_exist) {
      EXPECT_EQ(dialog.FileName(), QString());
    } else {
      EXPECT_EQ(dialog.FileName(), new_file);
      EXPECT_FALSE(asks_before_replacing);
    }
  }
}

TEST(ModalMessageBoxes, ShowTheSeverityAndCopyTitleAndTextWithCtrlC) {
  const struct {
    Severity severity;
    QMessageBox::Icon icon;
  } rows[] = {{Severity::kError, QMessageBox::Critical},
              {Severity::kWarning, QMessageBox::Warning},
              {Severity::kInformation, QMessageBox::Information}};
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.severity));
    // All rows expect the same text, so a copy left by the row before would hide a failed one.
    QGuiApplication::clipboard()->clear();
    // No row expects this icon, so a box that was never examined fails the check.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    WhenModalOpens([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      icon = box->icon();
      buttons = box->standardButtons();
      // The keys must arrive while the box is open, hence before accept. The clipboard then holds
      // the title, a blank line and the text, with its angle brackets kept as plain characters.
      QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
      box->accept();
    });
    ModalMessageBoxes().ShowMessage(
        {U"Cannot open <a>.txt: Permission denied", U"Error", row.severity});
    EXPECT_EQ(icon, row.icon);
    EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Error\n\nCannot open <a>.txt: Permission denied"));
  }
}

}  // namespace
}  // namespace recipe::ui
