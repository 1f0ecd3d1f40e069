/*
 * Builds a fixed-size Qt window of path boxes, a log and a recipe list, and runs the conversion
 * from its GO button on the window's own thread. The click handler passes the window itself to
 * ConversionRun, together with the item table, the file system and the code page. Log text gathers
 * in log_ rather than in Text1, and ShowLog copies it across before a message box opens and once
 * more when the run is over. The flags busy_, log_taken_ and log_changed_ tie these steps
 * together, and the click handler resets them for each run.
 */
#include "ui/form1.hpp"

#include "engine/code_page.hpp"
#include "engine/conversion_run.hpp"
#include "engine/file_system.hpp"
#include "ui/recipe_list_model.hpp"
#include "ui/text.hpp"
#include "ui/twips.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <utility>

namespace recipe::ui {
namespace {

const QString kCaption = QStringLiteral("Tarvek's C2 Recipe converter " RECIPE_VERSION_TEXT);
const QString kIcon = QStringLiteral(":/recipe-converter.png");
const QString kBrowse = QStringLiteral("...");
const QString kBrowseData = QStringLiteral("Browse for the item data file");
const QString kBrowseSource = QStringLiteral("Browse for the source recipe file");
const QString kBrowseDest = QStringLiteral("Browse for the destination recipe file");

// A window with a caption, a system menu, minimise and close; no maximise, and a fixed size.
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// Shows the busy cursor for one scope.
class BusyCursor {
 public:
  // Qt keeps override cursors on a stack, so each push here needs exactly one pop. ShowMessage
  // pops and pushes in between, which leaves the count right for the destructor.
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  // A copy would pop the cursor stack a second time when it is destroyed.
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// Log lines end in CR LF; the text box shows each line on a line of its own.
QString DisplayedLog(std::u32string_view text) {
  QString shown = ToQString(text);
  // "a\r\nb\r\n" becomes "a\nb\n"; a CR or LF standing alone stays as it is.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

}  // namespace

Form1::Form1(ItemTable& table)
    : Form1(table, std::make_unique<CDialog1>(), std::make_unique<ModalMessageBoxes>()) {}

// Tests or other callers can pass their own dialog and boxes, which the window then owns. The list
// model is owned through its Qt parent instead, and LSTRecipes only refers to it.
Form1::Form1(ItemTable& table, std::unique_ptr<FileDialog> dialog,
             std::unique_ptr<MessageBoxes> boxes)
    : QWidget(nullptr, kWindowFlags),
      table_(table),
      dialog_(std::move(dialog)),
      boxes_(std::move(boxes)),
      recipes_(new RecipeListModel(this)) {
  setWindowTitle(kCaption);
  setWindowIcon(QIcon(kIcon));
  // A twip is 1/1440 inch, so at 96 dots per inch this is 7470 / 15 = 498 by 4530 / 15 = 302
  // pixels.
  setFixedSize(TwipsSize(7470, 4530));

  // The controls in their tab order, which is also the order Qt's focus chain takes.
  Text1 = new QPlainTextEdit(QStringLiteral("Text1"), this);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setGeometry(TwipsRect(3120, 360, 4095, 3375));
  Text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab leaves the box instead of typing a tab character, so the keyboard can get past the log.
  Text1->setTabChangesFocus(true);
  Label1 = MakeLabel("Label1", QStringLiteral("Data File:"), 120, 120);
  TXTDataFile = MakePathBox("TXTDataFile", kDefaultDataFilePath, 360);
  CMDBrowseData = MakeButton("CMDBrowseData", kBrowse, TwipsRect(2400, 360, 375, 285));
  Label2 = MakeLabel("Label2", QStringLiteral("Source (C2)"), 120, 840);
  Label3 = MakeLabel("Label3", QStringLiteral("Dest.(C1)"), 120, 1560);
  TXTSource = MakePathBox("TXTSource", kDefaultSourcePath, 1080);
  CMDBrowseC2 = MakeButton("CMDBrowseC2", kBrowse, TwipsRect(2400, 1080, 375, 285));
  TXTDest = MakePathBox("TXTDest", kDefaultDestPath, 1800);
  CMDBrowseC1 = MakeButton("CMDBrowseC1", kBrowse, TwipsRect(2400, 1800, 375, 285));
  Label4 = MakeLabel("Label4", QStringLiteral("Status"), 3120, 120);
  LSTRecipes = new QListView(this);
  LSTRecipes->setObjectName(QStringLiteral("LSTRecipes"));
  LSTRecipes->setGeometry(TwipsRect(120, 2760, 2655, 1620));
  LSTRecipes->setUniformItemSizes(true);  // millions of rows without measuring each
  LSTRecipes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LSTRecipes->setModel(recipes_);
  CMDLoadRecipes =
      MakeButton("CMDLoadRecipes", QStringLiteral("&GO!"), TwipsRect(3600, 3960, 855, 375));
  Label5 = MakeLabel("Label5", QStringLiteral("Recipes Read"), 120, 2520);
  CMDQuit = MakeButton("CMDQuit", QStringLiteral("&Exit"), TwipsRect(5520, 3960, 855, 375));

  // What a screen reader says: each path box is named by its label, each browse button by the
  // file it browses for, the log and the list by their labels.
  Label1->setBuddy(TXTDataFile);
  Label2->setBuddy(TXTSource);
  Label3->setBuddy(TXTDest);
  Label4->setBuddy(Text1);
  Label5->setBuddy(LSTRecipes);
  Text1->setAccessibleName(Label4->text());
  LSTRecipes->setAccessibleName(Label5->text());
  for (const auto& [button, name] :
       {std::pair{CMDBrowseData, kBrowseData}, std::pair{CMDBrowseC2, kBrowseSource},
        std::pair{CMDBrowseC1, kBrowseDest}}) {
    // All three buttons show the same "...", so only this name and the tooltip tell them apart.
    button->setAccessibleName(name);
    button->setToolTip(name);
  }

  QWidget* const tab_order[] = {Text1,   TXTDataFile, CMDBrowseData, TXTSource,      CMDBrowseC2,
                                TXTDest, CMDBrowseC1, LSTRecipes,    CMDLoadRecipes, CMDQuit};
  // Links each control to the one before it, so the array alone sets the order: ten controls take
  // nine calls, and the labels are left out.
  for (std::size_t i = 1; i < std::size(tab_order); ++i) {
    setTabOrder(tab_order[i - 1], tab_order[i]);
  }

  connect(CMDLoadRecipes, &QPushButton::clicked, this, &Form1::CMDLoadRecipesClick);
  connect(CMDQuit, &QPushButton::clicked, this, &Form1::CMDQuitClick);
  connect(CMDBrowseData, &QPushButton::clicked, this, [this] { Browse(TXTDataFile); });
  connect(CMDBrowseC2, &QPushButton::clicked, this, [this] { Browse(TXTSource); });
  connect(CMDBrowseC1, &QPushButton::clicked, this, [this] { Browse(TXTDest); });

  FormLoad();
}

Form1::~Form1() = default;

QLabel* Form1::MakeLabel(const char* name, const QString& caption, int left, int top) {
  auto* label = new QLabel(caption, this);
  label->setObjectName(QString::fromLatin1(name));
  label->move(Twips(left), Twips(top));
  label->adjustSize();  // a label takes the size of its caption
  return label;
}

QLineEdit* Form1::MakePathBox(const char* name, std::u32string_view text, int top) {
  auto* box = new QLineEdit(ToQString(text), this);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(TwipsRect(120, top, 2055, 285));
  // A path longer than the box shows whole in its tooltip.
  box->setToolTip(box->text());
  // The signal comes for typing and for setText alike, so a path filled in by Browse reaches the
  // tooltip too. The initial text was set before this connection and needs the line above.
  connect(box, &QLineEdit::textChanged, box, &QLineEdit::setToolTip);
  return box;
}

QPushButton* Form1::MakeButton(const char* name, const QString& caption, const QRect& geometry) {
  auto* button = new QPushButton(caption, this);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(geometry);
  button->setAutoDefault(false);  // Enter presses no button
  button->setDefault(false);
  return button;
}

// Text1 is created holding its own name as text; this empties it at the end of construction.
void Form1::FormLoad() { Text1->setPlainText(QString()); }

void Form1::CMDLoadRecipesClick() {
  const BusyCursor busy;
  busy_ = true;
  // Makes the first AppendLog of this run read the box again, so that text left from an earlier
  // run or edited by the user since is kept.
  log_taken_ = false;
  log_changed_ = false;
  ConversionRun(*this, table_, FileSystem::Real(), CodePage::System());
  // Must come before log_ is emptied, as it shows whatever was logged after the last message box.
  ShowLog();
  log_ = QString();
  busy_ = false;
}

void Form1::CMDQuitClick() {
  close();
  QCoreApplication::quit();
}

// One dialog serves all three path boxes. An empty name leaves the box's present path alone.
void Form1::Browse(QLineEdit* target) {
  dialog_->ShowOpen();
  const QString chosen = dialog_->FileName();
  if (!chosen.isEmpty()) target->setText(chosen);
}

std::u32string Form1::DataFilePath() const { return ToU32String(TXTDataFile->text()); }
std::u32string Form1::SourcePath() const { return ToU32String(TXTSource->text()); }
std::u32string Form1::DestPath() const { return ToU32String(TXTDest->text()); }

void Form1::ReplaceLog(std::u32string_view text) {
  log_ = DisplayedLog(text);
  // Marks log_ as the current text, so a following AppendLog adds to it instead of fetching the
  // outdated text of the box.
  log_taken_ = true;
  log_changed_ = true;
}

void Form1::AppendLog(std::u32string_view text) {
  // With "old" in the box, appending "x\r\n" gives "oldx\n" in log_ while the box still shows
  // "old". A second append skips this step, since reading the box again would lose the "x".
  if (!log_taken_) {
    log_ = Text1->toPlainText();
    log_taken_ = true;
  }
  log_ += DisplayedLog(text);
  log_changed_ = true;
}

void Form1::AppendRecipes(NameList&& names) { recipes_->Append(std::move(names)); }

std::int64_t Form1::RecipeCount() const { return recipes_->Count(); }

void Form1::ShowMessage(std::u32string_view text, std::u32string_view title, MessageStyle style) {
  // Brings the box up to date first, so the user can read the log behind the message.
  ShowLog();
  // The box takes the normal cursor, the window the busy one again once it is closed.
  if (busy_) QApplication::restoreOverrideCursor();
  boxes_->ShowMessage(text, title, style);
  // Tests busy_ as the pop above does: outside a run no override cursor was pushed, and an
  // unpaired push would leave the wait cursor on.
  if (busy_) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void Form1::ShowLog() {
  // Without new text the box is left alone, which keeps its scroll position and avoids setting a
  // long log twice.
  if (!log_changed_) return;
  Text1->setPlainText(log_);
  // Goes after setPlainText, because the scroll range depends on the new text; the newest lines
  // end up in view.
  Text1->verticalScrollBar()->setValue(Text1->verticalScrollBar()->maximum());
  log_changed_ = false;
}

}  // namespace recipe::ui
