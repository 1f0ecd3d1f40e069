/*
 * Shows a session message as a modal box and returns once the user has closed it; the severity
 * picks the icon, and a subclass of the box answers the copy shortcut itself.
 */
#include "ui/qt/message_boxes.hpp"

#include "ui/qt/text.hpp"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>

namespace recipe::ui {
namespace {

class CopyableMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Copy)) {
      // The two newlines leave a blank line between title and text. Returning here keeps the base
      // class from handling the same key press.
      QGuiApplication::clipboard()->setText(windowTitle() + QStringLiteral("\n\n") + text());
      event->accept();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
};

QMessageBox::Icon IconOf(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return QMessageBox::Critical;
    case Severity::kWarning:
      return QMessageBox::Warning;
    case Severity::kInformation:
      return QMessageBox::Information;
  }
  // Reached by a value outside the three cases, which gets a box without an icon.
  return QMessageBox::NoIcon;
}

}  // namespace

void ModalMessageBoxes::ShowMessage(const Message& message) {
  CopyableMessageBox box(IconOf(message.severity), ToQString(message.title),
                         ToQString(message.text), QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);  // paths and quoted file text are shown as they are
  box.exec();
}

}  // namespace recipe::ui
