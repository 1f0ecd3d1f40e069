// recipe-convert run as a process, as scripts run it. Every golden case of one run (and no log
// before it) is run in a copy of its folder and gives the case's destination, its log through
// --log, the exit status of its box and, on standard error, its log followed by the box's text;
// --check reports the same and leaves every file as it was; --quiet keeps errors and skipped lines
// only. Then the command line itself: usage errors, --help and --version, the options' spellings,
// file names as the system takes them (bytes on POSIX, UTF-16 on Windows), refused and failing
// files, Ctrl+C, and the progress line on a terminal. What goes to a pipe is in the locale's code
// page on POSIX and in the ANSI code page on Windows; the expected texts are made the same way.

#include "cli/console.hpp"
#include "engine/code_page.hpp"
#include "tests/support/golden_cases.hpp"
#include "tests/support/process.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace recipe {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

constexpr char kLog[] = "status.log";

// The program in folder under a UTF-8 locale, so that messages and paths are UTF-8.
test::ProcessSetup ProgramIn(const fs::path& folder, std::vector<std::string> arguments) {
  test::ProcessSetup setup;
  setup.program = RECIPE_CONVERT;
  setup.arguments = std::move(arguments);
  setup.working_directory = folder;
  setup.environment = {{"LC_ALL", "C.UTF-8"}};
  return setup;
}

test::ProcessResult Convert(const fs::path& folder, std::vector<std::string> arguments) {
  return test::RunProcess(ProgramIn(folder, std::move(arguments)));
}

// The code page of what the program writes to a pipe: the locale's that ProgramIn sets on POSIX,
// the ANSI code page on Windows, the same for this process.
const CodePage& PipeCodePage() {
#if defined(_WIN32)
  static const CodePage page = CodePage::System();
  return page;
#else
  return test::Utf8();
#endif
}

// Text as the program writes it to a pipe.
std::string Shown(std::u32string_view text) { return cli::ShownBytes(PipeCodePage(), text); }

// The last line of text that is not empty, without its line end.
std::string LastLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::size_t end = text.find_last_of("\r\n");
  return end == std::string::npos ? text : text.substr(end + 1);
}

// Every file in folder with its bytes.
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadBytes(entry.path()).value_or("(unreadable)");
  }
  return files;
}

// ---------------------------------------------------------------------------------------------
// The golden cases

struct GoldenCase {
  fs::path folder;
  std::string name;
};
std::ostream& operator<<(std::ostream& out, const GoldenCase& golden) { return out << golden.name; }

// The cases that are one run from an empty log: a run of the program.
std::vector<GoldenCase> SingleRunCases() {
  std::vector<GoldenCase> cases;
  for (const fs::path& root : {fs::path(RECIPE_CASES_DIR), fs::path(RECIPE_EXAMPLES_DIR)}) {
    for (const std::string& name : test::CaseNames(root)) {
      const fs::path folder = name == "." ? root : root / name;
      const auto runs = ReadBytes(folder / "runs");
      if (fs::exists(folder / "log_before.txt") || (runs && test::Trimmed(*runs) != "1")) continue;
      cases.push_back({folder, test::CaseTestName(root, name)});
    }
  }
  return cases;
}

// What a case expects of one run of the program.
struct Expected {
  int exit_code = 0;
  std::string closing;    // standard error after the log: the closing text, an error prefixed
  std::string log;        // the log as standard error shows it, LF line ends
  std::string log_file;   // the --log file: the case's log, then the error line of a run that stops
  std::string quiet_log;  // what --quiet keeps of the log: its lines skipped and items not loaded
};

Expected ExpectedOf(const fs::path& folder) {
  const std::string boxes = ReadBytes(folder / "expected" / "boxes.txt").value_or("");
  const std::size_t bar = boxes.find('|');
  const std::size_t text_at = boxes.find('|', bar + 1) + 1;
  const int style = std::stoi(boxes.substr(0, bar));
  std::string text = boxes.substr(text_at, boxes.find('\n', text_at) - text_at);
  for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at)) {
    text.replace(at, 2, "\n");
  }

  std::string code_page_name = "UTF-8";
  if (const auto name = ReadBytes(folder / "code_page")) code_page_name = test::Trimmed(*name);
  const CodePage code_page = *CodePage::Named(code_page_name);
  const std::string log = ReadBytes(folder / "expected" / "log.txt").value_or("");
  // The item lines not loaded, which the program counts in its closing text and exit status.
  int not_loaded = 0;
  for (std::size_t at = log.find("Item line "); at != std::string::npos;
       at = log.find("Item line ", at + 1)) {
    ++not_loaded;
  }

  Expected expected;
  expected.exit_code = style == 64 ? 0 : style == 48 ? 1 : 3;
  expected.log_file = log;
  if (style == 16) {
    // A missing file is named: the item data file unless it is there, then the source.
    if (text == "DataFile not found.") {
      text += fs::exists(folder / "item_pch.txt") ? " (recipe_client.txt)" : " (item_pch.txt)";
    }
    text = "recipe-convert: " + text;
    expected.log_file += code_page.Encode(test::Utf8().Decode(text)) + "\r\n";
  } else {
    // The program has no Status box: its text points to the log.
    const std::size_t status = text.find("(see Status)");
    if (status != std::string::npos) text.replace(status, 12, "(see the log)");
    if (not_loaded > 0) {
      text += "\nItem lines not loaded: " + std::to_string(not_loaded) + " (see the log).";
      expected.exit_code = 1;
    }
  }
  expected.closing = Shown(test::Utf8().Decode(text)) + "\n";
  expected.log = Shown(code_page.Decode(log));
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = std::min(log.find("\r\n", at), log.size());
    const std::string line = log.substr(at, end - at);
    if (line.rfind("Recipe line ", 0) == 0 || line.rfind("Item line ", 0) == 0) {
      expected.quiet_log += Shown(code_page.Decode(line)) + "\n";
    }
    at = end + 2;
  }
  for (std::size_t at = expected.log.find("\r\n"); at != std::string::npos;
       at = expected.log.find("\r\n", at)) {
    expected.log.replace(at, 2, "\n");
  }
  return expected;
}

// The cases are in UTF-8 unless they name their code page. On POSIX the locale makes it the
// program's own; the ANSI code page of Windows is not, so there it is named.
#if defined(_WIN32)
constexpr const char* kCaseCodePage = "UTF-8";
#else
constexpr const char* kCaseCodePage = nullptr;
#endif

// The case's files in a fresh folder, and the arguments that convert them as the case does.
class ProgramOverGoldenCase : public ::testing::TestWithParam<GoldenCase> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    placed_ = test::CopyCaseInputs(GetParam().folder, work());
    arguments_ = {"--log", kLog};
    if (const auto name = ReadBytes(GetParam().folder / "code_page")) {
      arguments_.insert(arguments_.end(), {"--code-page", test::Trimmed(*name)});
    } else if (kCaseCodePage != nullptr) {
      arguments_.insert(arguments_.end(), {"--code-page", kCaseCodePage});
    }
  }

  const fs::path& work() const { return folder_.path(); }
  fs::path expected() const { return GetParam().folder / "expected"; }

  TempDir folder_;
  std::set<std::string> placed_;
  std::vector<std::string> arguments_;
};

TEST_P(ProgramOverGoldenCase, WritesTheCaseDestinationLogAndStatus) {
  const Expected want = ExpectedOf(GetParam().folder);
  const test::ProcessResult run = Convert(work(), arguments_);

  EXPECT_EQ(run.exit_code, want.exit_code);
  EXPECT_EQ(LastLine(run.err), LastLine(want.closing));
  EXPECT_EQ(run.out, "");
  std::string report = test::CompareFiles(expected() / "recipe.txt", work() / "recipe.txt", false);
  report += test::CompareLines(kLog, want.log_file, ReadBytes(work() / kLog).value_or(""), true);
  report += test::CompareLines("standard error", want.log + want.closing, run.err, true);
  report += test::LeftBehind(work(), placed_, {"recipe.txt", kLog});
  EXPECT_TRUE(report.empty()) << report;
}

TEST_P(ProgramOverGoldenCase, CheckReportsTheSameAndLeavesEveryFileAsItWas) {
  const Expected want = ExpectedOf(GetParam().folder);
  const auto before = Files(work());
  std::error_code no_destination;
  const auto written = fs::last_write_time(work() / "recipe.txt", no_destination);

  arguments_.push_back("--check");
  const test::ProcessResult run = Convert(work(), arguments_);

  EXPECT_EQ(run.exit_code, want.exit_code);
  std::string report =
      test::CompareLines(kLog, want.log_file, ReadBytes(work() / kLog).value_or(""), true);
  report += test::CompareLines("standard error", want.log + want.closing, run.err, true);
  EXPECT_TRUE(report.empty()) << report;
  auto after = Files(work());
  after.erase(kLog);
  EXPECT_EQ(after, before);
  if (!no_destination) {
    // Not even rewritten with the same bytes.
    EXPECT_EQ(fs::last_write_time(work() / "recipe.txt"), written);
  }
}

// With a log file, which takes the whole log, and without one, where the run leaves out what quiet
// does not show.
TEST_P(ProgramOverGoldenCase, QuietShowsOnlyTheErrors) {
  const Expected want = ExpectedOf(GetParam().folder);
  arguments_.push_back("--quiet");
  for (const bool log_file : {true, false}) {
    SCOPED_TRACE(log_file ? "with a log file" : "without a log file");
    std::vector<std::string> arguments = arguments_;
    if (!log_file) arguments.erase(arguments.begin(), arguments.begin() + 2);  // "--log", kLog
    const test::ProcessResult run = Convert(work(), arguments);

    EXPECT_EQ(run.exit_code, want.exit_code);
    EXPECT_EQ(test::CompareLines("standard error",
                                 want.quiet_log + (want.exit_code == 0 ? "" : want.closing),
                                 run.err, true),
              "");
    std::string report =
        test::CompareFiles(expected() / "recipe.txt", work() / "recipe.txt", false);
    if (log_file) {
      report +=
          test::CompareLines(kLog, want.log_file, ReadBytes(work() / kLog).value_or(""), true);
    }
    EXPECT_TRUE(report.empty()) << report;
  }
}

std::string CaseName(const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, ProgramOverGoldenCase, ::testing::ValuesIn(SingleRunCases()),
                         CaseName);

// ---------------------------------------------------------------------------------------------
// The command line

// A folder holding the worked example's inputs, which a run converts with exit status 0.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    test::CopyCaseInputs(fs::path(RECIPE_CASES_DIR) / "worked_example", work());
  }
  const fs::path& work() const { return folder_.path(); }
  static std::string ExpectedDestination() {
    return ReadBytes(fs::path(RECIPE_CASES_DIR) / "worked_example/expected/recipe.txt").value();
  }

  TempDir folder_;
};

TEST_F(ProgramTest, UsageErrorsSayWhatIsWrongAndRunNothing) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* named;  // what the error line must mention
  } rows[] = {
      {"unknown option", {"--frobnicate"}, "--frobnicate"},
      {"missing value", {"--items"}, "--items"},
      {"unknown code page", {"--code-page", "NO-SUCH-PAGE"}, "NO-SUCH-PAGE"},
      {"code page the reader cannot split", {"--code-page", "IBM037"}, "IBM037 cannot be read"},
      {"standard input twice", {"-i", "-", "-s", "-"}, "--items and --source"},
      {"standard output twice", {"-o", "-", "--log", "-"}, "--dest and --log"},
      {"stray argument", {"recipe_client.txt"}, "recipe_client.txt"},
      {"option given twice", {"-o", "a.txt", "--dest", "b.txt"}, "--dest"},
  };
  const auto before = Files(work());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const test::ProcessResult run = Convert(work(), row.arguments);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    const std::size_t first_end = run.err.find('\n');
    ASSERT_NE(first_end, std::string::npos) << run.err;
    const std::string error = run.err.substr(0, first_end);
    EXPECT_EQ(error.rfind("recipe-convert: ", 0), 0u) << error;
    EXPECT_NE(error.find(row.named), std::string::npos) << error;
    EXPECT_EQ(run.err.substr(first_end + 1), "Try 'recipe-convert --help' for more information.\n");
    EXPECT_EQ(Files(work()), before);
  }
}

TEST_F(ProgramTest, HelpAndVersionAnswerOnStandardOutputAndRunNothing) {
  const std::string help_mentions[] = {
      "Usage: recipe-convert", "--items",  "--source", "--dest", "--check", "--log", "--quiet",
      "--code-page",           "--version"};
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    bool help;
  } rows[] = {
      {"--help", {"--help"}, true},
      {"-h", {"-h"}, true},
      {"--help among other options", {"-o", "elsewhere.txt", "--help"}, true},
      {"--version", {"--version"}, false},
  };
  const auto before = Files(work());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const test::ProcessResult run = Convert(work(), row.arguments);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    if (row.help) {
      for (const std::string& mention : help_mentions) {
        EXPECT_NE(run.out.find(mention), std::string::npos) << mention << " in\n" << run.out;
      }
    } else {
      EXPECT_EQ(run.out, "recipe-convert " RECIPE_VERSION_TEXT "\n");
    }
    EXPECT_EQ(Files(work()), before);
  }
}

// "/?" is how Windows programs are asked for their help; elsewhere it is an argument like any
// other, which the program does not take.
TEST_F(ProgramTest, SlashQuestionMarkAsksForHelpOnlyOnWindows) {
  const std::vector<std::string> rows[] = {{"/?"}, {"-o", "elsewhere.txt", "/?"}};
  const auto before = Files(work());
  for (const std::vector<std::string>& arguments : rows) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const test::ProcessResult run = Convert(work(), arguments);
#if defined(_WIN32)
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("Usage: recipe-convert"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("--items"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
#else
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("/?"), std::string::npos) << run.err;
#endif
    EXPECT_EQ(Files(work()), before);
  }
}

TEST_F(ProgramTest, EachSpellingOfThePathOptionsNamesItsOwnFile) {
  // Three different names, so that options mixed up cannot pass.
  fs::create_directories(work() / "data");
  fs::create_directories(work() / "in");
  fs::create_directories(work() / "out");
  fs::rename(work() / "item_pch.txt", work() / "data/items.txt");
  fs::rename(work() / "recipe_client.txt", work() / "in/source.txt");
  const struct {
    const char* name;
    std::vector<std::string> arguments;
  } rows[] = {
      {"short", {"-i", "data/items.txt", "-s", "in/source.txt", "-o", "out/dest.txt"}},
      {"long",
       {"--items", "data/items.txt", "--source", "in/source.txt", "--dest", "out/dest.txt"}},
      {"long with =", {"--items=data/items.txt", "--source=in/source.txt", "--dest=out/dest.txt"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(work() / "out/dest.txt");
    const test::ProcessResult run = Convert(work(), row.arguments);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("File opened: in/source.txt (167 bytes)\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(work() / "out/dest.txt"), ExpectedDestination());
    EXPECT_FALSE(fs::exists(work() / "recipe.txt"));
  }
}

TEST_F(ProgramTest, FileNamesPassAsTheSystemTakesThem) {
#if defined(_WIN32)
  // Korean and an emoji, which no ANSI code page holds: the command line is UTF-16.
  const std::u8string source_text = u8"\uB808\uC2DC\uD53C \U0001F373.txt";
  const std::u8string dest_text = u8"\uACB0\uACFC.txt";
  const std::string source(source_text.begin(), source_text.end());
  const std::string dest(dest_text.begin(), dest_text.end());
#else
  // A Latin-1 byte that is no UTF-8 and a UTF-8 name, under a UTF-8 locale: bytes as they are.
  const std::string source =
      "r\xE9"
      "cipe.txt";
  const std::string dest = "d\xC3\xA9st.txt";
#endif
  fs::rename(work() / "recipe_client.txt", work() / test::ArgumentPath(source));
  const test::ProcessResult run =
      Convert(work(), {"-s", source, "-o", dest, "--log", kLog, "--code-page", "UTF-8"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadBytes(work() / test::ArgumentPath(dest)), ExpectedDestination());
  // The log has the name in the files' code page; a pipe in its own, which may lack some of it.
  const std::u32string opened = U"File opened: " + test::Utf8().Decode(source) + U" (167 bytes)";
  EXPECT_NE(run.err.find(Shown(opened) + "\n"), std::string::npos) << run.err;
  EXPECT_NE(ReadBytes(work() / kLog).value_or("").find(test::Utf8().Encode(opened) + "\r\n"),
            std::string::npos);
}

TEST_F(ProgramTest, RefusedAndFailingFilesStopTheRunWithNothingReplaced) {
  WriteBytes(work() / "recipe.txt", "old destination\r\n");
  const std::string no_folder = Shown(test::Reason(test::kFolderMissing));
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;
  } rows[] = {
      {"destination is the source",
       {"-o", "recipe_client.txt"},
       "recipe-convert: The destination file is the same as the source file."},
      {"destination is the item data file",
       {"-o", "./item_pch.txt"},
       "recipe-convert: The destination file is the same as the item data file."},
      {"log is the source",
       {"--log", "recipe_client.txt"},
       "recipe-convert: The log file is the same as the source file."},
      {"log is the destination",
       {"--log", "recipe.txt"},
       "recipe-convert: The log file is the same as the destination file."},
      {"log is a destination that does not exist yet",
       {"-o", "new.txt", "--log", "./new.txt"},
       "recipe-convert: The log file is the same as the destination file."},
      {"log in a missing folder",
       {"--log", "missing/status.log"},
       "recipe-convert: Cannot write missing/status.log: " + no_folder},
      {"destination in a missing folder",
       {"-o", "missing/recipe.txt"},
       "recipe-convert: Cannot write missing/recipe.txt: " + no_folder},
  };
  const auto before = Files(work());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const test::ProcessResult run = Convert(work(), row.arguments);
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(LastLine(run.err), row.error);
    EXPECT_EQ(Files(work()), before);
  }
}

// "-" made a file named "-": it is standard input for an input file and standard output for an
// output file.
TEST_F(ProgramTest, ADashIsStandardInputOrStandardOutput) {
  const fs::path expected = fs::path(RECIPE_CASES_DIR) / "worked_example/expected";
  const std::string log = ReadBytes(expected / "log.txt").value();
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* input;  // the file that is standard input, none: nothing
    bool destination_on_output;
    bool log_on_output;
  } rows[] = {
      {"the source from standard input", {"-s", "-"}, "recipe_client.txt", false, false},
      {"the item data file from standard input", {"-i", "-"}, "item_pch.txt", false, false},
      {"the destination to standard output", {"-o", "-"}, nullptr, true, false},
      {"the log to standard output", {"--log", "-"}, nullptr, false, true},
      {"a filter", {"-s", "-", "-o", "-", "--log", kLog}, "recipe_client.txt", true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(work() / "recipe.txt");
    fs::remove(work() / kLog);
    test::ProcessSetup setup = ProgramIn(work(), row.arguments);
    if (row.input != nullptr) setup.input = work() / row.input;
    const test::ProcessResult run = test::RunProcess(setup);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const bool source_on_input =
        row.input != nullptr && std::string_view(row.input) == "recipe_client.txt";
    const std::string source_name = source_on_input ? "-" : "recipe_client.txt";
    std::string want_log = log;
    want_log.replace(want_log.find("recipe_client.txt"), 17, source_name);
    if (row.destination_on_output) {
      EXPECT_EQ(run.out, ExpectedDestination());
      EXPECT_FALSE(fs::exists(work() / "recipe.txt"));
    } else {
      EXPECT_EQ(ReadBytes(work() / "recipe.txt"), ExpectedDestination());
    }
    if (row.log_on_output) {
      EXPECT_EQ(test::CompareLines("output", want_log, run.out, true), "");
    } else if (!row.destination_on_output) {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_NE(run.err.find("File opened: " + source_name + " (167 bytes)\n"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(work() / "-"));
    const std::set<std::string> placed = {"item_pch.txt", "recipe_client.txt"};
    EXPECT_EQ(test::LeftBehind(work(), placed, {"recipe.txt", kLog}), "");
  }
}

#if !defined(_WIN32)
// What a shell may hand a program: standard descriptors closed, or a pipe that nobody reads any
// more, and a limit on the size of the files it writes.
struct Start {
  enum Stream { kNull, kClosed, kBrokenPipe, kKept };  // kKept: standard error read back
  Stream in = kNull;
  Stream out = kNull;
  Stream err = kKept;
  rlim_t file_size = RLIM_INFINITY;
};

struct Ended {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string err;
};

Ended RunStarted(const fs::path& folder, const std::vector<std::string>& arguments,
                 const Start& start) {
  std::vector<std::string> words = {RECIPE_CONVERT};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int broken[2];
  int kept[2];
  if (::pipe(broken) != 0 || ::pipe(kept) != 0) return {};
  ::close(broken[0]);  // nobody will ever read it
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    const Start::Stream streams[] = {start.in, start.out, start.err};
    for (int fd = 0; fd < 3; ++fd) {
      switch (streams[fd]) {
        case Start::kNull:
          ::dup2(null, fd);
          break;
        case Start::kClosed:
          ::close(fd);
          break;
        case Start::kBrokenPipe:
          ::dup2(broken[1], fd);
          break;
        case Start::kKept:
          ::dup2(kept[1], fd);
          break;
      }
    }
    for (const int fd : {null, broken[1], kept[0], kept[1]}) {
      if (fd > 2) ::close(fd);
    }
    const rlimit limit = {start.file_size, start.file_size};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(broken[1]);
  ::close(kept[1]);
  Ended ended;
  char buffer[4096];
  for (ssize_t got; (got = ::read(kept[0], buffer, sizeof buffer)) > 0;) {
    ended.err.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(kept[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ended;
}

// With its standard descriptors closed, the temporary file got number 2 and the status log was
// written into the destination.
TEST_F(ProgramTest, ClosedStandardDescriptorsTakeNoneOfTheRunsFiles) {
  const fs::path expected = fs::path(RECIPE_CASES_DIR) / "worked_example/expected";
  const struct {
    const char* name;
    Start start;
  } rows[] = {
      {"output and error closed", {Start::kNull, Start::kClosed, Start::kClosed}},
      {"input and error closed", {Start::kClosed, Start::kNull, Start::kClosed}},
      {"all three closed", {Start::kClosed, Start::kClosed, Start::kClosed}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(work() / "recipe.txt");
    EXPECT_EQ(RunStarted(work(), {"--log", kLog}, row.start).status, 0);
    EXPECT_EQ(ReadBytes(work() / "recipe.txt"), ExpectedDestination());
    EXPECT_EQ(test::CompareFiles(expected / "log.txt", work() / kLog, true), "");
  }
}

// Standard error into a pipe whose reader had gone killed the run by SIGPIPE, and the exit status
// said so even when the destination had been replaced.
TEST_F(ProgramTest, AStandardErrorThatNobodyReadsNeverStopsTheRun) {
  WriteBytes(work() / "recipe_client.txt",
             ReadBytes(work() / "recipe_client.txt").value() + "not a recipe\r\n");
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "--quiet" : "the log on standard error");
    fs::remove(work() / "recipe.txt");
    std::vector<std::string> arguments;
    if (quiet) arguments.push_back("--quiet");
    EXPECT_EQ(RunStarted(work(), arguments, {Start::kNull, Start::kBrokenPipe, Start::kBrokenPipe})
                  .status,
              1);
    EXPECT_EQ(ReadBytes(work() / "recipe.txt"), ExpectedDestination());
  }
}

// A limit on the size of files killed the program by SIGXFSZ, without a word.
TEST_F(ProgramTest, AFileSizeLimitIsAnErrorThatReplacesNothing) {
  std::string source;
  for (int i = 0; i < 100; ++i) source += ReadBytes(work() / "recipe_client.txt").value();
  WriteBytes(work() / "recipe_client.txt", source);
  WriteBytes(work() / "recipe.txt", "old destination\r\n");
  const auto before = Files(work());
  Start start;
  start.file_size = 4096;  // the destination would be about 30 KB
  const Ended ended = RunStarted(work(), {"--quiet"}, start);
  EXPECT_EQ(ended.status, 3);
  EXPECT_EQ(ended.err, "recipe-convert: Cannot write recipe.txt: File too large\n");
  EXPECT_EQ(Files(work()), before);
}
#endif

// ---------------------------------------------------------------------------------------------
// Long runs

// A run of 20 000 recipes, each with a log line of about a hundred bytes: far more than a pipe or
// a terminal holds, so the program waits for its reader at its first log output, and a test can
// hold it there as long as it likes.
class LongRunTest : public ProgramTest {
 protected:
  static constexpr int kRecipes = 20000;

  void SetUp() override {
    ProgramTest::SetUp();
    std::string source;
    for (int i = 1; i <= kRecipes; ++i) {
      source += "[a_recipe_with_a_long_name_so_that_its_log_line_fills_the_pipe_sooner_" +
                std::to_string(i) +
                "]\trecipe_id=1\titem_id=1\tlevel=1\tmaterial={[99(1)]}\tproduct_id=1\t"
                "product_count=1\tnpc_fee={[1(1)]}\tmp_consume=1\tsuccess_rate=100\t\r\n";
    }
    WriteBytes(work() / "recipe_client.txt", source);
    WriteBytes(work() / "recipe.txt", "old destination\r\n");
  }
};

TEST_F(LongRunTest, CtrlCStopsTheRunWithTheOldDestinationAndNoTemporaryFile) {
  const auto before = Files(work());
  test::Process program(ProgramIn(work(), {"--log", kLog}));
  // The conversion has begun; the program cannot get past its first log output before the
  // rest is read, after Ctrl+C.
  ASSERT_TRUE(program.ReadErrorUntil("Conversion start: "));
  program.Interrupt();
  const test::ProcessResult run = program.Finish();

  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_code, 130);
  EXPECT_EQ(LastLine(run.err).rfind("Conversion cancelled: ", 0), 0u) << LastLine(run.err);
  EXPECT_EQ(LastLine(ReadBytes(work() / kLog).value_or("")).rfind("Conversion cancelled: ", 0), 0u);
  auto after = Files(work());
  after.erase(kLog);
  EXPECT_EQ(after, before);
}

// On a terminal: the progress line was drawn, and is gone before the run's last lines, which end
// what the terminal shows.
void ExpectProgressLineErased(const test::ProcessResult& run,
                              const std::vector<std::string>& last_lines) {
#if defined(_WIN32)
  // A console draws what it is sent in its own way; what counts is what it shows at the end.
  std::string ending = "\n";
  for (const std::string& line : last_lines) ending += line + "\n";
  EXPECT_NE(run.err.find("recipes/s"), std::string::npos);
  EXPECT_EQ(run.screen.find("recipes/s"), std::string::npos) << run.screen;
  EXPECT_TRUE(run.screen.ends_with(ending)) << run.screen;
#else
  std::string ending;
  for (const std::string& line : last_lines) ending += line + "\r\n";
  EXPECT_NE(run.err.find(" recipes/s "), std::string::npos);
  // Erased before the last log lines and the closing text, and not drawn again.
  const std::string erase = "\r\x1b[K";
  const std::size_t last_erase = run.err.rfind(erase);
  ASSERT_NE(last_erase, std::string::npos);
  const std::string after = run.err.substr(last_erase + erase.size());
  EXPECT_EQ(after.find("recipes/s"), std::string::npos) << after;
  EXPECT_TRUE(after.ends_with(ending)) << after;
#endif
}

TEST_F(LongRunTest, ProgressLineOnlyOnATerminalAndNeverInTheLog) {
  const struct {
    const char* name;
    bool terminal;
  } rows[] = {{"terminal", true}, {"pipe", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    test::ProcessSetup setup = ProgramIn(work(), {"--log", kLog});
    setup.error_to_terminal = row.terminal;
    test::Process program(setup);
    // Held at its first log output until it has run for longer than the progress line waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const test::ProcessResult run = program.Finish();

    EXPECT_EQ(run.exit_code, 0);
    const std::string log = ReadBytes(work() / kLog).value_or("");
    const std::string closing = "Converted " + std::to_string(kRecipes) + " Recipes.";
    if (row.terminal) {
      ExpectProgressLineErased(run, {LastLine(log), closing});
    } else {
      EXPECT_EQ(run.err.find("recipes/s"), std::string::npos);
      EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
      EXPECT_EQ(LastLine(run.err), closing);
    }
    EXPECT_EQ(log.find("recipes/s"), std::string::npos);
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_EQ(LastLine(log).rfind("Conversion finished: ", 0), 0u) << LastLine(log);
  }
}

// In a terminal narrower than the progress line, Ctrl+C left the line on the screen: it wrapped,
// and only its last row was erased. The line is cut to leave room for the "^C" the terminal echoes.
TEST_F(LongRunTest, TheProgressLineFitsANarrowTerminal) {
  constexpr int kColumns = 30;
  test::ProcessSetup setup = ProgramIn(work(), {});
  setup.error_to_terminal = true;
  setup.terminal_columns = kColumns;
  test::Process program(setup);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const test::ProcessResult run = program.Finish();
  EXPECT_EQ(run.exit_code, 0);
#if defined(_WIN32)
  EXPECT_EQ(run.screen.find("recipes/s"), std::string::npos) << run.screen;
#else
  // Every progress line drawn: what stands after the last line end of a write, up to the erase
  // that the next write begins with.
  const std::string erase = "\r\x1b[K";
  std::size_t drawn = 0;
  for (std::size_t at = 0; at < run.err.size();) {
    std::size_t end = run.err.find(erase, at);
    if (end == std::string::npos) end = run.err.size();
    const std::string written = run.err.substr(at, end - at);
    const std::size_t line_end = written.find_last_of('\n');
    const std::string line = line_end == std::string::npos ? written : written.substr(line_end + 1);
    if (line.find('%') != std::string::npos) {
      ++drawn;
      EXPECT_LE(line.size() + 3, static_cast<std::size_t>(kColumns)) << line;
    }
    at = end + erase.size();
  }
  EXPECT_GT(drawn, 0U);
#endif
}

}  // namespace
}  // namespace recipe
