/*
 * Shows how far a run has got and passes on the user's wish to cancel it. A click on the button
 * ends in reject(), as Esc does, and that calls the callback given at construction instead of
 * closing the dialog. The button's enabled state is the only record of whether cancelling is still
 * allowed.
 */
#include "ui/qt/progress_dialog.hpp"

#include "session/messages.hpp"
#include "ui/form1_layout.hpp"
#include "ui/qt/text.hpp"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace recipe::ui {

ProgressDialog::ProgressDialog(QWidget* parent, int steps, std::function<void()> cancel)
    : QDialog(parent), on_cancel_(std::move(cancel)) {
  setObjectName(QStringLiteral("Progress"));
  setWindowTitle(ToQString(kProductTitle));
  setWindowModality(Qt::WindowModal);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(ToQString(kProgressText), this));
  bar_ = new QProgressBar(this);
  bar_->setRange(0, steps);
  bar_->setValue(0);
  layout->addWidget(bar_);
  cancel_ = new QPushButton(ToQString(kCancelText), this);
  // Buttons in a QDialog are auto-default, so without this Enter could press Cancel.
  cancel_->setAutoDefault(false);
  layout->addWidget(cancel_, 0, Qt::AlignRight);
  connect(cancel_, &QPushButton::clicked, this, &ProgressDialog::reject);
}

void ProgressDialog::SetProgress(int step, bool cancellable) {
  bar_->setValue(step);
  cancel_->setEnabled(cancellable);
}

int ProgressDialog::Value() const { return bar_->value(); }

bool ProgressDialog::CancelEnabled() const { return cancel_->isEnabled(); }

void ProgressDialog::reject() {
  // The dialog stays until the run has ended; the session closes it.
  if (cancel_->isEnabled() && on_cancel_) on_cancel_();
}

}  // namespace recipe::ui
