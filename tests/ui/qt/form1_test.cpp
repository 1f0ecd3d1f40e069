#include "ui/qt/form1.hpp"

#include "tests/support/gated_file_system.hpp"
#include "tests/support/test_support.hpp"
#include "ui/qt/progress_dialog.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace recipe::ui {
namespace {

namespace fs = std::filesystem;
using test::GatedFileSystem;

class RecordingBoxes : public MessageBoxes {
 public:
  explicit RecordingBoxes(std::vector<Message>& boxes) : boxes_(boxes) {}
  void ShowMessage(const Message& message) override { boxes_.push_back(message); }

 private:
  std::vector<Message>& boxes_;
};

// Answers each ShowOpen with the next name of a list, and notes what it was shown for.
class ScriptedDialog : public FileDialog {
 public:
  ScriptedDialog(std::vector<QString>& answers, std::vector<std::u32string_view>& targets)
      : answers_(answers), targets_(targets) {}
  void ShowOpen(const BrowseTarget& target) override {
    targets_.push_back(target.title);
    name_ = answers_.empty() ? QString() : answers_.front();
    if (!answers_.empty()) answers_.erase(answers_.begin());
  }
  QString FileName() const override { return name_; }

 private:
  std::vector<QString>& answers_;
  std::vector<std::u32string_view>& targets_;
  QString name_;
};

ConversionSession::Settings OnFiles(FileSystem& files) {
  ConversionSession::Settings settings;
  settings.files = &files;
  return settings;
}

// Processes events until done() holds or ten seconds have passed: a run goes on on a thread of
// its own, and an access key clicks its button with a short animation.
bool WaitFor(const std::function<bool()>& done) {
  for (int waited = 0; !done() && waited < 10000; waited += 5) QTest::qWait(5);
  return done();
}

class Form1Test : public testing::Test {
 protected:
  Form1Test()
      : in_folder_(folder_.path()),
        form_(std::make_unique<ScriptedDialog>(answers_, dialog_targets_),
              std::make_unique<RecordingBoxes>(boxes_), OnFiles(files_)) {
    form_.show();
    form_.activateWindow();  // access keys work in the active window
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form_));
  }
  // A test that failed while it held a call of the run lets it go, so that the run can end.
  ~Form1Test() override { files_.Release(); }

  template <typename Widget>
  Widget* Control(const char* name) {
    auto* widget = form_.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // Copies a golden case's input files into the working folder.
  static void UseCase(const char* name) {
    for (const char* file : {"item_pch.txt", "recipe_client.txt"}) {
      fs::copy_file(fs::path(RECIPE_CASES_DIR) / name / file, file,
                    fs::copy_options::overwrite_existing);
    }
  }

  QString Log() { return Control<QPlainTextEdit>("Text1")->toPlainText(); }
  QStringList Recipes() {
    QStringList names;
    const QAbstractItemModel* model = Control<QListView>("LSTRecipes")->model();
    for (int row = 0; row < model->rowCount(); ++row)
      names << model->index(row, 0).data().toString();
    return names;
  }

  // Clicks GO! and waits until the run has ended.
  void RunAndWait() {
    QTest::mouseClick(Control<QPushButton>("CMDLoadRecipes"), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return !form_.Running(); }));
  }

  test::TempDir folder_;
  test::ScopedWorkingDirectory in_folder_;
  std::vector<Message> boxes_;
  std::vector<QString> answers_;
  std::vector<std::u32string_view> dialog_targets_;
  GatedFileSystem files_;
  Form1 form_;
};

TEST_F(Form1Test, StartsWithTheLayoutAndItsDefaults) {
  EXPECT_EQ(form_.windowTitle(), QStringLiteral("Tarvek's C2 Recipe converter 0.2b"));
  EXPECT_EQ(form_.size(), QSize(498, 302));  // 7470 x 4530 twips
  EXPECT_EQ(form_.minimumSize(), form_.maximumSize());
  EXPECT_FALSE(form_.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(form_.windowIcon().isNull());
  EXPECT_EQ(Log(), QString());
  EXPECT_TRUE(Recipes().isEmpty());
  EXPECT_EQ(Control<QLineEdit>("TXTDataFile")->text(), QStringLiteral("item_pch.txt"));
  EXPECT_EQ(Control<QLineEdit>("TXTSource")->text(), QStringLiteral("recipe_client.txt"));
  EXPECT_EQ(Control<QLineEdit>("TXTDest")->text(), QStringLiteral("recipe.txt"));
  EXPECT_EQ(Control<QPushButton>("CMDLoadRecipes")->text(), QStringLiteral("&GO!"));
  EXPECT_EQ(Control<QPushButton>("CMDQuit")->text(), QStringLiteral("&Exit"));

  // Left, top, width and height in twips; 15 twips a pixel.
  const struct {
    const char* name;
    int left, top, width, height;
  } controls[] = {
      {"Text1", 3120, 360, 4095, 3375},         {"TXTDataFile", 120, 360, 2055, 285},
      {"CMDBrowseData", 2400, 360, 375, 285},   {"TXTSource", 120, 1080, 2055, 285},
      {"CMDBrowseC2", 2400, 1080, 375, 285},    {"TXTDest", 120, 1800, 2055, 285},
      {"CMDBrowseC1", 2400, 1800, 375, 285},    {"LSTRecipes", 120, 2760, 2655, 1620},
      {"CMDLoadRecipes", 3600, 3960, 855, 375}, {"CMDQuit", 5520, 3960, 855, 375},
  };
  for (const auto& control : controls) {
    SCOPED_TRACE(control.name);
    EXPECT_EQ(Control<QWidget>(control.name)->geometry(),
              QRect(control.left / 15, control.top / 15, control.width / 15, control.height / 15));
  }
  // Labels stand where the layout puts them and take the size of their captions.
  const struct {
    const char* name;
    const char* caption;
    int left, top;
  } labels[] = {{"Label1", "Data File:", 120, 120},
                {"Label2", "Source (C2)", 120, 840},
                {"Label3", "Dest.(C1)", 120, 1560},
                {"Label4", "Status", 3120, 120},
                {"Label5", "Recipes Read", 120, 2520}};
  for (const auto& label : labels) {
    SCOPED_TRACE(label.name);
    auto* widget = Control<QLabel>(label.name);
    EXPECT_EQ(widget->text(), QString::fromLatin1(label.caption));
    EXPECT_EQ(widget->pos(), QPoint(label.left / 15, label.top / 15));
    EXPECT_EQ(widget->size(), widget->sizeHint());
    EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus);
  }
  auto* log = Control<QPlainTextEdit>("Text1");
  EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(log->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_FALSE(log->isReadOnly());
}

// With a 16 pt font the labels were cut off under the path boxes and the paths clipped; at 150 %
// (QT_SCALE_FACTOR, in a test run of its own) the list's bottom border was not drawn. Whatever the
// font and the scale, no label overlaps the box it names, and every text has room.
TEST(Form1Layout, EveryTextHasRoomWhateverTheFontAndTheScale) {
  for (const int points : {0, 16}) {
    SCOPED_TRACE(points);
    const QFont standard = QApplication::font();
    if (points != 0) {
      QFont larger = standard;
      larger.setPointSize(points);
      QApplication::setFont(larger);
    }
    Form1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QFontMetrics metrics(form.font());
    for (const ControlLayout& layout : kForm1Controls) {
      SCOPED_TRACE(std::string(layout.name));
      auto* control = form.findChild<QWidget*>(
          QString::fromLatin1(layout.name.data(), static_cast<qsizetype>(layout.name.size())));
      ASSERT_NE(control, nullptr);
      const QString text = QString::fromStdU32String(std::u32string(layout.text)).remove(u'&');
      if (auto* label = qobject_cast<QLabel*>(control)) {
        EXPECT_EQ(label->size(), label->sizeHint());
        EXPECT_LT(label->geometry().bottom(), label->buddy()->geometry().top());
      } else if (qobject_cast<QLineEdit*>(control) != nullptr) {
        EXPECT_GE(control->height(), metrics.height() + 4);
      } else if (qobject_cast<QPushButton*>(control) != nullptr) {
        EXPECT_GE(control->height(), metrics.height() + 4);
        EXPECT_GE(control->width(), metrics.horizontalAdvance(text) + 8);
      }
      EXPECT_TRUE(form.rect().contains(control->geometry()));
    }
    // The list's frame is drawn to its last row: its bottom line is darker than the window.
    auto* list = form.findChild<QListView*>(QStringLiteral("LSTRecipes"));
    const QImage image = form.grab().toImage();
    const double ratio = image.devicePixelRatio();
    const int x = static_cast<int>((list->x() + 20) * ratio);
    const int bottom = static_cast<int>((list->geometry().bottom() + 1) * ratio) - 1;
    const int window =
        qGray(image.pixel(x, static_cast<int>((list->geometry().bottom() + 3) * ratio)));
    int darkest = 255;
    for (int y = bottom - 1; y <= bottom; ++y)
      darkest = std::min(darkest, qGray(image.pixel(x, y)));
    EXPECT_LT(darkest, window) << "at " << ratio << " device pixels a pixel";
    QApplication::setFont(standard);
  }
}

TEST_F(Form1Test, TabVisitsTheControlsInTheirOrder) {
  auto* log = Control<QPlainTextEdit>("Text1");
  log->setFocus();
  ASSERT_TRUE(log->hasFocus());
  const char* const order[] = {"TXTDataFile", "CMDBrowseData", "TXTSource",  "CMDBrowseC2",
                               "TXTDest",     "CMDBrowseC1",   "LSTRecipes", "CMDLoadRecipes",
                               "CMDQuit",     "Text1"};
  for (const char* name : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
  }
  EXPECT_EQ(log->toPlainText(), QString());  // Tab moved on instead of typing a TAB
}

TEST_F(Form1Test, GoAndAltGStartARunAndEnterDoesNot) {
  // Without an item data file every run ends at once with its box.
  QTest::keyClick(Control<QLineEdit>("TXTDataFile"), Qt::Key_Return);
  QTest::keyClick(Control<QLineEdit>("TXTSource"), Qt::Key_Enter);
  EXPECT_TRUE(boxes_.empty());
  RunAndWait();
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(boxes_[0].text, U"DataFile not found.");
  EXPECT_EQ(boxes_[0].title, U"Error");
  EXPECT_EQ(boxes_[0].severity, Severity::kError);
  QTest::keyClick(Control<QLineEdit>("TXTDest"), Qt::Key_G, Qt::AltModifier);
  EXPECT_TRUE(WaitFor([&] { return boxes_.size() == 2; }));
}

// The window shows what the session gives it: the log whole and scrolled to its end, the list, the
// box. Runs, their logs, lists and boxes as such are the session's tests.
TEST_F(Form1Test, ShowsARunsLogListAndBox) {
  UseCase("worked_example");
  RunAndWait();
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(boxes_[0].text, U"Converted 1 Recipes.");
  EXPECT_EQ(boxes_[0].title, U"Tarvek Recipe Converter");
  EXPECT_EQ(boxes_[0].severity, Severity::kInformation);
  const QRegularExpression expected_log(
      QStringLiteral("^5 Items read\\.\\nFile opened: recipe_client\\.txt \\(167 bytes\\)\\n"
                     "Conversion start: [0-9:]+\\nConversion finished: [0-9:]+\\n$"));
  EXPECT_TRUE(expected_log.match(Log()).hasMatch()) << Log().toStdString();
  EXPECT_EQ(Recipes(), QStringList{QStringLiteral("craft_small_crate")});
  EXPECT_EQ(test::ReadBytes("recipe.txt"),
            test::ReadBytes(fs::path(RECIPE_CASES_DIR) / "worked_example/expected/recipe.txt"));
  const QScrollBar* scroll = Control<QPlainTextEdit>("Text1")->verticalScrollBar();
  EXPECT_EQ(scroll->value(), scroll->maximum());  // the last lines are in view
}

// The session takes the log from the box as its lines end, CR LF, and gives it back so.
TEST_F(Form1Test, TextTypedIntoTheLogGoesToTheSessionAndBack) {
  QTest::keyClicks(Control<QPlainTextEdit>("Text1"), QStringLiteral("my notes"));
  QTest::keyClick(Control<QPlainTextEdit>("Text1"), Qt::Key_Return);
  QTest::keyClicks(Control<QPlainTextEdit>("Text1"), QStringLiteral("more"));
  UseCase("worked_example");
  fs::remove("item_pch.txt");
  RunAndWait();
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(Log(), QStringLiteral("my notes\nmore"));
}

TEST_F(Form1Test, BrowsingFillsOnlyItsOwnBox) {
  answers_ = {QStringLiteral("/data/recipes/source.txt"), QString()};
  QTest::mouseClick(Control<QPushButton>("CMDBrowseC2"), Qt::LeftButton);
  EXPECT_EQ(Control<QLineEdit>("TXTSource")->text(), QStringLiteral("/data/recipes/source.txt"));
  EXPECT_EQ(Control<QLineEdit>("TXTDataFile")->text(), QStringLiteral("item_pch.txt"));
  EXPECT_EQ(Control<QLineEdit>("TXTDest")->text(), QStringLiteral("recipe.txt"));
  QTest::mouseClick(Control<QPushButton>("CMDBrowseC1"), Qt::LeftButton);  // cancelled
  EXPECT_EQ(Control<QLineEdit>("TXTDest")->text(), QStringLiteral("recipe.txt"));
  QTest::mouseClick(Control<QPushButton>("CMDBrowseData"), Qt::LeftButton);
  // Each button shows the dialog for its own file.
  EXPECT_EQ(dialog_targets_, (std::vector<std::u32string_view>{
                                 kBrowseSource.title, kBrowseDest.title, kBrowseItems.title}));
}

// A screen reader found no names: the path boxes had no label, every browse button was "...".
TEST_F(Form1Test, ScreenReadersNameEveryControl) {
  const struct {
    const char* control;
    const char* name;
  } rows[] = {
      {"TXTDataFile", "Data File:"},
      {"TXTSource", "Source (C2)"},
      {"TXTDest", "Dest.(C1)"},
      {"CMDBrowseData", "Browse for the item data file"},
      {"CMDBrowseC2", "Browse for the source recipe file"},
      {"CMDBrowseC1", "Browse for the destination recipe file"},
      {"Text1", "Status"},
      {"LSTRecipes", "Recipes Read"},
      {"CMDLoadRecipes", "GO!"},
      {"CMDQuit", "Exit"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.control);
    QAccessibleInterface* accessible =
        QAccessible::queryAccessibleInterface(Control<QWidget>(row.control));
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(row.name));
  }
  // A long path shows whole in its box's tooltip.
  const QString long_path = QStringLiteral("/data/") + QString(200, QLatin1Char('x')) + ".txt";
  Control<QLineEdit>("TXTSource")->setText(long_path);
  EXPECT_EQ(Control<QLineEdit>("TXTSource")->toolTip(), long_path);
}

// A source of 20 000 recipes: long enough to show the progress, short enough for a test.
void UseLongSource() {
  std::string source;
  const auto line = test::ReadBytes("recipe_client.txt").value();
  for (int i = 0; i < 20000; ++i) source += line;
  test::WriteBytes("recipe_client.txt", source);
  test::WriteBytes("recipe.txt", "an old destination line\r\n");
}

// The whole run went on inside the click: the window painted nothing for half a second, and its
// progress dialog kept it alive through an event loop of its own.
TEST_F(Form1Test, TheWindowAnswersDuringARunAndCancelLeavesEverythingAsItWas) {
  UseCase("worked_example");
  UseLongSource();
  form_.SetProgressDelay(std::chrono::milliseconds(0));
  files_.Hold(GatedFileSystem::Call::kSourceRead, 2);  // the run stands still part of the way
  QTest::mouseClick(Control<QPushButton>("CMDLoadRecipes"), Qt::LeftButton);
  // The click has returned; the run goes on, and the window with it.
  EXPECT_TRUE(form_.Running());
  EXPECT_FALSE(Control<QPushButton>("CMDLoadRecipes")->isEnabled());
  EXPECT_TRUE(Control<QPlainTextEdit>("Text1")->isReadOnly());
  ProgressDialog* progress = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    progress = form_.findChild<ProgressDialog*>();
    return progress != nullptr && progress->isVisible();
  }));
  EXPECT_EQ(progress->windowTitle(), QStringLiteral("Tarvek Recipe Converter"));
  EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
  QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
  files_.Release();
  ASSERT_TRUE(WaitFor([&] { return !form_.Running(); }));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(Recipes().isEmpty());
  EXPECT_EQ(test::ReadBytes("recipe.txt"), "an old destination line\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
  const QStringList lines = Log().split(u'\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.back().startsWith(QStringLiteral("Conversion cancelled: ")))
      << lines.back().toStdString();
  EXPECT_EQ(form_.findChild<ProgressDialog*>(), nullptr);
  EXPECT_TRUE(Control<QPushButton>("CMDLoadRecipes")->isEnabled());
  EXPECT_FALSE(Control<QPlainTextEdit>("Text1")->isReadOnly());
}

// Closing the window during a run was ignored, and the close request lost.
TEST_F(Form1Test, ClosingDuringARunStopsItAndThenCloses) {
  UseCase("worked_example");
  UseLongSource();
  files_.Hold(GatedFileSystem::Call::kSourceRead, 2);  // the run stands still part of the way
  QTest::mouseClick(Control<QPushButton>("CMDLoadRecipes"), Qt::LeftButton);
  ASSERT_TRUE(form_.Running());
  EXPECT_FALSE(form_.close());  // not yet: the run stops first
  files_.Release();
  ASSERT_TRUE(WaitFor([&] { return !form_.isVisible(); }));
  EXPECT_FALSE(form_.Running());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(test::ReadBytes("recipe.txt"), "an old destination line\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
}

// Counts the progress dialogs made as children of a widget.
class ProgressWatcher : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildPolished &&
        qobject_cast<ProgressDialog*>(static_cast<QChildEvent*>(event)->child()) != nullptr) {
      ++made;
    }
    return QObject::eventFilter(watched, event);
  }
  int made = 0;
};

TEST_F(Form1Test, AShortRunShowsNoProgress) {
  UseCase("worked_example");
  ProgressWatcher watcher;
  form_.installEventFilter(&watcher);
  RunAndWait();
  form_.removeEventFilter(&watcher);
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(watcher.made, 0);
  // The watcher sees one when there is one.
  UseLongSource();
  form_.installEventFilter(&watcher);
  form_.SetProgressDelay(std::chrono::milliseconds(0));
  RunAndWait();
  form_.removeEventFilter(&watcher);
  EXPECT_EQ(watcher.made, 1);
}

TEST_F(Form1Test, ExitClosesTheWindow) {
  QTest::keyClick(&form_, Qt::Key_E, Qt::AltModifier);
  EXPECT_TRUE(WaitFor([&] { return !form_.isVisible(); }));
}

}  // namespace
}  // namespace recipe::ui
