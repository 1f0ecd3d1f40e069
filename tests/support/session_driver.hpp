#pragma once

// A session's window for the tests: a view that records what the session shows (the log, the
// list, the boxes, the running state, the progress) and a queue of the tasks the run posts, run on
// the test's thread as a window's thread would run them. In lockstep the run waits at each event
// until its task has run, so that a test can act at a chosen moment of the run, as a user would,
// through the view's hook.

#include "session/conversion_session.hpp"
#include "session/defaults.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace recipe::test {

class RecordingView : public SessionView {
 public:
  Paths PathTexts() const override { return paths; }
  std::u32string LogText() const override { return log; }
  void SetLogText(std::u32string_view text) override;
  void RecipesAdded(const NameList& list, std::size_t from) override;
  void SetRunning(bool is_running) override;
  void ShowProgress() override;
  void SetProgress(int step, bool cancellable) override;
  void CloseProgress() override;
  void ShowMessage(const Message& message) override;
  void CloseWindow() override;

  // The names the list shows, in order.
  std::vector<std::u32string> Names() const;
  // The new names of each RecipesAdded, copied during the call.
  std::vector<std::u32string> added;

  Paths paths{std::u32string(kDefaultDataFilePath), std::u32string(kDefaultSourcePath),
              std::u32string(kDefaultDestPath)};
  std::u32string log;
  std::vector<Message> messages;
  // What the session did, a word each: "running", "progress shown", "progress 500",
  // "progress 1000 greyed", "progress closed", "log set", "box", "idle", "closed".
  std::vector<std::string> events;
  bool running = false;
  bool progress_shown = false;
  bool closed = false;
  // Called after each event is recorded, with its word: a test's hand in the run.
  std::function<void(const std::string& event)> on_event;

 private:
  void Record(std::string event);

  const NameList* list_ = nullptr;
};

class TaskQueue {
 public:
  explicit TaskQueue(bool lockstep = false);
  // The queue closes: waiting posts return, later ones are dropped.
  ~TaskQueue();
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // The post hook for a session.
  ConversionSession::Post Poster() const;
  // Runs posted tasks until done() holds, waiting for more meanwhile.
  void RunUntil(const std::function<bool()>& done);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A clock that stands still until the test moves it.
struct FakeClock {
  std::chrono::steady_clock::time_point now =
      std::chrono::steady_clock::time_point() + std::chrono::hours(1);
  ConversionSession::Clock Clock() {
    return [this] { return now; };
  }
};

}  // namespace recipe::test
