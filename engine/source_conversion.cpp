#include "engine/source_conversion.hpp"

#include "engine/engine_error.hpp"
#include "engine/files.hpp"
#include "engine/item_table.hpp"
#include "engine/recipe_line.hpp"
#include "engine/conversion_run.hpp"
#include "engine/text.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace recipe {
namespace {

// Progress is reported, and a wish to stop heeded, after this many items.
constexpr std::int64_t kItemsPerReport = 4096;
// A batch holds up to this many items or bytes of items, whichever comes first: small enough that
// the batches in flight stay within a few MiB, large enough that handing them over costs nothing.
constexpr std::size_t kBatchItems = 1024;
constexpr std::size_t kBatchBytes = std::size_t{192} << 10;
// Batches in flight per worker, and at most, whatever the number of processors.
constexpr std::size_t kBatchesPerWorker = 3;
constexpr std::size_t kMostBatches = 24;

// One item as the reader found it.
struct RawItem {
  std::size_t offset = 0;  // in the batch's bytes
  std::size_t length = 0;
  std::int64_t line = 0;
  ItemFault fault;  // the item is not a line of the source: it is skipped for this reason
};

// Converts items one after another: the state a thread reuses from item to item.
class ItemConverter {
 public:
  explicit ItemConverter(const EncodedItemNames& names) : names_(names) {}

  // Converts one non-empty or faulty item: its line goes to out, its log lines to log, its name to
  // names; a line that cannot be converted is counted and logged with its line number.
  void Convert(std::string_view bytes, std::int64_t line, const ItemFault& fault, LineBuffer& out,
               std::u32string& log, NameList& names, std::int64_t& skipped) {
    line_log_.clear();
    try {
      if (fault) throw EngineError(fault.Reason());
      ConvertRecipeLine(bytes, out, names_, line_log_, scratch_);
      names.Add(scratch_.name);
    } catch (const EngineError& error) {
      // The line is skipped with one log line.
      line_log_ = U"Recipe line ";
      AppendNumber(line_log_, line);
      line_log_ += U" not converted: ";
      line_log_ += error.Message();
      line_log_ += U"\r\n";
      ++skipped;
    }
    log += line_log_;
  }

 private:
  const EncodedItemNames& names_;
  LineScratch scratch_;
  std::u32string line_log_;
};

// ---------------------------------------------------------------------------------------------
// On one thread

void ConvertOnOneThread(InputFile& source, OutputFile& destination, const EncodedItemNames& names,
                        RunObserver& observer, ConvertedSource& converted) {
  ItemConverter converter(names);
  std::u32string log;
  std::int64_t until_report = kItemsPerReport;
  while (!source.AtEnd()) {
    if (--until_report == 0) {
      until_report = kItemsPerReport;
      observer.Progressed(
          {source.BytesRead(), source.Length(), static_cast<std::int64_t>(converted.names.Size())});
      if (observer.StopRequested()) {
        converted.cancelled = true;
        return;
      }
    }
    const std::string_view bytes = ReadRawItem(source);
    if (bytes.empty() && !source.Fault()) continue;
    log.clear();
    converter.Convert(bytes, source.ItemLine(), source.Fault(), destination.Lines(), log,
                      converted.names, converted.skipped);
    destination.WriteOutIfFull();
    if (!log.empty()) observer.Logged(log);
  }
  source.CheckUnchanged();
}

// ---------------------------------------------------------------------------------------------
// On several threads

struct Batch {
  std::string bytes;
  std::vector<RawItem> items;
  std::int64_t bytes_read = 0;  // of the source, once the batch's items were taken
  bool last = false;            // the source ends after this batch
  LineBuffer lines;
  std::u32string log;
  NameList names;
  std::int64_t skipped = 0;

  void Clear() {
    bytes.clear();
    items.clear();
    last = false;
    lines.Clear();
    log.clear();
    names.Clear();
    skipped = 0;
  }
};

// The batches and who has them: free ones for the reader, read ones for the workers, converted
// ones by their number for the caller's thread, which hands them on to the writer in order. One
// lock, as a batch changes hands only a few hundred times a second, and a condition for each of
// those who wait, so that a batch handed on wakes only the thread it is for.
class Pipeline {
 public:
  explicit Pipeline(std::size_t batches) {
    for (std::size_t i = 0; i < batches; ++i) free_.push_back(std::make_unique<Batch>());
  }

  // The reader's: a free batch, or nullptr once everything stops.
  std::unique_ptr<Batch> TakeFree() {
    std::unique_lock lock(mutex_);
    free_ready_.wait(lock, [&] { return stop_ || !free_.empty(); });
    if (stop_) return nullptr;
    std::unique_ptr<Batch> batch = std::move(free_.front());
    free_.pop_front();
    return batch;
  }
  void PutRead(std::unique_ptr<Batch> batch) {
    const std::lock_guard lock(mutex_);
    read_.emplace_back(next_read_++, std::move(batch));
    read_ready_.notify_one();
  }

  // A worker's: the next read batch and its number, or nullptr once everything stops or the
  // reader is done and nothing is left.
  std::pair<std::int64_t, std::unique_ptr<Batch>> TakeRead() {
    std::unique_lock lock(mutex_);
    read_ready_.wait(lock, [&] { return stop_ || !read_.empty() || reader_done_; });
    if (stop_ || read_.empty()) return {0, nullptr};
    auto taken = std::move(read_.front());
    read_.pop_front();
    return taken;
  }
  void PutConverted(std::int64_t number, std::unique_ptr<Batch> batch) {
    const std::lock_guard lock(mutex_);
    converted_.emplace(number, std::move(batch));
    converted_ready_.notify_one();
  }

  // The writer's: the batch of this number once it is converted; nullptr when a thread failed.
  std::unique_ptr<Batch> TakeConverted(std::int64_t number) {
    std::unique_lock lock(mutex_);
    converted_ready_.wait(lock,
                          [&] { return failure_ != nullptr || converted_.count(number) != 0; });
    if (failure_ != nullptr) return nullptr;
    auto found = converted_.find(number);
    std::unique_ptr<Batch> batch = std::move(found->second);
    converted_.erase(found);
    return batch;
  }
  // The writer's: the next batch to write out, or nullptr once the last one is written or
  // everything stops.
  std::unique_ptr<Batch> TakeToWrite() {
    std::unique_lock lock(mutex_);
    to_write_ready_.wait(lock, [&] { return stop_ || !to_write_.empty() || all_handed_over_; });
    if (stop_ || to_write_.empty()) return nullptr;
    std::unique_ptr<Batch> batch = std::move(to_write_.front());
    to_write_.pop_front();
    return batch;
  }
  void PutToWrite(std::unique_ptr<Batch> batch) {
    const std::lock_guard lock(mutex_);
    to_write_.push_back(std::move(batch));
    to_write_ready_.notify_one();
  }
  void AllHandedOver() {
    const std::lock_guard lock(mutex_);
    all_handed_over_ = true;
    to_write_ready_.notify_one();
  }

  void PutFree(std::unique_ptr<Batch> batch) {
    batch->Clear();
    const std::lock_guard lock(mutex_);
    free_.push_back(std::move(batch));
    free_ready_.notify_one();
  }

  void ReaderDone() {
    const std::lock_guard lock(mutex_);
    reader_done_ = true;
    read_ready_.notify_all();
  }
  // A thread failed: everything stops, and the writer rethrows what it threw.
  void Fail(std::exception_ptr failure) {
    const std::lock_guard lock(mutex_);
    if (failure_ == nullptr) failure_ = std::move(failure);
    stop_ = true;
    WakeAll();
  }
  void Stop() {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    WakeAll();
  }
  std::exception_ptr Failure() {
    const std::lock_guard lock(mutex_);
    return failure_;
  }

 private:
  void WakeAll() {
    free_ready_.notify_all();
    read_ready_.notify_all();
    converted_ready_.notify_all();
    to_write_ready_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable free_ready_;       // the reader waits for a free batch
  std::condition_variable read_ready_;       // the workers wait for a read batch
  std::condition_variable converted_ready_;  // the caller's thread waits for the next number
  std::condition_variable to_write_ready_;   // the writer waits for a batch to write
  std::deque<std::unique_ptr<Batch>> free_;
  std::deque<std::pair<std::int64_t, std::unique_ptr<Batch>>> read_;
  std::map<std::int64_t, std::unique_ptr<Batch>> converted_;
  std::deque<std::unique_ptr<Batch>> to_write_;
  std::int64_t next_read_ = 0;
  bool reader_done_ = false;
  bool all_handed_over_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
};

// Takes the source's items into batches until the source ends.
void Read(InputFile& source, Pipeline& pipeline) {
  try {
    bool ended = false;
    while (!ended) {
      std::unique_ptr<Batch> batch = pipeline.TakeFree();
      if (batch == nullptr) return;
      while (batch->items.size() < kBatchItems && batch->bytes.size() < kBatchBytes) {
        if (source.AtEnd()) {
          ended = true;
          break;
        }
        const std::string_view bytes = ReadRawItem(source);
        if (bytes.empty() && !source.Fault()) continue;  // blank lines leave no trace
        batch->items.push_back(
            {batch->bytes.size(), bytes.size(), source.ItemLine(), source.Fault()});
        batch->bytes.append(bytes);
      }
      if (ended) source.CheckUnchanged();
      batch->bytes_read = source.BytesRead();
      batch->last = ended;
      pipeline.PutRead(std::move(batch));
    }
    pipeline.ReaderDone();
  } catch (...) {
    pipeline.Fail(std::current_exception());
  }
}

void Work(const EncodedItemNames& names, Pipeline& pipeline) {
  try {
    ItemConverter converter(names);
    while (true) {
      auto [number, batch] = pipeline.TakeRead();
      if (batch == nullptr) return;
      for (const RawItem& item : batch->items) {
        converter.Convert(std::string_view(batch->bytes).substr(item.offset, item.length),
                          item.line, item.fault, batch->lines, batch->log, batch->names,
                          batch->skipped);
      }
      pipeline.PutConverted(number, std::move(batch));
    }
  } catch (...) {
    pipeline.Fail(std::current_exception());
  }
}

// Writes the converted batches out, in the order they are handed over.
void Write(OutputFile& destination, Pipeline& pipeline) {
  try {
    while (std::unique_ptr<Batch> batch = pipeline.TakeToWrite()) {
      destination.WriteLines(batch->lines.Bytes());
      pipeline.PutFree(std::move(batch));
    }
  } catch (...) {
    pipeline.Fail(std::current_exception());
  }
}

void ConvertOnThreads(InputFile& source, OutputFile& destination, const EncodedItemNames& names,
                      RunObserver& observer, int threads, ConvertedSource& converted) {
  // More workers than batches in flight would only wait.
  const std::size_t workers = std::min(kMostBatches, static_cast<std::size_t>(threads));
  Pipeline pipeline(std::min(kMostBatches, workers * kBatchesPerWorker));
  std::vector<std::jthread> running;
  // Stops the threads and waits for them.
  auto stop = [&] {
    pipeline.Stop();
    for (std::jthread& thread : running) {
      if (thread.joinable()) thread.join();
    }
  };
  // Whatever ends the run (the last batch, a wish to stop, a failure, a thread that could not be
  // started), the threads are told to stop before they are joined.
  struct StopAll {
    Pipeline& pipeline;
    ~StopAll() { pipeline.Stop(); }
  } const stop_all{pipeline};

  // The reader starts last: until it runs, nothing of the source has been read, so a system that
  // cannot start that many threads gets the same run on this one.
  try {
    running.reserve(workers + 2);
    running.emplace_back([&] { Write(destination, pipeline); });
    for (std::size_t i = 0; i < workers; ++i) running.emplace_back([&] { Work(names, pipeline); });
    running.emplace_back([&] { Read(source, pipeline); });
  } catch (const std::system_error&) {
    stop();
    ConvertOnOneThread(source, destination, names, observer, converted);
    return;
  }
  std::jthread& writer = running.front();
  // Stops the threads, then throws what one of them threw.
  auto fail = [&] {
    stop();
    std::rethrow_exception(pipeline.Failure());
  };

  std::int64_t items_since_report = 0;
  for (std::int64_t number = 0;; ++number) {
    std::unique_ptr<Batch> batch = pipeline.TakeConverted(number);
    if (batch == nullptr) {
      fail();
      return;
    }
    if (!batch->log.empty()) observer.Logged(batch->log);
    converted.names.Append(std::move(batch->names));
    converted.skipped += batch->skipped;
    items_since_report += static_cast<std::int64_t>(batch->items.size());
    const bool last = batch->last;
    const std::int64_t bytes_read = batch->bytes_read;
    pipeline.PutToWrite(std::move(batch));
    if (last) {
      // Every line is written before the destination can be committed.
      pipeline.AllHandedOver();
      writer.join();
      if (pipeline.Failure() != nullptr) fail();
      return;
    }
    if (items_since_report >= kItemsPerReport) {
      items_since_report = 0;
      observer.Progressed(
          {bytes_read, source.Length(), static_cast<std::int64_t>(converted.names.Size())});
      if (observer.StopRequested()) {
        converted.cancelled = true;
        return;
      }
    }
  }
}

}  // namespace

void ConvertSource(InputFile& source, OutputFile& destination, const EncodedItemNames& names,
                   RunObserver& observer, int threads, ConvertedSource& converted) {
  if (threads <= 1) {
    ConvertOnOneThread(source, destination, names, observer, converted);
  } else {
    ConvertOnThreads(source, destination, names, observer, threads, converted);
  }
}

}  // namespace recipe
