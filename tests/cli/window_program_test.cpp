// The window's program asked for its version or its help: it answers on standard output without
// a display (where opening the Qt window would abort in Qt's platform plugin) and without showing
// a window (the native one on Windows).

#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace recipe {
namespace {

TEST(WindowProgram, AnswersVersionAndHelpWithoutADisplay) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* output_begins;
  } rows[] = {
      {"--version", {"--version"}, "recipe-converter " RECIPE_VERSION_TEXT "\n"},
      {"--help", {"--help"}, "Usage: recipe-converter [--help | --version]\n"},
      {"-h", {"-h"}, "Usage: recipe-converter [--help | --version]\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::ProcessSetup setup;
    setup.program = RECIPE_CONVERTER;
    setup.arguments = row.arguments;
    setup.environment = {{"DISPLAY", std::nullopt},
                         {"WAYLAND_DISPLAY", std::nullopt},
                         {"QT_QPA_PLATFORM", std::nullopt}};
    const test::ProcessResult run = test::RunProcess(setup);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.rfind(row.output_begins, 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

// "/?" is how Windows programs are asked for their help; elsewhere it is an argument like any
// other, which the program does not take.
TEST(WindowProgram, SlashQuestionMarkAsksForHelpOnlyOnWindows) {
  test::ProcessSetup setup;
  setup.program = RECIPE_CONVERTER;
  setup.arguments = {"/?"};
  // No display for a window to open on, should the program not answer; Qt's window off screen.
  setup.environment = {{"DISPLAY", std::nullopt},
                       {"WAYLAND_DISPLAY", std::nullopt},
                       {"QT_QPA_PLATFORM", "offscreen"}};
  const test::ProcessResult run = test::RunProcess(setup);
#if defined(_WIN32)
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.rfind("Usage: recipe-converter [--help | --version]\n", 0), 0u) << run.out;
  EXPECT_EQ(run.err, "");
#else
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("recipe-converter: unknown argument '/?'\n"), std::string::npos)
      << run.err;
#endif
}

#if !defined(_WIN32)
// Without a display the window aborted in Qt's platform plugin (134); an argument it did not know
// was ignored.
TEST(WindowProgram, SaysWhatIsWrongWithoutADisplayOrWithAnUnknownArgument) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    int exit_code;
    const char* error;
  } rows[] = {
      {"no display",
       {},
       {{"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"QT_QPA_PLATFORM", std::nullopt}},
       1,
       "recipe-converter: cannot open a display (DISPLAY is not set); use recipe-convert for the "
       "command line\n"},
      {"an unknown argument",
       {"--frobnicate"},
       {{"QT_QPA_PLATFORM", "offscreen"}},
       2,
       "recipe-converter: unknown argument '--frobnicate'\nUsage: recipe-converter [--help | "
       "--version]\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::ProcessSetup setup;
    setup.program = RECIPE_CONVERTER;
    setup.arguments = row.arguments;
    setup.environment = row.environment;
    const test::ProcessResult run = test::RunProcess(setup);
    EXPECT_EQ(run.exit_code, row.exit_code);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.err.substr(run.err.find("recipe-converter: ")), row.error);
    EXPECT_EQ(run.out, "");
  }
}
#endif

}  // namespace
}  // namespace recipe
