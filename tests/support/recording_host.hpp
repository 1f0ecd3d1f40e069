#pragma once

// A RunHost without a window: it holds the path texts, the status log, the recipe list and every
// message shown, for tests, benchmarks and fuzzing.

#include "engine/run_host.hpp"

#include <string>
#include <utility>
#include <vector>

namespace recipe::test {

class RecordingHost : public RunHost {
 public:
  struct Message {
    std::u32string text;
    std::u32string title;
    MessageStyle style;
  };

  std::u32string DataFilePath() const override { return data_file_path; }
  std::u32string SourcePath() const override { return source_path; }
  std::u32string DestPath() const override { return dest_path; }
  void ReplaceLog(std::u32string_view text) override { log.assign(text); }
  void AppendLog(std::u32string_view text) override { log.append(text); }
  void AppendRecipes(NameList&& batch) override { names.Append(std::move(batch)); }
  std::int64_t RecipeCount() const override { return static_cast<std::int64_t>(names.Size()); }
  void ShowMessage(std::u32string_view text, std::u32string_view title,
                   MessageStyle style) override;

  std::u32string data_file_path{kDefaultDataFilePath};
  std::u32string source_path{kDefaultSourcePath};
  std::u32string dest_path{kDefaultDestPath};
  std::u32string log;
  NameList names;
  std::vector<Message> messages;
};

}  // namespace recipe::test
