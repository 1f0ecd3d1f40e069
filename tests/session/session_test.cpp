// What a run looks like in any window, as one table of scenarios against a recording view and a
// clock that stands still: the log, the list, the boxes, the progress and the running state, and
// the destination's bytes. The run posts its events as a window's toolkit would receive them, and
// waits in lockstep until each has been handled, so that a row can act (cancel, close) at the
// moment a user would.

#include "session/conversion_session.hpp"
#include "tests/support/golden_cases.hpp"
#include "tests/support/session_driver.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace recipe {
namespace {

namespace fs = std::filesystem;

// The worked example's inputs, its source once or 20 000 times, and an old destination.
void PlaceInputs(bool long_source) {
  const fs::path example = fs::path(RECIPE_CASES_DIR) / "worked_example";
  fs::copy_file(example / "item_pch.txt", "item_pch.txt", fs::copy_options::overwrite_existing);
  const std::string line = test::ReadBytes(example / "recipe_client.txt").value();
  std::string source;
  for (int i = 0; i < (long_source ? 20000 : 1); ++i) source += line;
  test::WriteBytes("recipe_client.txt", source);
  test::WriteBytes("recipe.txt", test::kOldDestination);
}

std::string Converted(int recipes) {
  const std::string line =
      test::ReadBytes(fs::path(RECIPE_CASES_DIR) / "worked_example/expected/recipe.txt").value();
  std::string all;
  for (int i = 0; i < recipes; ++i) all += line;
  return all;
}

// The last line of a log, without its line end.
std::u32string LastLine(const std::u32string& log) {
  const std::size_t end = log.size() >= 2 ? log.size() - 2 : 0;
  const std::size_t start = log.rfind(U"\r\n", end == 0 ? 0 : end - 1);
  return log.substr(start == std::u32string::npos ? 0 : start + 2,
                    end - (start == std::u32string::npos ? 0 : start + 2));
}

// True when every word of wanted stands in events, in that order.
bool InOrder(const std::vector<std::string>& events, const std::vector<std::string>& wanted) {
  std::size_t at = 0;
  for (const std::string& event : events) {
    if (at < wanted.size() && event == wanted[at]) ++at;
  }
  return at == wanted.size();
}

enum class Act { kNothing, kCancel, kClose };

struct Scenario {
  const char* name;
  bool long_source = false;
  int runs = 1;
  // Before the first run: a window's state, or a file taken away.
  std::function<void(test::RecordingView&)> before = {};
  // What the user does at the first event of this word ("" for none), during the last run.
  const char* act_at = "";
  Act act = Act::kNothing;
  // What must follow.
  std::vector<std::u32string> boxes = {};
  std::size_t names = 0;
  std::string destination = {};          // its bytes after the last run
  std::u32string log_first_line = {};    // "" for an untouched log
  std::u32string log_last_start = {};    // how the log's last line begins
  std::vector<std::string> events = {};  // words that must stand in this order
  bool closed = false;
};

class SessionScenarios : public testing::TestWithParam<Scenario> {
 protected:
  SessionScenarios() : in_folder_(folder_.path()) {}
  test::TempDir folder_;
  test::ScopedWorkingDirectory in_folder_;
};

TEST_P(SessionScenarios, ShowWhatTheRunDid) {
  const Scenario& row = GetParam();
  PlaceInputs(row.long_source);
  test::RecordingView view;
  if (row.before) row.before(view);
  test::FakeClock clock;
  ConversionSession::Settings settings;
  settings.code_page = test::Utf8();
  settings.clock = clock.Clock();
  settings.progress_delay = std::chrono::milliseconds(500);
  test::TaskQueue queue(/*lockstep=*/true);
  ConversionSession session(view, queue.Poster(), settings);

  for (int run = 1; run <= row.runs; ++run) {
    SCOPED_TRACE(run);
    bool acted = false;
    view.on_event = [&](const std::string& event) {
      // The clock moves past the progress delay once the run has begun.
      if (event == "running") clock.now += std::chrono::seconds(1);
      if (run != row.runs || acted || event != row.act_at) return;
      acted = true;
      if (row.act == Act::kCancel) session.Cancel();
      if (row.act == Act::kClose) {
        EXPECT_FALSE(session.RequestClose());
      }
    };
    session.Go();
    EXPECT_TRUE(session.Running());
    queue.RunUntil([&] { return !session.Running(); });
    if (row.act != Act::kNothing && run == row.runs) {
      EXPECT_TRUE(acted) << row.act_at;
    }
  }

  std::vector<std::u32string> boxes;
  for (const Message& message : view.messages) boxes.push_back(message.text);
  EXPECT_EQ(boxes, row.boxes);
  EXPECT_EQ(view.Names().size(), row.names);
  EXPECT_EQ(test::ReadBytes("recipe.txt"), row.destination);
  EXPECT_EQ(test::LeftBehind(folder_.path(), {"item_pch.txt", "recipe_client.txt"}, {"recipe.txt"}),
            "");
  if (row.log_first_line.empty()) {
    EXPECT_EQ(view.log, U"typed by the user\r\n");
  } else {
    EXPECT_EQ(view.log.substr(0, view.log.find(U"\r\n")), row.log_first_line);
    EXPECT_EQ(LastLine(view.log).rfind(row.log_last_start, 0), 0U)
        << testing::PrintToString(view.log);
  }
  EXPECT_TRUE(InOrder(view.events, row.events)) << testing::PrintToString(view.events);
  EXPECT_FALSE(view.running);
  EXPECT_FALSE(view.progress_shown);
  EXPECT_EQ(view.closed, row.closed);
}

void TypeIntoTheLog(test::RecordingView& view) { view.log = U"typed by the user\r\n"; }

std::string ScenarioName(const testing::TestParamInfo<Scenario>& row) { return row.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Table, SessionScenarios,
    testing::Values(
        Scenario{.name = "a_run",
                 .boxes = {U"Converted 1 Recipes."},
                 .names = 1,
                 .destination = Converted(1),
                 .log_first_line = U"5 Items read.",
                 .log_last_start = U"Conversion finished: ",
                 // A short run shows no progress.
                 .events = {"running", "log set", "box", "idle"}},
        Scenario{.name = "typing_into_the_log_then_a_run",
                 .before = TypeIntoTheLog,
                 .boxes = {U"Converted 1 Recipes."},
                 .names = 1,
                 .destination = Converted(1),
                 .log_first_line = U"5 Items read.",
                 .log_last_start = U"Conversion finished: "},
        Scenario{.name = "a_long_run_shows_its_progress",
                 .long_source = true,
                 .boxes = {U"Converted 20000 Recipes."},
                 .names = 20000,
                 .destination = Converted(20000),
                 .log_first_line = U"5 Items read.",
                 .log_last_start = U"Conversion finished: ",
                 .events = {"running", "progress shown", "progress 1000 greyed", "progress closed",
                            "names", "log set", "box", "idle"}},
        Scenario{.name = "cancel_at_the_first_progress",
                 .long_source = true,
                 .act_at = "progress shown",
                 .act = Act::kCancel,
                 .destination = test::kOldDestination,
                 .log_first_line = U"5 Items read.",
                 .log_last_start = U"Conversion cancelled: ",
                 .events = {"running", "progress shown", "progress closed", "log set", "idle"}},
        Scenario{.name = "close_during_a_run",
                 .long_source = true,
                 .act_at = "progress shown",
                 .act = Act::kClose,
                 .destination = test::kOldDestination,
                 .log_first_line = U"5 Items read.",
                 .log_last_start = U"Conversion cancelled: ",
                 .events = {"running", "progress closed", "log set", "idle", "closed"},
                 .closed = true},
        Scenario{.name = "cancel_after_the_destination_is_being_replaced",
                 .long_source = true,
                 .act_at = "progress 1000 greyed",
                 .act = Act::kCancel,
                 .boxes = {U"Converted 20000 Recipes."},
                 .names = 20000,
                 .destination = Converted(20000),
                 .log_first_line = U"5 Items read.",
                 .log_last_start = U"Conversion finished: ",
                 .events = {"progress 1000 greyed", "box", "idle"}},
        Scenario{.name = "two_runs",
                 .runs = 2,
                 .boxes = {U"Converted 1 Recipes.", U"Converted 2 Recipes."},
                 .names = 2,
                 .destination = Converted(1),
                 .log_first_line = U"5 Items read.",
                 .log_last_start = U"Conversion finished: "},
        Scenario{.name = "a_missing_item_data_file",
                 .before =
                     [](test::RecordingView& view) {
                       TypeIntoTheLog(view);
                       fs::remove("item_pch.txt");
                     },
                 .boxes = {U"DataFile not found."},
                 .destination = test::kOldDestination,
                 .events = {"running", "box", "idle"}},
        Scenario{.name = "a_missing_source",
                 .before = [](test::RecordingView&) { fs::remove("recipe_client.txt"); },
                 .boxes = {U"DataFile not found."},
                 .destination = test::kOldDestination,
                 .log_first_line = U"5 Items read.",
                 .log_last_start = U"5 Items read."},
        Scenario{
            .name = "a_destination_that_cannot_be_written",
            .before = [](test::RecordingView& view) { view.paths.dest = U"missing/recipe.txt"; },
            .boxes = {U"Cannot write missing/recipe.txt: " + test::Reason(test::kFolderMissing)},
            .destination = test::kOldDestination,
            .log_first_line = U"5 Items read.",
            .log_last_start = U"Conversion start: "}),
    ScenarioName);

// A second GO! during a run does nothing; a window may close only once the run has ended.
TEST(ConversionSession, OneRunAtATimeAndNoCloseUntilItEnds) {
  const test::TempDir folder;
  const test::ScopedWorkingDirectory in_folder(folder.path());
  PlaceInputs(true);
  test::RecordingView view;
  ConversionSession::Settings settings;
  settings.code_page = test::Utf8();
  test::TaskQueue queue(/*lockstep=*/true);
  ConversionSession session(view, queue.Poster(), settings);
  int gone = 0;
  view.on_event = [&](const std::string& event) {
    if (event != "box") return;
    session.Go();  // while the box is open
    ++gone;
  };
  session.Go();
  session.Go();
  queue.RunUntil([&] { return !session.Running(); });
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(view.messages.size(), 1U);
  EXPECT_EQ(view.Names().size(), 20000U);
  EXPECT_TRUE(session.RequestClose());
}

// A window that goes away during a run: the run stops, nothing is replaced, and no event of it
// reaches the window any more.
TEST(ConversionSession, GoingAwayDuringARunStopsItAndKeepsTheDestination) {
  const test::TempDir folder;
  const test::ScopedWorkingDirectory in_folder(folder.path());
  PlaceInputs(true);
  test::RecordingView view;
  ConversionSession::Settings settings;
  settings.code_page = test::Utf8();
  {
    test::TaskQueue queue;
    ConversionSession session(view, queue.Poster(), settings);
    session.Go();
  }
  EXPECT_EQ(test::ReadBytes("recipe.txt"), test::kOldDestination);
  EXPECT_EQ(test::LeftBehind(folder.path(), {"item_pch.txt", "recipe_client.txt"}, {"recipe.txt"}),
            "");
  EXPECT_TRUE(view.messages.empty());
}

// Inline, as a browser's worker runs it, its page keeping the names, and taking over the count of
// an earlier session (the worker that a cancel ended): Go returns with the run and its box done,
// every event in the order a posted run gives them, each run's names handed over once, and the
// closing count goes on from the count taken over.
TEST(ConversionSession, RunsInlineAndCountsOnFromTheCountTakenOver) {
  const test::TempDir folder;
  const test::ScopedWorkingDirectory in_folder(folder.path());
  PlaceInputs(false);
  test::RecordingView view;
  ConversionSession::Settings settings;
  settings.code_page = test::Utf8();
  settings.run_inline = true;
  settings.view_keeps_names = true;
  ConversionSession session(view, nullptr, settings);
  session.TakeOverCount(5);
  session.Go();
  EXPECT_FALSE(session.Running());
  ASSERT_EQ(view.messages.size(), 1U);
  EXPECT_EQ(view.messages[0].text, U"Converted 6 Recipes.");
  EXPECT_EQ(view.added, std::vector<std::u32string>{U"craft_small_crate"});
  EXPECT_EQ(test::ReadBytes("recipe.txt"), Converted(1));
  EXPECT_TRUE(InOrder(view.events, {"running", "names", "log set", "box", "idle"}))
      << testing::PrintToString(view.events);
  EXPECT_TRUE(session.Recipes().Empty());
  session.Go();
  ASSERT_EQ(view.messages.size(), 2U);
  EXPECT_EQ(view.messages[1].text, U"Converted 7 Recipes.");
  EXPECT_EQ(view.added, (std::vector<std::u32string>{U"craft_small_crate", U"craft_small_crate"}));
}

}  // namespace
}  // namespace recipe
