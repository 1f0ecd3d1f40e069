// The converter's start-up: the application and the one window. --version and --help answer on
// standard output before either exists, so they need no display.

#include "engine/platform.hpp"
#include "session/version.hpp"
#include "ui/qt/form1.hpp"

#include <QApplication>
#include <cstdio>
#include <string_view>

namespace {

constexpr char kHelp[] =
    "Usage: recipe-converter [--help | --version]\n"
    "\n"
    "Opens the window of Tarvek's C2 Recipe converter: pick the item data file, the\n"
    "source recipe file (C2) and the destination (C1), and press GO!. Qt's own\n"
    "options (-platform NAME, -style NAME, ...) go to Qt as always.\n"
    "To convert from the command line, see recipe-convert --help.\n";

// True when the first argument asks for the version or the help, which it then prints.
bool AnsweredOnOutput(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--version") {
    std::fputs("recipe-converter " RECIPE_VERSION_TEXT "\n", stdout);
    return true;
  }
  if (first == "--help" || first == "-h") {
    std::fputs(kHelp, stdout);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened, the display's connection included.
  recipe::PrepareProcess();
  if (AnsweredOnOutput(argc, argv)) return 0;
  QApplication application(argc, argv);
  // Wayland matches the window to its desktop entry, and so to its icon, by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral(RECIPE_APP_ID));
  recipe::ui::Form1 window;
  window.show();
  return QApplication::exec();
}
