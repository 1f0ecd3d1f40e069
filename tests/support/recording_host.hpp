#pragma once

// A run without a window, for tests, benchmarks and fuzzing: the path texts a window would hold,
// the status log as its box would hold it (the run's first lines replacing what was there), the
// recipe list across runs, and every box the run would end with, in the words of the session's
// messages.

#include "engine/conversion_run.hpp"
#include "engine/name_list.hpp"
#include "session/defaults.hpp"
#include "session/messages.hpp"

#include <string>
#include <vector>

namespace recipe::test {

class RecordingHost : public RunObserver {
 public:
  void ItemsLoaded(std::u32string_view text) override { log.assign(text); }
  void Logged(std::u32string_view lines) override { log.append(lines); }
  std::int64_t RecipeCount() const { return static_cast<std::int64_t>(names.Size()); }

  std::u32string data_file_path{kDefaultDataFilePath};
  std::u32string source_path{kDefaultSourcePath};
  std::u32string dest_path{kDefaultDestPath};
  std::u32string log;
  NameList names;
  std::vector<Message> messages;
};

// A run of the host's paths, as a window makes it: the names of a finished run join the list,
// and the run's box (its failure, or the closing box that counts the list) joins the messages.
// The outcome's names are the list's by then.
RunOutcome RunRecorded(RecordingHost& host, const CodePage& code_page, FileSystem& files,
                       int threads = 0);

}  // namespace recipe::test
