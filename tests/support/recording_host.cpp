/*
 * Fills a request from the host's paths, runs it with the host as observer, and adds what the
 * outcome calls for to the host's list and messages.
 */
#include "tests/support/recording_host.hpp"

#include <utility>

namespace recipe::test {

RunOutcome RunRecorded(RecordingHost& host, const CodePage& code_page, FileSystem& files,
                       int threads) {
  RunRequest request;
  request.data_file_path = host.data_file_path;
  request.source_path = host.source_path;
  request.dest_path = host.dest_path;
  request.code_page = code_page;
  request.files = &files;
  request.threads = threads;
  RunOutcome outcome = ConversionRun(request, host);
  switch (outcome.ending) {
    case RunOutcome::Ending::kFinished:
      // Joins first because RecipeCount reads the list's size: three names held and two new make
      // it five.
      host.names.Append(std::move(outcome.names));
      host.messages.push_back(ClosingMessage(outcome, host.RecipeCount()));
      break;
    case RunOutcome::Ending::kFailed:
      host.messages.push_back(FailureMessage(outcome.failure));
      break;
    case RunOutcome::Ending::kCancelled:
      break;
  }
  return outcome;
}

}  // namespace recipe::test
