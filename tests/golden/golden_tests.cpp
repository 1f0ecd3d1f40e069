// Golden cases: every folder under tests/cases (or under the folder that RECIPE_CASES names, or
// that folder itself when it holds expected/) is one case of whole conversion runs. The runner
// copies the case's input files into a fresh temporary folder, makes it the working directory, runs
// with the default path texts as one program would (one item table, status log and recipe list for
// all runs of the case), and compares the destination, the log, the recipe list and the boxes with
// the case's expected files, byte for byte.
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
#include "engine/conversion_run.hpp"
#include "engine/file_system.hpp"
#include "engine/item_table.hpp"
#include "tests/support/recording_host.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

const char* const kInputs[] = {"item_pch.txt", "recipe_client.txt", "recipe.txt"};

fs::path CasesRoot() {
  const char* from_environment = std::getenv("RECIPE_CASES");
  return from_environment != nullptr && *from_environment != '\0' ? fs::path(from_environment)
                                                                  : fs::path(RECIPE_CASES_DIR);
}

// The case folders under the root, or the root itself when it is a case.
std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  std::error_code error;
  if (fs::is_directory(CasesRoot() / "expected", error)) return {"."};
  for (const auto& entry : fs::directory_iterator(CasesRoot(), error)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Trimmed(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  while (!text.empty() && blank(text.front())) text.erase(text.begin());
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end + 1 - start));
    start = end + 1;
  }
  return lines;
}

// A line as it reads in a report: control characters made visible.
std::string Visible(const std::string& line) {
  std::string shown;
  for (const char c : line) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      shown += c;
    }
  }
  return shown;
}

// Does the actual line match the expected one, where {time} and {reason} stand for one or more
// characters of a line?
bool LineMatches(std::string_view pattern, std::string_view actual) {
  static constexpr std::string_view kHoles[] = {"{time}", "{reason}"};
  for (const std::string_view hole : kHoles) {
    const std::size_t at = pattern.find(hole);
    if (at == std::string_view::npos) continue;
    if (actual.substr(0, at) != pattern.substr(0, at)) return false;
    const std::string_view after = pattern.substr(at + hole.size());
    for (std::size_t end = at + 1; end <= actual.size(); ++end) {
      if (actual.substr(at, end - at).find_first_of("\r\n") != std::string_view::npos) break;
      if (LineMatches(after, actual.substr(end))) return true;
    }
    return false;
  }
  return pattern == actual;
}

// Empty when the texts match line by line, else a report of the first differing line.
std::string Compare(const std::string& what, const std::string& expected, const std::string& actual,
                    bool with_holes) {
  const std::vector<std::string> want = SplitLines(expected);
  const std::vector<std::string> got = SplitLines(actual);
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string* w = i < want.size() ? &want[i] : nullptr;
    const std::string* g = i < got.size() ? &got[i] : nullptr;
    const bool same = w != nullptr && g != nullptr && (with_holes ? LineMatches(*w, *g) : *w == *g);
    if (!same) {
      return what + " differs at line " + std::to_string(i + 1) +
             "\n  expected: " + (w != nullptr ? Visible(*w) : "(no more lines)") +
             "\n  actual:   " + (g != nullptr ? Visible(*g) : "(no more lines)") + "\n";
    }
  }
  return {};
}

class GoldenCase : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenCase, MatchesExpectedFiles) {
  const fs::path source = CasesRoot() / GetParam();
  const fs::path expected = source / "expected";

  std::string code_page_name = "UTF-8";
  if (auto text = ReadBytes(source / "code_page")) code_page_name = Trimmed(*text);
  const std::optional<CodePage> named = CodePage::Named(code_page_name);
  ASSERT_TRUE(named.has_value()) << "code page " << code_page_name << " is not available";
  const CodePage& code_page = *named;

  int runs = 1;
  if (auto text = ReadBytes(source / "runs")) runs = std::stoi(Trimmed(*text));

  // On one thread and on several: the same files, the same log, the same list.
  for (const int threads : {1, 4}) {
    const TempDir folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path& work = folder.path();
    std::set<std::string> placed;  // the names the case itself put into the folder
    for (const char* input : kInputs) {
      if (fs::exists(source / input)) {
        fs::copy_file(source / input, work / input);
        placed.insert(input);
      }
    }

    test::RecordingHost host;
    if (auto text = ReadBytes(source / "log_before.txt")) host.log = code_page.Decode(*text);
    auto table = std::make_unique<ItemTable>();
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
        ConversionRun(host, *table, FileSystem::Real(), code_page, RunOptions{threads});
      }
    }

    std::string report;
    const auto want_destination = ReadBytes(expected / "recipe.txt");
    const auto destination = ReadBytes(work / "recipe.txt");
    if (!want_destination && destination) {
      report += "recipe.txt exists but must not\n";
    } else if (want_destination && !destination) {
      report += "recipe.txt was not written\n";
    } else if (want_destination) {
      report += Compare("recipe.txt", *want_destination, *destination, false);
    }

    std::string names;
    for (std::size_t i = 0; i < host.names.Size(); ++i) {
      names += code_page.Encode(host.names.At(i)) + "\n";
    }
    std::string boxes;
    for (const auto& message : host.messages) {
      std::string text = code_page.Encode(message.text);
      for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
        text.replace(at, 1, "\\n");
      }
      boxes += std::to_string(static_cast<int>(message.style)) + "|" +
               code_page.Encode(message.title) + "|" + text + "\n";
    }
    const struct {
      const char* file;
      std::string actual;
      bool with_holes;
    } outputs[] = {{"log.txt", code_page.Encode(host.log), true},
                   {"names.txt", names, false},
                   {"boxes.txt", boxes, false}};
    for (const auto& output : outputs) {
      const auto want = ReadBytes(expected / output.file);
      if (!want) {
        report += std::string("expected/") + output.file + " is missing from the case\n";
        continue;
      }
      report += Compare(output.file, *want, output.actual, output.with_holes);
    }

    for (const auto& entry : fs::directory_iterator(work)) {
      const std::string name = entry.path().filename().string();
      if (name != "recipe.txt" && placed.count(name) == 0) report += "left behind: " + name + "\n";
    }
    EXPECT_TRUE(report.empty()) << "case " << GetParam() << ", " << threads << " threads:\n"
                                << report;
  }
}

std::string CaseTestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param == "."
                         ? fs::absolute(CasesRoot()).lexically_normal().filename().string()
                         : info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenCase, ::testing::ValuesIn(CaseNames()), CaseTestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenCase);

}  // namespace
}  // namespace recipe

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (recipe::CaseNames().empty()) {
    std::fprintf(stderr, "no case folders under %s\n", recipe::CasesRoot().string().c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
