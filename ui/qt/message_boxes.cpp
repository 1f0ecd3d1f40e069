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
      QGuiApplication::clipboard()->setText(windowTitle() + QStringLiteral("\n\n") + text());
      event->accept();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
};

QMessageBox::Icon IconOf(MessageStyle style) {
  switch (style) {
    case MessageStyle::kCritical:
      return QMessageBox::Critical;
    case MessageStyle::kExclamation:
      return QMessageBox::Warning;
    case MessageStyle::kInformation:
      return QMessageBox::Information;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void ModalMessageBoxes::ShowMessage(std::u32string_view text, std::u32string_view title,
                                    MessageStyle style) {
  CopyableMessageBox box(IconOf(style), ToQString(title), ToQString(text), QMessageBox::Ok,
                         QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);  // paths and quoted file text are shown as they are
  box.exec();
}

}  // namespace recipe::ui
