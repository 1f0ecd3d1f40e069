#include "session/conversion_session.hpp"

#include "engine/utf8.hpp"

#include <algorithm>
#include <utility>

namespace recipe {

// Posted tasks reach the session through this; once the session is gone, they do nothing.
struct ConversionSession::Link {
  ConversionSession* session;
};

// The run's events, on the run's thread, posted to the window's thread; only the wish to stop is
// read here, from the flag that Cancel and RequestClose set.
class ConversionSession::Observer : public RunObserver {
 public:
  Observer(const Post& post, std::weak_ptr<Link> link, const std::atomic<bool>& stop)
      : post_(post), link_(std::move(link)), stop_(stop) {}

  void ItemsLoaded(std::u32string_view log) override {
    Send([text = std::u32string(log)](ConversionSession& session) mutable {
      session.OnItemsLoaded(std::move(text));
    });
  }
  void Logged(std::u32string_view lines) override {
    Send([text = std::u32string(lines)](ConversionSession& session) mutable {
      session.OnLogged(std::move(text));
    });
  }
  void Progressed(const RunProgress& progress) override {
    Send([progress](ConversionSession& session) { session.OnProgress(progress); });
  }
  bool StopRequested() override { return stop_.load(); }
  void Replacing() override {
    Send([](ConversionSession& session) { session.OnReplacing(); });
  }

  template <typename Task>
  void Send(Task task) {
    post_([link = link_, task = std::move(task)]() mutable {
      if (const std::shared_ptr<Link> alive = link.lock()) task(*alive->session);
    });
  }

 private:
  const Post& post_;
  std::weak_ptr<Link> link_;
  const std::atomic<bool>& stop_;
};

ConversionSession::ConversionSession(SessionView& view, Post post)
    : ConversionSession(view, std::move(post), Settings()) {}

ConversionSession::ConversionSession(SessionView& view, Post post, Settings settings)
    : view_(view),
      post_(std::move(post)),
      settings_(std::move(settings)),
      link_(std::make_shared<Link>(Link{this})) {}

ConversionSession::~ConversionSession() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  link_.reset();
}

void ConversionSession::Go() {
  if (running_ || in_message_) return;
  // The thread of the last run has posted its end already; it is done or about to be.
  if (worker_.joinable()) worker_.join();
  const SessionView::Paths paths = view_.PathTexts();
  RunRequest request;
  request.data_file_path = paths.data_file;
  request.source_path = paths.source;
  request.dest_path = paths.dest;
  request.code_page = settings_.code_page ? *settings_.code_page : CodePage::System();
  request.files = settings_.files;
  request.threads = settings_.threads;

  running_ = true;
  stop_ = false;
  log_taken_ = false;
  log_changed_ = false;
  progress_shown_ = false;
  cancellable_ = true;
  started_ = settings_.clock();
  view_.SetRunning(true);
  auto run = [this, request = std::move(request),
              link = std::weak_ptr<Link>(link_)](const Post& post) {
    Observer observer(post, link, stop_);
    RunOutcome outcome = ConversionRun(request, observer);
    observer.Send([outcome = std::move(outcome)](ConversionSession& session) mutable {
      session.OnEnded(std::move(outcome));
    });
  };
  if (settings_.run_inline) {
    run([](std::function<void()> task) { task(); });
    return;
  }
  worker_ = std::thread([this, run = std::move(run)] { run(post_); });
}

void ConversionSession::Cancel() {
  if (running_ && cancellable_) stop_ = true;
}

bool ConversionSession::RequestClose() {
  if (!running_ && !in_message_) return true;
  close_requested_ = true;
  stop_ = true;
  return false;
}

void ConversionSession::TakeOverCount(std::size_t listed) {
  if (running_) return;
  listed_ = listed;
}

void SessionView::SetLogPieces(std::vector<std::string> pieces) {
  std::size_t size = 0;
  for (const std::string& piece : pieces) size += piece.size();
  std::u32string text;
  text.reserve(size);
  for (const std::string& piece : pieces) AppendUtf8Forms(piece, text);
  SetLogText(text);
}

void ConversionSession::AppendLog(std::u32string_view lines) {
  // Room for the longest UTF-8 form of the lines, which the piece then never outgrows.
  if (log_.empty() || log_.back().size() + lines.size() * 4 > log_.back().capacity()) {
    log_.emplace_back().reserve(std::max(kLogPiece, lines.size() * 4));
  }
  std::string& piece = log_.back();
  // A stretch at a time through a buffer of its own: no byte written twice, none per call.
  char buffer[4096];
  char* out = buffer;
  for (const char32_t c : lines) {
    if (out > buffer + sizeof buffer - 4) {
      piece.append(buffer, static_cast<std::size_t>(out - buffer));
      out = buffer;
    }
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
    } else {
      out = PutUtf8(c, out);
    }
  }
  piece.append(buffer, static_cast<std::size_t>(out - buffer));
}

void ConversionSession::OnItemsLoaded(std::u32string text) {
  log_.clear();
  AppendLog(text);
  log_taken_ = true;
  log_changed_ = true;
}

void ConversionSession::OnLogged(std::u32string lines) {
  TakeLog();
  AppendLog(lines);
  log_changed_ = true;
}

void ConversionSession::TakeLog() {
  if (log_taken_) return;
  log_.clear();
  AppendLog(view_.LogText());
  log_taken_ = true;
}

void ConversionSession::OnProgress(const RunProgress& progress) {
  if (!progress_shown_) {
    // Short runs show nothing: no window flashes up and goes.
    if (settings_.clock() - started_ < settings_.progress_delay) return;
    view_.ShowProgress();
    progress_shown_ = true;
  }
  const std::int64_t step = progress.bytes_total > 0 && progress.bytes_read <= progress.bytes_total
                                ? progress.bytes_read * kProgressSteps / progress.bytes_total
                                : kProgressSteps;
  view_.SetProgress(static_cast<int>(step), cancellable_);
}

void ConversionSession::OnReplacing() {
  cancellable_ = false;
  if (progress_shown_) view_.SetProgress(kProgressSteps, false);
}

void ConversionSession::ShowLog() {
  if (!log_changed_) return;
  view_.SetLogPieces(std::move(log_));
  log_changed_ = false;
}

void ConversionSession::OnEnded(RunOutcome outcome) {
  if (progress_shown_) view_.CloseProgress();
  progress_shown_ = false;
  // Names are listed only once their lines are safely in the destination.
  if (outcome.ending == RunOutcome::Ending::kFinished && !outcome.names.Empty()) {
    listed_ += outcome.names.Size();
    if (settings_.view_keeps_names) {
      view_.RecipesAdded(outcome.names, 0);
    } else {
      const std::size_t from = recipes_.Size();
      recipes_.Append(std::move(outcome.names));
      view_.RecipesAdded(recipes_, from);
    }
  }
  ShowLog();
  std::vector<std::string>().swap(log_);  // what the view did not take
  running_ = false;
  std::optional<Message> message;
  if (outcome.ending == RunOutcome::Ending::kFailed) message = FailureMessage(outcome.failure);
  if (outcome.ending == RunOutcome::Ending::kFinished) {
    message = ClosingMessage(outcome, static_cast<std::int64_t>(listed_));
  }
  // A window asked to close during the run closes without the box.
  if (message && !close_requested_) {
    in_message_ = true;
    view_.ShowMessage(*message);
    in_message_ = false;
  }
  view_.SetRunning(false);
  if (close_requested_) {
    close_requested_ = false;
    view_.CloseWindow();
  }
}

}  // namespace recipe
