#pragma once

// The progress of a long run: a small window-modal dialog over the form with the product title,
// "Converting recipes...", a bar of the share of the source read and a Cancel button (Esc too),
// which is greyed out once the destination is being replaced. It only shows what it is told; it
// never runs an event loop of its own, so the session's events keep arriving in order.

#include <QDialog>
#include <functional>

class QProgressBar;
class QPushButton;

namespace recipe::ui {

class ProgressDialog : public QDialog {
  Q_OBJECT

 public:
  // cancel is called when the user asks to cancel.
  ProgressDialog(QWidget* parent, int steps, std::function<void()> cancel);

  void SetProgress(int step, bool cancellable);
  int Value() const;
  bool CancelEnabled() const;

 protected:
  void reject() override;  // Esc and the close box: Cancel, while it may be pressed

 private:
  QProgressBar* bar_;
  QPushButton* cancel_;
  std::function<void()> on_cancel_;
};

}  // namespace recipe::ui
