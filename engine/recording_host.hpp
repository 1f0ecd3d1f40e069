#pragma once

// A RunHost without a window: it holds the path texts, the status log, the recipe list and every
// message shown, for tests, benchmarks and fuzzing.

#include "engine/run_host.hpp"

#include <string>
#include <utility>
#include <vector>

namespace recipe {

class RecordingHost : public RunHost {
 public:
  struct Message {
    std::wstring text;
    std::wstring title;
    MessageStyle style;
  };

  std::wstring DataFilePath() const override { return data_file_path; }
  std::wstring SourcePath() const override { return source_path; }
  std::wstring DestPath() const override { return dest_path; }
  void ReplaceLog(std::wstring_view text) override { log.assign(text); }
  void AppendLog(std::wstring_view text) override { log.append(text); }
  void AppendRecipes(NameList&& batch) override { names.Append(std::move(batch)); }
  std::int64_t RecipeCount() const override { return static_cast<std::int64_t>(names.Size()); }
  void ShowMessage(std::wstring_view text, std::wstring_view title, MessageStyle style) override;

  std::wstring data_file_path{kDefaultDataFilePath};
  std::wstring source_path{kDefaultSourcePath};
  std::wstring dest_path{kDefaultDestPath};
  std::wstring log;
  NameList names;
  std::vector<Message> messages;
};

}  // namespace recipe
