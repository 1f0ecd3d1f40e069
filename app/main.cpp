// The converter's start-up: the application and the one window. --version and --help answer on
// standard output before either exists, so they need no display; without a display the program
// says so in one line instead of aborting in Qt's platform plugin; an argument that neither it nor
// Qt knows is refused.

#include "engine/platform.hpp"
#include "session/version.hpp"
#include "ui/qt/form1.hpp"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr char kUsage[] = "Usage: recipe-converter [--help | --version]\n";
// What --help prints after the usage line.
constexpr char kHelp[] =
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
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return true;
  }
  return false;
}

bool Set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// False when there is no display to open: no X display, no Wayland one, and no other platform
// asked for (-platform NAME or QT_QPA_PLATFORM).
bool HasDisplay(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "-platform" || std::string_view(argv[i]) == "--platform") {
      return true;
    }
  }
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened, the display's connection included.
  recipe::PrepareProcess();
  if (AnsweredOnOutput(argc, argv)) return 0;
  if (!HasDisplay(argc, argv)) {
    std::fputs(
        "recipe-converter: cannot open a display (DISPLAY is not set); use recipe-convert for the "
        "command line\n",
        stderr);
    return 1;
  }
  QApplication application(argc, argv);
  // Qt took its own options out of argv: anything left is not for this program.
  if (argc > 1) {
    std::fprintf(stderr, "recipe-converter: unknown argument '%s'\n%s", argv[1], kUsage);
    return 2;
  }
  // Docks and task bars tie the window to its launcher by this class (the desktop entry's
  // StartupWMClass).
  QGuiApplication::setApplicationName(QStringLiteral(RECIPE_WINDOW_CLASS));
  // Wayland matches the window to its desktop entry, and so to its icon, by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral(RECIPE_APP_ID));
  recipe::ui::Form1 window;
  window.show();
  return QApplication::exec();
}
