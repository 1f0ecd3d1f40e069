#include "ui/qt/form1.hpp"

#include "engine/item_table.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace recipe::ui {
namespace {

namespace fs = std::filesystem;

struct Box {
  std::u32string text;
  std::u32string title;
  MessageStyle style;
};

class RecordingBoxes : public MessageBoxes {
 public:
  explicit RecordingBoxes(std::vector<Box>& boxes) : boxes_(boxes) {}
  void ShowMessage(std::u32string_view text, std::u32string_view title,
                   MessageStyle style) override {
    boxes_.push_back({std::u32string(text), std::u32string(title), style});
  }

 private:
  std::vector<Box>& boxes_;
};

// Answers each ShowOpen with the next name of a list.
class ScriptedDialog : public FileDialog {
 public:
  explicit ScriptedDialog(std::vector<QString>& answers) : answers_(answers) {}
  void ShowOpen() override {
    name_ = answers_.empty() ? QString() : answers_.front();
    if (!answers_.empty()) answers_.erase(answers_.begin());
  }
  QString FileName() const override { return name_; }

 private:
  std::vector<QString>& answers_;
  QString name_;
};

// Processes events until done() holds or a second has passed: an access key clicks its button
// with a short animation.
bool WaitFor(const std::function<bool()>& done) {
  for (int waited = 0; !done() && waited < 1000; waited += 10) QTest::qWait(10);
  return done();
}

class Form1Test : public testing::Test {
 protected:
  Form1Test()
      : in_folder_(folder_.path()),
        form_(*table_, std::make_unique<ScriptedDialog>(answers_),
              std::make_unique<RecordingBoxes>(boxes_)) {
    form_.show();
    form_.activateWindow();  // access keys work in the active window
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form_));
  }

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

  test::TempDir folder_;
  test::ScopedWorkingDirectory in_folder_;
  std::unique_ptr<ItemTable> table_ = std::make_unique<ItemTable>();
  std::vector<Box> boxes_;
  std::vector<QString> answers_;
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
  QTest::mouseClick(Control<QPushButton>("CMDLoadRecipes"), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(boxes_[0].text, U"DataFile not found.");
  EXPECT_EQ(boxes_[0].title, U"Error");
  EXPECT_EQ(boxes_[0].style, MessageStyle::kCritical);
  QTest::keyClick(Control<QLineEdit>("TXTDest"), Qt::Key_G, Qt::AltModifier);
  EXPECT_TRUE(WaitFor([&] { return boxes_.size() == 2; }));
}

TEST_F(Form1Test, RunsAConversionAndListsItsRecipes) {
  UseCase("worked_example");
  QTest::mouseClick(Control<QPushButton>("CMDLoadRecipes"), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(boxes_[0].text, U"Converted 1 Recipes.");
  EXPECT_EQ(boxes_[0].title, U"Tarvek Recipe Converter");
  EXPECT_EQ(boxes_[0].style, MessageStyle::kInformation);
  const QRegularExpression expected_log(
      QStringLiteral("^5 Items read\\.\\nFile opened: recipe_client\\.txt \\(167 bytes\\)\\n"
                     "Conversion start: [0-9:]+\\nConversion finished: [0-9:]+\\n$"));
  EXPECT_TRUE(expected_log.match(Log()).hasMatch()) << Log().toStdString();
  EXPECT_EQ(Recipes(), QStringList{QStringLiteral("craft_small_crate")});
  EXPECT_EQ(test::ReadBytes("recipe.txt"),
            test::ReadBytes(fs::path(RECIPE_CASES_DIR) / "worked_example/expected/recipe.txt"));
  const QScrollBar* scroll = Control<QPlainTextEdit>("Text1")->verticalScrollBar();
  EXPECT_EQ(scroll->value(), scroll->maximum());  // the last lines are in view

  // A second run lists the names again and its box counts both runs.
  QTest::mouseClick(Control<QPushButton>("CMDLoadRecipes"), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 2U);
  EXPECT_EQ(boxes_[1].text, U"Converted 2 Recipes.");
  EXPECT_EQ(Recipes().size(), 2);
  EXPECT_EQ(Log().count(QStringLiteral("Items read")), 1);  // the log holds the last run only
}

TEST_F(Form1Test, ARunThatCannotWriteKeepsTheListAndTheWindowGoesOn) {
  UseCase("worked_example");
  QTest::mouseClick(Control<QPushButton>("CMDLoadRecipes"), Qt::LeftButton);
  ASSERT_EQ(Recipes().size(), 1);
  Control<QLineEdit>("TXTDest")->setText(QStringLiteral("missing/recipe.txt"));
  QTest::mouseClick(Control<QPushButton>("CMDLoadRecipes"), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 2U);
  EXPECT_EQ(boxes_[1].text, U"Cannot write missing/recipe.txt: No such file or directory");
  EXPECT_EQ(boxes_[1].style, MessageStyle::kCritical);
  EXPECT_EQ(Recipes().size(), 1);  // nothing of the failed run is listed
  EXPECT_TRUE(Log().startsWith(QStringLiteral("5 Items read.\nFile opened: ")));
  EXPECT_FALSE(Log().contains(QStringLiteral("Conversion finished")));

  Control<QLineEdit>("TXTDest")->setText(QStringLiteral("recipe.txt"));
  QTest::mouseClick(Control<QPushButton>("CMDLoadRecipes"), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 3U);
  EXPECT_EQ(boxes_[2].text, U"Converted 2 Recipes.");
  EXPECT_EQ(Recipes().size(), 2);
}

TEST_F(Form1Test, AStoppedRunKeepsTheTextTypedIntoTheLog) {
  QTest::keyClicks(Control<QPlainTextEdit>("Text1"), QStringLiteral("my notes"));
  QTest::mouseClick(Control<QPushButton>("CMDLoadRecipes"), Qt::LeftButton);
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(Log(), QStringLiteral("my notes"));
}

TEST_F(Form1Test, BrowsingFillsOnlyItsOwnBox) {
  answers_ = {QStringLiteral("/data/recipes/source.txt"), QString()};
  QTest::mouseClick(Control<QPushButton>("CMDBrowseC2"), Qt::LeftButton);
  EXPECT_EQ(Control<QLineEdit>("TXTSource")->text(), QStringLiteral("/data/recipes/source.txt"));
  EXPECT_EQ(Control<QLineEdit>("TXTDataFile")->text(), QStringLiteral("item_pch.txt"));
  EXPECT_EQ(Control<QLineEdit>("TXTDest")->text(), QStringLiteral("recipe.txt"));
  QTest::mouseClick(Control<QPushButton>("CMDBrowseC1"), Qt::LeftButton);  // cancelled
  EXPECT_EQ(Control<QLineEdit>("TXTDest")->text(), QStringLiteral("recipe.txt"));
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

TEST_F(Form1Test, ALongRunShowsItsProgressAndCancelLeavesEverythingAsItWas) {
  UseCase("worked_example");
  std::string source;
  const auto line = test::ReadBytes("recipe_client.txt").value();
  for (int i = 0; i < 20000; ++i) source += line;
  test::WriteBytes("recipe_client.txt", source);
  test::WriteBytes("recipe.txt", "an old destination line\r\n");
  form_.SetProgressDelay(std::chrono::milliseconds(0));
  bool shown = false;
  // The first progress update shows the dialog; Cancel is pressed as soon as it is up.
  QTimer::singleShot(0, [&] {
    auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(progress, nullptr);
    shown = progress->isVisible();
    QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
  });
  QTest::mouseClick(Control<QPushButton>("CMDLoadRecipes"), Qt::LeftButton);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(Recipes().isEmpty());
  EXPECT_EQ(test::ReadBytes("recipe.txt"), "an old destination line\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
  const QStringList lines = Log().split(u'\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.back().startsWith(QStringLiteral("Conversion cancelled: "))) << lines.back().toStdString();
  EXPECT_EQ(form_.findChild<QProgressDialog*>(), nullptr);
}

// Counts the progress dialogs made as children of a widget.
class ProgressWatcher : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ChildPolished &&
        qobject_cast<QProgressDialog*>(static_cast<QChildEvent*>(event)->child()) != nullptr) {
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
  QTest::mouseClick(Control<QPushButton>("CMDLoadRecipes"), Qt::LeftButton);
  form_.removeEventFilter(&watcher);
  ASSERT_EQ(boxes_.size(), 1U);
  EXPECT_EQ(watcher.made, 0);
  // The watcher sees one when there is one.
  form_.installEventFilter(&watcher);
  form_.SetProgressDelay(std::chrono::milliseconds(0));
  QTest::mouseClick(Control<QPushButton>("CMDLoadRecipes"), Qt::LeftButton);
  form_.removeEventFilter(&watcher);
  EXPECT_EQ(watcher.made, 1);
}

TEST_F(Form1Test, ExitClosesTheWindow) {
  QTest::keyClick(&form_, Qt::Key_E, Qt::AltModifier);
  EXPECT_TRUE(WaitFor([&] { return !form_.isVisible(); }));
}

}  // namespace
}  // namespace recipe::ui
