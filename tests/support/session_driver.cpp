/*
 * Plays the window's side of a session: a queue takes posted tasks and runs them inside RunUntil,
 * and a view updates its state before it reports an event. The queue and its post hooks share one
 * State under one mutex. A lockstep post returns once its task has run or the queue has closed, so
 * it must come from another thread than RunUntil's.
 */
#include "tests/support/session_driver.hpp"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace recipe::test {

void RecordingView::SetLogText(std::u32string_view text) {
  log.assign(text);
  Record("log set");
}

void RecordingView::RecipesAdded(const NameList& list, std::size_t from) {
  // Kept by address: Names reads the list as it is by then, so the list must still exist.
  list_ = &list;
  for (std::size_t i = from; i < list.Size(); ++i) added.push_back(list.At(i));
  Record("names");
}

void RecordingView::SetRunning(bool is_running) {
  running = is_running;
  Record(is_running ? "running" : "idle");
}

void RecordingView::ShowProgress() {
  progress_shown = true;
  Record("progress shown");
}

void RecordingView::SetProgress(int step, bool cancellable) {
  Record("progress " + std::to_string(step) + (cancellable ? "" : " greyed"));
}

void RecordingView::CloseProgress() {
  progress_shown = false;
  Record("progress closed");
}

void RecordingView::ShowMessage(const Message& message) {
  messages.push_back(message);
  Record("box");
}

void RecordingView::CloseWindow() {
  closed = true;
  Record("closed");
}

std::vector<std::u32string> RecordingView::Names() const {
  std::vector<std::u32string> names;
  if (list_ == nullptr) return names;
  for (std::size_t i = 0; i < list_->Size(); ++i) names.push_back(list_->At(i));
  return names;
}

void RecordingView::Record(std::string event) {
  events.push_back(event);
  // The hook gets the local copy, which stays valid if further events make the vector grow.
  if (on_event) on_event(event);
}

struct TaskQueue::State {
  bool lockstep;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> tasks;
  std::uint64_t posted = 0;
  std::uint64_t done = 0;
  bool closed = false;
};

TaskQueue::TaskQueue(bool lockstep) : state_(std::make_shared<State>()) {
  state_->lockstep = lockstep;
}

TaskQueue::~TaskQueue() {
  const std::lock_guard lock(state_->mutex);
  state_->closed = true;
  state_->tasks.clear();
  state_->changed.notify_all();
}

ConversionSession::Post TaskQueue::Poster() const {
  // Shares the state, so a post made after the queue is gone still finds closed set.
  return [state = state_](std::function<void()> task) {
    std::unique_lock lock(state->mutex);
    if (state->closed) return;
    state->tasks.push_back(std::move(task));
    // The third post gets 3 and, in lockstep, waits until three tasks are done.
    const std::uint64_t mine = ++state->posted;
    state->changed.notify_all();
    if (state->lockstep) {
      state->changed.wait(lock, [&] { return state->closed || state->done >= mine; });
    }
  };
}

void TaskQueue::RunUntil(const std::function<bool()>& done) {
  State& state = *state_;
  while (!done()) {
    std::function<void()> task;
    {
      std::unique_lock lock(state.mutex);
      // A run that never ends is a failure of its own, not a test that hangs.
      if (!state.changed.wait_for(lock, std::chrono::minutes(2),
                                  [&] { return !state.tasks.empty(); })) {
        throw std::runtime_error("no task came in two minutes");
      }
      task = std::move(state.tasks.front());
      state.tasks.pop_front();
    }
    // Runs unlocked so that other threads can post meanwhile; done rises only afterwards.
    task();
    const std::lock_guard lock(state.mutex);
    ++state.done;
    state.changed.notify_all();
  }
}

}  // namespace recipe::test
