#include "engine/source_conversion.hpp"

#include "engine/conversion_run.hpp"
#include "engine/engine_error.hpp"
#include "engine/files.hpp"
#include "engine/item_table.hpp"
#include "engine/recipe_line.hpp"
#include "engine/text.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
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
// Batches in flight per worker.
constexpr std::size_t kBatchesPerWorker = 3;
// The run's thread writes the lines it holds once they come to this many bytes, or to this many
// batches, in one call: the system's cost of a write falls with its size up to about a MiB.
constexpr std::size_t kHeldBytes = std::size_t{1} << 20;
constexpr std::size_t kMostHeld = 6;
// Each write but the last ends where the file reaches a multiple of this many bytes, the rest of
// the lines held for the next: the system then takes the file into memory in larger pieces, at
// less cost for each byte. Enough batches are held for that unless their lines are short.
constexpr std::int64_t kWriteAlign = std::int64_t{1} << 20;
// Workers at most. The reader and the run's thread, which writes the destination, are one each,
// and a worker converts a batch in about the time the run's thread takes to write one: three keep
// ahead of them on any machine, and more would only wait, each with caches of its own to fill.
constexpr std::size_t kMostWorkers = 3;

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
  ItemConverter(const EncodedItemNames& names, const SourceOptions& options)
      : names_(names), keep_names_(options.keep_names) {
    scratch_.name_as_utf8_bytes = true;
    scratch_.log_names = options.log_names;
  }

  // Converts one non-empty or faulty item: its line goes to out, its log lines to log, its name to
  // names when they are kept, and it is counted in converted; a line that cannot be converted is
  // counted in skipped and logged with its line number.
  void Convert(std::string_view bytes, std::int64_t line, const ItemFault& fault, LineBuffer& out,
               std::u32string& log, NameList& names, std::int64_t& converted,
               std::int64_t& skipped) {
    // A line that cannot be converted logs nothing of its own.
    if (!fault && ConvertRecipeLine(bytes, out, names_, log, scratch_)) {
      if (keep_names_ && scratch_.name_in_bytes) {
        names.AddUtf8(scratch_.bytes.RecipeName);
      } else if (keep_names_) {
        names.Add(scratch_.name);
      }
      ++converted;
      return;
    }
    // The line is skipped with one log line.
    log += kSkippedLineStart;
    AppendNumber(log, line);
    log += U" not converted: ";
    if (fault) {
      log += fault.Reason();
    } else {
      log += scratch_.failure;
    }
    log += U"\r\n";
    ++skipped;
  }

 private:
  const EncodedItemNames& names_;
  const bool keep_names_;
  LineScratch scratch_;
};

// A run of consecutive items of the source, and what converting them gave.
struct Batch {
  std::string bytes;
  std::vector<RawItem> items;
  std::vector<InputFile::PlainItem> plain;  // the reader's, for each run of plain items it takes
  std::size_t item_count = 0;               // taken from the source, whether kept in items or not
  std::int64_t bytes_read = 0;              // of the source, once the batch's items were taken
  bool last = false;                        // the source ends with this batch
  bool done = false;                        // converted, or failed: the run's thread may take it
  std::exception_ptr failure;               // what reading or converting it threw
  LineBuffer lines;
  std::u32string log;
  NameList names;
  std::int64_t converted = 0;
  std::int64_t skipped = 0;

  void Clear() {
    bytes.clear();
    items.clear();
    item_count = 0;
    last = false;
    done = false;
    failure = nullptr;
    lines.Clear();
    log.clear();
    names.Clear();
    converted = 0;
    skipped = 0;
  }
};

// The three stages of a run, each a plain function of a batch: reading fills it from the source,
// converting turns its items into lines, consuming hands its lines to the destination and its log
// to the observer. Whether they run on one thread or on several, the batches pass through them in
// source order.

// Takes a batch's worth of the source's next items while their bytes are still those the source
// read, each to take(bytes, line, fault); or, where take_run is not nullptr, each run of plain
// items that the source's buffer holds whole to take_run(bytes, items) at once. The last batch
// checks that the source did not change.
template <typename TakeRun, typename Take>
void TakeItems(InputFile& source, Batch& batch, TakeRun&& take_run, Take&& take) {
  std::size_t bytes_taken = 0;
  while (batch.item_count < kBatchItems && bytes_taken < kBatchBytes) {
    std::string_view bytes;
    bool plain = false;
    if constexpr (std::is_null_pointer_v<std::remove_cvref_t<TakeRun>>) {
      plain = source.TakePlainItem(bytes);
    } else {
      batch.plain.clear();
      const std::string_view run = source.TakePlainItems(kBatchItems - batch.item_count,
                                                         kBatchBytes - bytes_taken, batch.plain);
      if (!run.empty()) {
        take_run(run, batch.plain);
        batch.item_count += batch.plain.size();
        for (const InputFile::PlainItem& item : batch.plain) bytes_taken += item.length;
        continue;
      }
    }
    if (!plain) {
      if (source.AtEnd()) {
        batch.last = true;
        source.CheckUnchanged();
        break;
      }
      bytes = ReadRawItem(source);
    }
    if (bytes.empty() && !source.Fault()) continue;  // blank lines leave no trace
    take(bytes, source.ItemLine(), source.Fault());
    ++batch.item_count;
    bytes_taken += bytes.size();
  }
  batch.bytes_read = source.BytesRead();
}

// Takes the source's next items into batch, for a worker to convert: a run of plain items is
// copied at once.
void ReadBatch(InputFile& source, Batch& batch) {
  TakeItems(
      source, batch,
      [&](std::string_view run, const std::vector<InputFile::PlainItem>& plain) {
        const std::size_t base = batch.bytes.size();
        batch.bytes.append(run);
        for (const InputFile::PlainItem& item : plain) {
          batch.items.push_back({base + item.offset, item.length, item.line, ItemFault()});
        }
      },
      [&](std::string_view bytes, std::int64_t line, const ItemFault& fault) {
        batch.items.push_back({batch.bytes.size(), bytes.size(), line, fault});
        batch.bytes.append(bytes);
      });
}

void ConvertBatch(ItemConverter& converter, Batch& batch) {
  for (const RawItem& item : batch.items) {
    converter.Convert(std::string_view(batch.bytes).substr(item.offset, item.length), item.line,
                      item.fault, batch.lines, batch.log, batch.names, batch.converted,
                      batch.skipped);
  }
}

// The batches of a run on several threads, in source order: the reader appends them, the workers
// convert the first ones not yet taken, and the run's thread takes them from the front once they
// are converted. One lock, as a batch changes hands only a few hundred times a second, and a
// condition for each of those who wait, so that a change wakes only those it concerns.
class OrderedBatches {
 public:
  explicit OrderedBatches(std::size_t batches) {
    for (std::size_t i = 0; i < batches; ++i) free_.push_back(std::make_unique<Batch>());
  }

  // The reader's: a free batch, or nullptr once the run stops.
  std::unique_ptr<Batch> TakeFree() {
    std::unique_lock lock(mutex_);
    free_ready_.wait(lock, [&] { return stop_ || !free_.empty(); });
    if (stop_) return nullptr;
    std::unique_ptr<Batch> batch = std::move(free_.back());
    free_.pop_back();
    return batch;
  }
  void PutRead(std::unique_ptr<Batch> batch) {
    const std::lock_guard lock(mutex_);
    in_order_.push_back(std::move(batch));
    to_convert_ready_.notify_one();
  }

  // A worker's: the first batch read and not yet taken, or nullptr once the run stops or the
  // last batch is taken.
  Batch* TakeToConvert() {
    std::unique_lock lock(mutex_);
    to_convert_ready_.wait(lock,
                           [&] { return stop_ || to_convert_ < in_order_.size() || read_all_; });
    if (stop_ || to_convert_ == in_order_.size()) return nullptr;
    Batch* const batch = in_order_[to_convert_++].get();
    if (batch->last) {
      read_all_ = true;
      to_convert_ready_.notify_all();  // the other workers are done
    }
    return batch;
  }
  void Done(Batch& batch) {
    const std::lock_guard lock(mutex_);
    batch.done = true;
    if (&batch == in_order_.front().get()) front_ready_.notify_one();
  }

  // The run's: the first batch once it is done, nullptr once the run stops.
  std::unique_ptr<Batch> TakeFront() {
    std::unique_lock lock(mutex_);
    front_ready_.wait(lock,
                      [&] { return stop_ || (!in_order_.empty() && in_order_.front()->done); });
    if (stop_) return nullptr;
    std::unique_ptr<Batch> batch = std::move(in_order_.front());
    in_order_.pop_front();
    --to_convert_;
    return batch;
  }
  void PutFree(std::unique_ptr<Batch> batch) {
    batch->Clear();
    const std::lock_guard lock(mutex_);
    free_.push_back(std::move(batch));
    free_ready_.notify_one();
  }

  // Everything stops: every thread that waits gives up.
  void Stop() {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    free_ready_.notify_all();
    to_convert_ready_.notify_all();
    front_ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_ready_;        // the reader waits for a free batch
  std::condition_variable to_convert_ready_;  // the workers wait for a batch to convert
  std::condition_variable front_ready_;       // the run's thread waits for the first batch
  std::vector<std::unique_ptr<Batch>> free_;
  std::deque<std::unique_ptr<Batch>> in_order_;
  std::size_t to_convert_ = 0;  // in_order_ before this index is taken by workers
  bool read_all_ = false;
  bool stop_ = false;
};

// What the run's thread does with each batch in order: its lines to the destination, its log to
// the observer, its names to the run's; now and then a report. The lines of a few batches are
// written together, without a copy: a batch is held until then, and given back once they are.
class Consumer {
 public:
  Consumer(OutputFile& destination, RunObserver& observer, const InputFile& source,
           ConvertedSource& converted)
      : destination_(destination), observer_(observer), source_(source), converted_(converted) {}

  // Takes the next batch; those whose lines are written by now go to written, to be used again.
  // False when the observer asked to stop.
  bool Consume(std::unique_ptr<Batch> batch, std::vector<std::unique_ptr<Batch>>& written) {
    if (batch->failure != nullptr) std::rethrow_exception(batch->failure);
    if (!batch->log.empty()) observer_.Logged(batch->log);
    converted_.names.Append(std::move(batch->names));
    converted_.converted += batch->converted;
    converted_.skipped += batch->skipped;
    items_since_report_ += static_cast<std::int64_t>(batch->item_count);
    const bool last = batch->last;
    const std::int64_t bytes_read = batch->bytes_read;
    held_bytes_ += batch->lines.Size();
    held_.push_back(std::move(batch));
    if (last || held_.size() >= kMostHeld || held_bytes_ >= kHeldBytes) WriteHeld(last, written);
    if (last || items_since_report_ < kItemsPerReport) return true;
    items_since_report_ = 0;
    observer_.Progressed({bytes_read, source_.Length(), converted_.converted});
    if (!observer_.StopRequested()) return true;
    converted_.cancelled = true;
    return false;
  }

  // Writes the lines of the batches still held, unless the run was cancelled.
  void Finish() {
    std::vector<std::unique_ptr<Batch>> written;
    if (!converted_.cancelled) WriteHeld(true, written);
    held_.clear();
  }

 private:
  // Writes the held lines in one call: up to where the file reaches a multiple of kWriteAlign, or
  // all of them at the end, or where that would write nothing while kMostHeld batches are held, or
  // once more are (the one written in part last time among them). The batches written whole go to
  // written; one written in part stays held, the rest of its lines first.
  void WriteHeld(bool all, std::vector<std::unique_ptr<Batch>>& written) {
    std::size_t size = held_bytes_;
    if (!all) {
      const std::int64_t at = destination_.Position();
      const std::int64_t end =
          (at + static_cast<std::int64_t>(held_bytes_)) / kWriteAlign * kWriteAlign;
      if (end > at && held_.size() <= kMostHeld) {
        size = static_cast<std::size_t>(end - at);
      } else if (held_.size() < kMostHeld) {
        return;
      }
    }
    // The lines of a held batch not written yet.
    auto unwritten = [&](std::size_t i) {
      return held_[i]->lines.Bytes().substr(i == 0 ? front_written_ : 0);
    };
    runs_.clear();
    std::size_t left = size;
    std::size_t whole = 0;  // batches written to their end, those without lines among them
    for (; whole < held_.size() && unwritten(whole).size() <= left; ++whole) {
      runs_.push_back(unwritten(whole));
      left -= runs_.back().size();
    }
    if (left != 0) runs_.push_back(unwritten(whole).substr(0, left));
    destination_.WriteLines(runs_);
    held_bytes_ -= size;
    front_written_ = (whole == 0 ? front_written_ : 0) + left;
    for (std::size_t i = 0; i < whole; ++i) written.push_back(std::move(held_[i]));
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(whole));
  }

  OutputFile& destination_;
  RunObserver& observer_;
  const InputFile& source_;
  ConvertedSource& converted_;
  std::int64_t items_since_report_ = 0;
  std::vector<std::unique_ptr<Batch>> held_;  // in source order, their lines not yet written
  std::size_t front_written_ = 0;  // of held_'s first batch's lines, those written already
  std::size_t held_bytes_ = 0;     // not yet written
  std::vector<std::string_view> runs_;
};

// Every stage on the run's own thread, one batch at a time: each item is converted as it is
// taken, from the source's own buffer, without being copied into the batch first.
void ConvertInline(InputFile& source, const EncodedItemNames& names, const SourceOptions& options,
                   Consumer& consumer) {
  ItemConverter converter(names, options);
  // The batches the consumer gave back, to be filled again: at most kMostHeld + 1 are ever made.
  std::vector<std::unique_ptr<Batch>> written;
  for (bool last = false; !last;) {
    std::unique_ptr<Batch> batch;
    if (written.empty()) {
      batch = std::make_unique<Batch>();
    } else {
      batch = std::move(written.back());
      written.pop_back();
      batch->Clear();
    }
    TakeItems(source, *batch, nullptr,
              [&](std::string_view bytes, std::int64_t line, const ItemFault& fault) {
                converter.Convert(bytes, line, fault, batch->lines, batch->log, batch->names,
                                  batch->converted, batch->skipped);
              });
    last = batch->last;
    if (!consumer.Consume(std::move(batch), written)) return;
  }
}

// The reader and the workers on threads of their own; the run's thread consumes. False when the
// threads could not be started: nothing of the source has been read then.
bool ConvertOnThreads(InputFile& source, const EncodedItemNames& names,
                      const SourceOptions& options, Consumer& consumer) {
  const std::size_t workers = std::min(kMostWorkers, static_cast<std::size_t>(options.threads));
  // The run's thread holds up to kMostHeld batches between its writes, one of them written in part.
  OrderedBatches batches(workers * kBatchesPerWorker + kMostHeld);
  std::vector<std::thread> running;
  // However the run ends (the last batch, a wish to stop, a failure, a thread that could not be
  // started), the threads are told to stop and waited for.
  struct Joined {
    OrderedBatches& batches;
    std::vector<std::thread>& running;
    ~Joined() {
      batches.Stop();
      for (std::thread& thread : running) thread.join();
    }
  } const joined{batches, running};

  // The reader starts last: until it runs, nothing of the source has been read, so a system that
  // cannot start that many threads gets the same run on the caller's alone.
  try {
    running.reserve(workers + 1);
    for (std::size_t i = 0; i < workers; ++i) {
      running.emplace_back([&] {
        ItemConverter converter(names, options);
        while (Batch* const batch = batches.TakeToConvert()) {
          // A batch the reader could not fill is converted as far as it got; its failure wins.
          try {
            ConvertBatch(converter, *batch);
          } catch (...) {
            if (batch->failure == nullptr) batch->failure = std::current_exception();
          }
          batches.Done(*batch);
        }
      });
    }
    running.emplace_back([&] {
      for (bool last = false; !last;) {
        std::unique_ptr<Batch> batch = batches.TakeFree();
        if (batch == nullptr) return;
        try {
          ReadBatch(source, *batch);
        } catch (...) {
          batch->failure = std::current_exception();
          batch->last = true;
        }
        last = batch->last;
        batches.PutRead(std::move(batch));
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  std::vector<std::unique_ptr<Batch>> written;
  while (std::unique_ptr<Batch> batch = batches.TakeFront()) {
    const bool last = batch->last;
    if (!consumer.Consume(std::move(batch), written) || last) break;
    for (std::unique_ptr<Batch>& free : written) batches.PutFree(std::move(free));
    written.clear();
  }
  return true;
}

}  // namespace

void ConvertSource(InputFile& source, OutputFile& destination, const EncodedItemNames& names,
                   RunObserver& observer, const SourceOptions& options,
                   ConvertedSource& converted) {
  Consumer consumer(destination, observer, source, converted);
  if (options.threads <= 1 || !ConvertOnThreads(source, names, options, consumer)) {
    ConvertInline(source, names, options, consumer);
  }
  consumer.Finish();
}

}  // namespace recipe
