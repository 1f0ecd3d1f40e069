// Every file operation of a whole run fails in turn, the first, then the second, and so on until
// the run completes untouched: no failure may cost the old destination, leave a temporary file,
// list a recipe or end without the box that names the file and the reason.

#include "engine/conversion_run.hpp"
#include "engine/item_table.hpp"
#include "tests/support/faulty_file_system.hpp"
#include "tests/support/recording_host.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace recipe {
namespace {

namespace fs = std::filesystem;
using test::FaultyFileSystem;
using test::FileCall;

using test::kOldDestination;

class FaultInjectionTest : public testing::TestWithParam<const char*> {
 protected:
  FaultInjectionTest() : in_folder_(folder_.path()) {}

  // The case's inputs and an old destination, afresh.
  void PlaceInputs() {
    for (const auto& entry : fs::directory_iterator(folder_.path())) fs::remove_all(entry);
    for (const char* file : {"item_pch.txt", "recipe_client.txt"}) {
      fs::copy_file(fs::path(RECIPE_CASES_DIR) / GetParam() / file, file);
    }
    test::WriteBytes("recipe.txt", kOldDestination);
  }

  std::size_t FilesInFolder() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()));
  }

  test::TempDir folder_;
  test::ScopedWorkingDirectory in_folder_;
};

// The box a failure of this call on this file must bring, empty when the failure is harmless.
std::u32string BoxFor(FileCall call, const std::u32string& path) {
  const std::u32string reason = U": " + test::Reason(test::kIoError);
  for (const std::u32string input : {U"item_pch.txt", U"recipe_client.txt"}) {
    if (path.find(input) == std::u32string::npos) continue;
    if (call == FileCall::kOpen) return U"Cannot open " + input + reason;
    if (call == FileCall::kRead) return U"Cannot read " + input + reason;
    return {};  // closing a file that was only read loses nothing
  }
  // Once the new file stands in the destination's place, its close and the sync of its folder
  // cannot cost it anything (the latter is a warning in the log).
  if (call == FileCall::kClose || call == FileCall::kSyncFolder) return {};
  return U"Cannot write recipe.txt" + reason;  // the temporary file beside it, or its steps
}

TEST_P(FaultInjectionTest, NoFailingCallCostsTheDestination) {
  // The run as it should go, for comparison.
  PlaceInputs();
  test::RecordingHost clean;
  test::Run(clean);
  const auto converted = test::ReadBytes("recipe.txt");
  ASSERT_TRUE(converted.has_value());
  ASSERT_NE(*converted, kOldDestination);

  int failed_runs = 0;
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(testing::Message() << "call " << nth);
    PlaceInputs();
    test::RecordingHost host;
    FaultyFileSystem files(FileCall::kAny, nth, test::kIoError);
    test::Run(host, test::Utf8(), files);
    ASSERT_FALSE(host.messages.empty()) << "the run ended without a box";
    const std::u32string box = files.Fired() ? BoxFor(files.FiredCall(), files.FiredPath()) : U"";
    if (box.empty()) {
      // No call failed, or one that costs nothing: the run went as it should.
      EXPECT_EQ(test::ReadBytes("recipe.txt"), converted);
      EXPECT_EQ(host.messages.back().text, clean.messages.back().text);
      EXPECT_EQ(host.names.Size(), clean.names.Size());
      if (!files.Fired()) break;
    } else {
      ++failed_runs;
      ASSERT_EQ(host.messages.size(), 1U);
      EXPECT_EQ(host.messages[0].text, box);
      EXPECT_EQ(host.messages[0].title, U"Error");
      EXPECT_EQ(host.messages[0].severity, Severity::kError);
      EXPECT_EQ(test::ReadBytes("recipe.txt"), kOldDestination);
      EXPECT_EQ(host.names.Size(), 0U);
    }
    EXPECT_EQ(FilesInFolder(), 3U) << "a temporary file was left behind";
  }
  EXPECT_GE(failed_runs, 9);  // opens and reads of each input, the destination's steps
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultInjectionTest,
                         testing::Values("worked_example", "further_cases", "empty_source"));

}  // namespace
}  // namespace recipe
