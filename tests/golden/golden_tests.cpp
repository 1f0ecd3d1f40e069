// Golden cases: every folder under tests/cases (or under the folder that RECIPE_CASES names, or
// that folder itself when it holds expected/) is one case of whole conversion runs. The runner
// copies the case's input files into a fresh temporary folder, makes it the working directory, runs
// with the default path texts as one window would (one session: one status log and recipe list for
// all runs of the case, its boxes recorded by a view), and compares the destination, the log, the
// recipe list and the boxes with the case's expected files, byte for byte.
//
// A case folder:
//   item_pch.txt, recipe_client.txt, recipe.txt  inputs (an absent file is absent for the run)
//   log_before.txt   status log text before the first run
//   runs             number of runs in a row (default 1)
//   run2/, run3/...  files that replace inputs before that run; NAME.absent removes NAME
//   code_page        the code page of the files, by name (default UTF-8); ISO-8859-1 takes every
//                    byte as one character
//   expected/recipe.txt  the destination after the last run (absent: no destination may exist)
//   expected/log.txt     the log in the run's code page; {time} matches the time of day and a
//                        line ending in {reason} matches any non-empty reason there
//   expected/names.txt   the recipe list, each name followed by LF
//   expected/boxes.txt   every box of all runs: style|title|text, a new line in text written \n

#include "engine/code_page.hpp"
#include "session/conversion_session.hpp"
#include "tests/support/golden_cases.hpp"
#include "tests/support/session_driver.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace recipe {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScopedWorkingDirectory;
using test::TempDir;

// Made absolute once, at the start: a case runs in a folder of its own, where a relative path
// would name nothing (and its run2/, run3/ folders would go unseen).
fs::path CasesRoot() {
  static const fs::path root = [] {
    const char* from_environment = std::getenv("RECIPE_CASES");
    return fs::absolute(from_environment != nullptr && *from_environment != '\0'
                            ? fs::path(from_environment)
                            : fs::path(RECIPE_CASES_DIR));
  }();
  return root;
}

class GoldenCase : public ::testing::TestWithParam<std::string> {};

// A box's icon in the classic numbers the case files use: 16 error, 48 warning, 64 information.
int StyleNumber(Severity severity) {
  switch (severity) {
    case Severity::kError:
      return 16;
    case Severity::kWarning:
      return 48;
    case Severity::kInformation:
      break;
  }
  return 64;
}

TEST_P(GoldenCase, MatchesExpectedFiles) {
  const fs::path source = CasesRoot() / GetParam();
  const fs::path expected = source / "expected";

  std::string code_page_name = "UTF-8";
  if (auto text = ReadBytes(source / "code_page")) code_page_name = test::Trimmed(*text);
  const std::optional<CodePage> named = CodePage::Named(code_page_name);
  ASSERT_TRUE(named.has_value()) << "code page " << code_page_name << " is not available";
  const CodePage& code_page = *named;

  int runs = 1;
  if (auto text = ReadBytes(source / "runs")) runs = std::stoi(test::Trimmed(*text));

  // On one thread and on several, and inline as a browser's worker runs it (where there are no
  // other threads, only that): the same files, the same log, the same list.
  const struct {
    int threads;
    bool run_inline;
  } ways[] = {{1, false}, {4, false}, {1, true}};
  for (const auto& way : ways) {
    if (!way.run_inline && !test::ThreadsAvailable()) continue;
    const int threads = way.threads;
    const TempDir folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path& work = folder.path();
    // The names the case itself put into the folder.
    std::set<std::string> placed = test::CopyCaseInputs(source, work);

    test::RecordingView view;
    if (auto text = ReadBytes(source / "log_before.txt")) view.log = code_page.Decode(*text);
    ConversionSession::Settings settings;
    settings.code_page = code_page;
    settings.threads = threads;
    settings.run_inline = way.run_inline;
    test::TaskQueue queue;
    ConversionSession session(view, queue.Poster(), settings);
    {
      ScopedWorkingDirectory in_work(work);
      for (int run = 1; run <= runs; ++run) {
        const fs::path changes = source / ("run" + std::to_string(run));
        if (run > 1 && fs::is_directory(changes)) {
          for (const auto& entry : fs::directory_iterator(changes)) {
            const std::string name = entry.path().filename().string();
            const std::string suffix = ".absent";
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
              fs::remove(work / name.substr(0, name.size() - suffix.size()));
            } else {
              // Removed first: not every standard library overwrites in copy_file.
              fs::remove(work / name);
              fs::copy_file(entry.path(), work / name);
              placed.insert(name);
            }
          }
        }
        session.Go();
        queue.RunUntil([&] { return !session.Running(); });
      }
    }

    std::string report = test::CompareFiles(expected / "recipe.txt", work / "recipe.txt", false);

    std::string names;
    for (const std::u32string& name : view.Names()) names += code_page.Encode(name) + "\n";
    std::string boxes;
    for (const auto& message : view.messages) {
      std::string text = code_page.Encode(message.text);
      for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
        text.replace(at, 1, "\\n");
      }
      boxes += std::to_string(StyleNumber(message.severity)) + "|" +
               code_page.Encode(message.title) + "|" + text + "\n";
    }
    const struct {
      const char* file;
      std::string actual;
      bool with_holes;
    } outputs[] = {{"log.txt", code_page.Encode(view.log), true},
                   {"names.txt", names, false},
                   {"boxes.txt", boxes, false}};
    for (const auto& output : outputs) {
      const auto want = ReadBytes(expected / output.file);
      if (!want) {
        report += std::string("expected/") + output.file + " is missing from the case\n";
        continue;
      }
      report += test::CompareLines(output.file, *want, output.actual, output.with_holes);
    }

    report += test::LeftBehind(work, placed, {"recipe.txt"});
    EXPECT_TRUE(report.empty()) << "case " << GetParam() << ", " << threads << " threads"
                                << (way.run_inline ? ", inline" : "") << ":\n"
                                << report;
  }
}

std::string CaseTestName(const ::testing::TestParamInfo<std::string>& info) {
  return test::CaseTestName(CasesRoot(), info.param);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenCase, ::testing::ValuesIn(test::CaseNames(CasesRoot())),
                         CaseTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenCase);

}  // namespace
}  // namespace recipe

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (recipe::test::CaseNames(recipe::CasesRoot()).empty()) {
    std::fprintf(stderr, "no case folders under %s\n", recipe::CasesRoot().string().c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
