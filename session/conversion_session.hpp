#pragma once

// What a run looks like, once, for every window. The session takes GO!, Cancel and a request to
// close from its window, runs the conversion on a thread of its own, and brings every event of
// the run back to the window's thread through the window's post hook, where it keeps the window's
// state: the list of converted recipes (across runs), the status log of the run under way, the
// progress shown once a run has lasted half a second (its Cancel greyed out once the destination
// is being replaced), the running state, and the closing box. The window implements SessionView
// with its toolkit and never waits for a run: its thread only ever runs short handlers.
//
// The log: the run's first lines replace the log (the item count); a run that stops before the
// item data file is found leaves the text in the box as it is, typed text included. Lines are
// collected (in pieces of UTF-8, so that a long log is never copied to grow) and put into the box
// before each box and at the end, so a long run costs one redraw.

#include "engine/conversion_run.hpp"
#include "engine/name_list.hpp"
#include "session/defaults.hpp"
#include "session/messages.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace recipe {

// The window as the session sees it; called on the window's thread only.
class SessionView {
 public:
  struct Paths {
    std::u32string data_file;
    std::u32string source;
    std::u32string dest;
  };

  virtual ~SessionView() = default;

  // The three path texts as the boxes hold them now.
  virtual Paths PathTexts() const = 0;
  // The status log as a whole, typed text included; lines end in CR LF.
  virtual std::u32string LogText() const = 0;
  virtual void SetLogText(std::u32string_view text) = 0;
  // The same text as the session keeps it: pieces of its UTF-8 form, in order, a character past
  // U+10FFFF (an undecodable byte's) in the four-byte form of its value, as NameList::Utf8At has
  // it. A long log takes a quarter of the memory so and grows without being copied. The pieces
  // are the view's to keep. By default decoded and set with SetLogText.
  virtual void SetLogPieces(std::vector<std::string> pieces);
  // The session's list grew: the names from index `from` on are new. The list lives as long as
  // the session (where the view keeps the names, the list is the run's, from 0, and lives only
  // during the call).
  virtual void RecipesAdded(const NameList& list, std::size_t from) = 0;
  // A run is under way (GO! disabled, the log not editable, a busy cursor), or not any more.
  virtual void SetRunning(bool running) = 0;
  // The progress of a long run: shown once, then moved to step of kProgressSteps, its Cancel
  // greyed out when cancellable is false; closed before the run's box.
  virtual void ShowProgress() = 0;
  virtual void SetProgress(int step, bool cancellable) = 0;
  virtual void CloseProgress() = 0;
  // A modal box with an OK button; returns when it is closed.
  virtual void ShowMessage(const Message& message) = 0;
  // Closes the window, as it was asked to while a run went on.
  virtual void CloseWindow() = 0;
};

class ConversionSession {
 public:
  // Runs a task on the window's thread, later, in the order posted. Called from the run's thread;
  // never called when the session runs inline.
  using Post = std::function<void(std::function<void()>)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr int kProgressSteps = 1000;

  struct Settings {
    FileSystem* files = &FileSystem::Real();
    std::optional<CodePage> code_page;  // none: the system's at the moment of GO!
    int threads = 0;                    // as a run takes it: 0 for every processor
    std::chrono::milliseconds progress_delay = kProgressDelay;
    Clock clock = &std::chrono::steady_clock::now;
    // The run on the thread that calls Go, each event handled as it comes, no task posted: for a
    // window whose thread may wait for the run (a browser's worker, which has no other thread).
    // Go returns once the run and its box are done.
    bool run_inline = false;
    // The view keeps the names it is given, in memory of its own (a browser's page): each run's
    // names are handed to RecipesAdded in a list of their own, valid during the call, and the
    // session keeps only their count.
    bool view_keeps_names = false;
  };

  ConversionSession(SessionView& view, Post post);
  ConversionSession(SessionView& view, Post post, Settings settings);
  // A run under way is stopped (the old destination kept) and waited for.
  ~ConversionSession();
  ConversionSession(const ConversionSession&) = delete;
  ConversionSession& operator=(const ConversionSession&) = delete;

  // GO!: a run of the paths the boxes hold now. Nothing while a run goes on.
  void Go();
  // Cancel: the run stops at its next check, unless it is replacing the destination already.
  void Cancel();
  // True when the window may close now. During a run (or its box) the run is stopped where it
  // can be, and the window closed once it has ended.
  bool RequestClose();
  bool Running() const { return running_; }
  const NameList& Recipes() const { return recipes_; }
  void SetProgressDelay(std::chrono::milliseconds delay) { settings_.progress_delay = delay; }
  // The code page of the runs from the next GO! on; none: the system's at the moment of GO!.
  void SetCodePage(std::optional<CodePage> code_page) {
    settings_.code_page = std::move(code_page);
  }
  // Where the view keeps the names: takes over the count of the names an earlier session of the
  // same window listed, as if its runs had been this session's (a browser's worker that was ended
  // to cancel its run leaves its list with the page, which hands its count to the next one), so
  // that the closing box counts on. Not during a run.
  void TakeOverCount(std::size_t listed);

 private:
  class Observer;
  struct Link;

  void OnItemsLoaded(std::u32string text);
  void OnLogged(std::u32string lines);
  void OnProgress(const RunProgress& progress);
  void OnReplacing();
  void OnEnded(RunOutcome outcome);
  void TakeLog();
  void ShowLog();

  SessionView& view_;
  Post post_;
  Settings settings_;
  std::shared_ptr<Link> link_;  // what posted tasks reach the session through
  std::thread worker_;
  std::atomic<bool> stop_{false};

  NameList recipes_;  // none where the view keeps the names
  std::size_t listed_ = 0;
  bool running_ = false;
  bool in_message_ = false;
  bool close_requested_ = false;
  // The log of the run under way: taken from the box when the run first appends to it, then kept
  // here until it is shown, as SetLogPieces has it, in pieces of about kLogPiece bytes.
  static constexpr std::size_t kLogPiece = std::size_t{4} << 20;
  void AppendLog(std::u32string_view lines);
  std::vector<std::string> log_;
  bool log_taken_ = false;
  bool log_changed_ = false;
  std::chrono::steady_clock::time_point started_;
  bool progress_shown_ = false;
  bool cancellable_ = true;
};

}  // namespace recipe
