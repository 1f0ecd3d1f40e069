#pragma once

// Form1 on Qt 6 Widgets: the three path boxes with their "..." buttons, the list of converted
// recipes, the status log and the "&GO!" and "&Exit" buttons, built from the form's layout table.
// The window is a view of its conversion session: "&GO!" hands the run to the session, which
// converts on a thread of its own and brings the run's events back through a queued call, so the
// window paints and answers throughout; the session decides what the log, the list, the progress
// and the boxes show, and the window shows it.

#include "session/conversion_session.hpp"
#include "ui/form1_layout.hpp"
#include "ui/qt/file_dialog.hpp"
#include "ui/qt/message_boxes.hpp"

#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;

namespace recipe::ui {

class ProgressDialog;
class RecipeListModel;

class Form1 : public QWidget, private SessionView {
  Q_OBJECT

 public:
  // The window with the real open-file dialog and message boxes, its runs on the system's files.
  Form1();
  // The same with stand-ins for the dialog and the boxes, and the session's settings.
  Form1(std::unique_ptr<FileDialog> dialog, std::unique_ptr<MessageBoxes> boxes,
        ConversionSession::Settings settings = {});
  ~Form1() override;

  // How long a run goes before its progress shows, with a Cancel button (half a second).
  void SetProgressDelay(std::chrono::milliseconds delay) { session_.SetProgressDelay(delay); }
  bool Running() const { return session_.Running(); }

 protected:
  // Closing during a run stops the run and closes the window once it has ended.
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormLoad();
  void CMDLoadRecipesClick();
  void CMDQuitClick();
  void Browse(QLineEdit* box, const BrowseTarget& target);

  // A control as the layout describes it, without its name.
  QWidget* MakeControl(const ControlLayout& layout);
  template <typename Widget>
  Widget* Find(std::string_view name) const {
    return findChild<Widget*>(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                              Qt::FindDirectChildrenOnly);
  }

  // The window as the session sees it.
  Paths PathTexts() const override;
  std::u32string LogText() const override;
  void SetLogText(std::u32string_view text) override;
  void RecipesAdded(const NameList& list, std::size_t from) override;
  void SetRunning(bool running) override;
  void ShowProgress() override;
  void SetProgress(int step, bool cancellable) override;
  void CloseProgress() override;
  void ShowMessage(const Message& message) override;
  void CloseWindow() override;

  std::unique_ptr<FileDialog> dialog_;
  std::unique_ptr<MessageBoxes> boxes_;
  RecipeListModel* recipes_;
  // The layout's scale for the window's font (see twips.hpp).
  double scale_;
  ProgressDialog* progress_ = nullptr;
  QWidget* focus_before_run_ = nullptr;

  // The controls, named as in the layout.
  QPlainTextEdit* Text1;
  QLabel* Label1;
  QLineEdit* TXTDataFile;
  QPushButton* CMDBrowseData;
  QLabel* Label2;
  QLabel* Label3;
  QLineEdit* TXTSource;
  QPushButton* CMDBrowseC2;
  QLineEdit* TXTDest;
  QPushButton* CMDBrowseC1;
  QLabel* Label4;
  QListView* LSTRecipes;
  QPushButton* CMDLoadRecipes;
  QLabel* Label5;
  QPushButton* CMDQuit;

  // Last, so that it goes first: a run under way is stopped and waited for while the controls it
  // reports to still exist.
  ConversionSession session_;
};

}  // namespace recipe::ui
