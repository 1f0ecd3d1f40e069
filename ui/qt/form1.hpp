#pragma once

// Form1 on Qt 6 Widgets: the three path boxes with their "..." buttons, the list of converted
// recipes, the status log and the "&GO!" and "&Exit" buttons, built from the form's layout table.
// "&GO!" runs a conversion on the spot, blocking the window until it ends; the window is the run's
// host: the run reads the path boxes, writes the status log and adds to the recipe list through it.
// The log is collected while the run goes on and put into Text1 before each message box and at the
// end, so a long run costs one redraw, not one per line.

#include "engine/run_host.hpp"
#include "ui/form1_layout.hpp"
#include "ui/qt/file_dialog.hpp"
#include "ui/qt/message_boxes.hpp"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;

namespace recipe {
class ItemTable;
}

namespace recipe::ui {

class RecipeListModel;

class Form1 : public QWidget, private RunHost {
  Q_OBJECT

 public:
  // The window with the real open-file dialog and message boxes; table lives as long as the window.
  explicit Form1(ItemTable& table);
  // The same with stand-ins for the dialog and the boxes.
  Form1(ItemTable& table, std::unique_ptr<FileDialog> dialog, std::unique_ptr<MessageBoxes> boxes);
  ~Form1() override;

  // How long a run goes before its progress shows, with a Cancel button (half a second).
  void SetProgressDelay(std::chrono::milliseconds delay) { progress_delay_ = delay; }

 private:
  void FormLoad();
  void CMDLoadRecipesClick();
  void CMDQuitClick();
  void Browse(QLineEdit* target);

  // A control as the layout describes it, without its name.
  QWidget* MakeControl(const ControlLayout& layout);
  template <typename Widget>
  Widget* Find(std::string_view name) const {
    return findChild<Widget*>(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                              Qt::FindDirectChildrenOnly);
  }

  // What the run reads and writes of the window.
  std::u32string DataFilePath() const override;
  std::u32string SourcePath() const override;
  std::u32string DestPath() const override;
  void ReplaceLog(std::u32string_view text) override;
  void AppendLog(std::u32string_view text) override;
  void AppendRecipes(NameList&& names) override;
  std::int64_t RecipeCount() const override;
  void ShowMessage(std::u32string_view text, std::u32string_view title,
                   MessageStyle style) override;
  void ReportProgress(const RunProgress& progress) override;
  bool CancelRequested() override;

  // Puts the collected log into Text1, when it changed, and scrolls to its end.
  void ShowLog();

  ItemTable& table_;
  std::unique_ptr<FileDialog> dialog_;
  std::unique_ptr<MessageBoxes> boxes_;
  RecipeListModel* recipes_;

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

  // The log of the run under way: taken from Text1 when the run first appends to it, then kept
  // here until it is shown.
  QString log_;
  bool log_taken_ = false;
  bool log_changed_ = false;
  bool busy_ = false;

  // The progress of a long run, made once it has lasted progress_delay_.
  std::chrono::milliseconds progress_delay_{500};
  QElapsedTimer run_time_;
  QProgressDialog* progress_ = nullptr;
};

}  // namespace recipe::ui
