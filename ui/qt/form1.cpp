#include "ui/qt/form1.hpp"

#include "engine/utf16.hpp"
#include "ui/qt/progress_dialog.hpp"
#include "ui/qt/recipe_list_model.hpp"
#include "ui/qt/text.hpp"
#include "ui/qt/twips.hpp"

#include <QCloseEvent>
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

const QString kIcon = QStringLiteral(":/recipe-converter.png");

// A window with a caption, a system menu, minimise and close; no maximise, and a fixed size.
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// The log for Text1, whose document spends far more on a paragraph than on its text: lines go in
// paragraphs of kLinesPerParagraph, within which they are broken with the line separator. The box
// shows the same lines, and gives them back (toPlainText, copying) with plain line ends.
constexpr int kLinesPerParagraph = 64;
QString GroupedLines(QString text) {
  int lines = 0;
  for (QChar& c : text) {
    if (c == u'\n' && ++lines % kLinesPerParagraph != 0) c = QChar::LineSeparator;
  }
  return text;
}

// Appends log text as the box shows it: line ends as LF, in one pass, since a long run hands over
// tens of millions of characters. A character without a UTF-16 form (an undecodable byte) shows as
// U+FFFD.
void AppendDisplayed(QString& shown, std::u32string_view text) {
  const qsizetype start = shown.size();
  shown.resize(start + static_cast<qsizetype>(2 * text.size()));
  char16_t* const begin = reinterpret_cast<char16_t*>(shown.data()) + start;
  char16_t* out = begin;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
    out = HasUtf16Form(c) ? PutUtf16(c, out) : PutUtf16(U'\uFFFD', out);
  }
  shown.resize(start + (out - begin));
}

}  // namespace

Form1::Form1() : Form1(std::make_unique<CDialog1>(), std::make_unique<ModalMessageBoxes>()) {}

Form1::Form1(std::unique_ptr<FileDialog> dialog, std::unique_ptr<MessageBoxes> boxes,
             ConversionSession::Settings settings)
    : QWidget(nullptr, kWindowFlags),
      dialog_(std::move(dialog)),
      boxes_(std::move(boxes)),
      recipes_(new RecipeListModel(this)),
      scale_(LayoutScale(font())),
      // The run's events come to this window's thread as queued calls, in the order posted.
      session_(
          *this,
          [this](std::function<void()> task) {
            QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
          },
          std::move(settings)) {
  setWindowTitle(ToQString(kForm1Caption));
  setWindowIcon(QIcon(kIcon));
  setFixedSize(TwipsSize(kForm1Width, kForm1Height, scale_));

  // The controls in their tab order, which is also the order Qt's focus chain takes.
  QWidget* previous = nullptr;
  for (const ControlLayout& layout : kForm1Controls) {
    QWidget* const control = MakeControl(layout);
    control->setObjectName(
        QString::fromLatin1(layout.name.data(), static_cast<qsizetype>(layout.name.size())));
    if (!layout.accessible_name.empty()) {
      // What a screen reader says where the caption does not: the log and the list are named
      // after their labels, each browse button after the file it browses for.
      control->setAccessibleName(ToQString(layout.accessible_name));
      if (layout.kind == ControlKind::kButton) control->setToolTip(control->accessibleName());
    }
    if (control->focusPolicy() != Qt::NoFocus) {
      if (previous != nullptr) setTabOrder(previous, control);
      previous = control;
    }
  }
  Text1 = Find<QPlainTextEdit>("Text1");
  Label1 = Find<QLabel>("Label1");
  TXTDataFile = Find<QLineEdit>("TXTDataFile");
  CMDBrowseData = Find<QPushButton>("CMDBrowseData");
  Label2 = Find<QLabel>("Label2");
  Label3 = Find<QLabel>("Label3");
  TXTSource = Find<QLineEdit>("TXTSource");
  CMDBrowseC2 = Find<QPushButton>("CMDBrowseC2");
  TXTDest = Find<QLineEdit>("TXTDest");
  CMDBrowseC1 = Find<QPushButton>("CMDBrowseC1");
  Label4 = Find<QLabel>("Label4");
  LSTRecipes = Find<QListView>("LSTRecipes");
  CMDLoadRecipes = Find<QPushButton>("CMDLoadRecipes");
  Label5 = Find<QLabel>("Label5");
  CMDQuit = Find<QPushButton>("CMDQuit");
  // Each label names the control it stands above: a path box is called by its label.
  for (const ControlLayout& layout : kForm1Controls) {
    if (layout.label_for.empty()) continue;
    Find<QLabel>(layout.name)->setBuddy(Find<QWidget>(layout.label_for));
  }

  connect(CMDLoadRecipes, &QPushButton::clicked, this, &Form1::CMDLoadRecipesClick);
  connect(CMDQuit, &QPushButton::clicked, this, &Form1::CMDQuitClick);
  connect(CMDBrowseData, &QPushButton::clicked, this,
          [this] { Browse(TXTDataFile, kBrowseItems); });
  connect(CMDBrowseC2, &QPushButton::clicked, this, [this] { Browse(TXTSource, kBrowseSource); });
  connect(CMDBrowseC1, &QPushButton::clicked, this, [this] { Browse(TXTDest, kBrowseDest); });

  FormLoad();
}

Form1::~Form1() = default;

QWidget* Form1::MakeControl(const ControlLayout& layout) {
  const QRect geometry = TwipsRect(layout.left, layout.top, layout.width, layout.height, scale_);
  const QString text = ToQString(layout.text);
  switch (layout.kind) {
    case ControlKind::kLabel: {
      auto* label = new QLabel(text, this);
      label->move(geometry.topLeft());
      label->adjustSize();  // a label takes the size of its caption
      return label;
    }
    case ControlKind::kPathBox: {
      auto* box = new QLineEdit(text, this);
      box->setGeometry(geometry);
      // A path longer than the box shows whole in its tooltip.
      box->setToolTip(box->text());
      connect(box, &QLineEdit::textChanged, box, &QLineEdit::setToolTip);
      return box;
    }
    case ControlKind::kButton: {
      auto* button = new QPushButton(text, this);
      button->setGeometry(geometry);
      button->setAutoDefault(false);  // Enter presses no button
      button->setDefault(false);
      return button;
    }
    case ControlKind::kLog: {
      auto* log = new QPlainTextEdit(text, this);
      log->setGeometry(geometry);
      log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      log->setTabChangesFocus(true);
      return log;
    }
    case ControlKind::kList: {
      auto* list = new QListView(this);
      list->setGeometry(geometry);
      list->setUniformItemSizes(true);  // millions of rows without measuring each
      list->setEditTriggers(QAbstractItemView::NoEditTriggers);
      list->setModel(recipes_);
      // A viewport that fills its own background covers the frame's bottom line at fractional
      // scales (150 %): the list's frame paints the background instead.
      list->viewport()->setAutoFillBackground(false);
      return list;
    }
  }
  return nullptr;
}

void Form1::FormLoad() { Text1->setPlainText(QString()); }

void Form1::CMDLoadRecipesClick() { session_.Go(); }

void Form1::CMDQuitClick() {
  // During a run, as closing: the run stops, then the program ends.
  if (close()) QCoreApplication::quit();
}

void Form1::closeEvent(QCloseEvent* event) {
  if (session_.RequestClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void Form1::Browse(QLineEdit* box, const BrowseTarget& target) {
  dialog_->ShowOpen(target);
  const QString chosen = dialog_->FileName();
  if (!chosen.isEmpty()) box->setText(chosen);
}

SessionView::Paths Form1::PathTexts() const {
  return {ToU32String(TXTDataFile->text()), ToU32String(TXTSource->text()),
          ToU32String(TXTDest->text())};
}

std::u32string Form1::LogText() const {
  // The box gives its lines back with LF; the log's lines end in CR LF.
  std::u32string text;
  for (const char32_t c : ToU32String(Text1->toPlainText())) {
    if (c == U'\n') text += U'\r';
    text += c;
  }
  return text;
}

void Form1::SetLogText(std::u32string_view text) {
  QString shown;
  AppendDisplayed(shown, text);
  Text1->setPlainText(GroupedLines(std::move(shown)));
  Text1->verticalScrollBar()->setValue(Text1->verticalScrollBar()->maximum());
}

void Form1::RecipesAdded(const NameList& list, std::size_t /*from*/) { recipes_->Added(list); }

void Form1::SetRunning(bool running) {
  // The log is the run's until it ends: what is typed meanwhile would be overwritten.
  Text1->setReadOnly(running);
  if (running) {
    focus_before_run_ = focusWidget();
    CMDLoadRecipes->setEnabled(false);
    setCursor(Qt::BusyCursor);
  } else {
    CMDLoadRecipes->setEnabled(true);
    unsetCursor();
    if (focus_before_run_ != nullptr && isActiveWindow()) focus_before_run_->setFocus();
    focus_before_run_ = nullptr;
  }
}

void Form1::ShowProgress() {
  progress_ =
      new ProgressDialog(this, ConversionSession::kProgressSteps, [this] { session_.Cancel(); });
  progress_->open();
}

void Form1::SetProgress(int step, bool cancellable) {
  if (progress_ != nullptr) progress_->SetProgress(step, cancellable);
}

void Form1::CloseProgress() { delete std::exchange(progress_, nullptr); }

void Form1::ShowMessage(const Message& message) { boxes_->ShowMessage(message); }

void Form1::CloseWindow() {
  if (close()) QCoreApplication::quit();
}

}  // namespace recipe::ui
