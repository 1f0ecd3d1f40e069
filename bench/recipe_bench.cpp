// Speed and memory of the conversion on generated data: ConvertRecipeLine alone (on characters
// and on the bytes of plain-ASCII lines, for lines that convert and lines that fail), a whole
// ConversionRun from file to file on sources of 10 000 to 10 000 000 recipes, and, beside each
// run, a plain buffered copy of the same source (1 MiB reads, each line written back with CR LF,
// synced before closing) as the yardstick, both on one core, two or all of them: copy_ratio is the
// run's time over the copy's, cpu_ratio its processor time (every thread's) over the copy's. The
// peak memory benchmark reports how far a whole run raises the process's peak resident set, next
// to the memory that the recipe names it keeps take. The same runs through recipe-convert as a
// whole process, its standard error read by the benchmark through a pipe or a terminal, or
// silenced with --quiet, show what starting the program and writing the log cost on top, and the
// program's peak memory (peak_MiB) from 10 000 to 10 000 000 recipes.

#include "bench/recipe_data.hpp"
#include "engine/code_page.hpp"
#include "engine/conversion_run.hpp"
#include "engine/file_system.hpp"
#include "engine/files.hpp"
#include "engine/item_file.hpp"
#include "engine/item_table.hpp"
#include "engine/platform.hpp"
#include "engine/recipe_line.hpp"
#include "engine/source_conversion.hpp"
#include "tests/support/process.hpp"
#include "tests/support/recording_host.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace recipe::bench {
namespace {

namespace fs = std::filesystem;

// The folder that holds the generated files for the whole program run.
class DataFolder {
 public:
  DataFolder() {
    char name[] = "/tmp/recipe-bench-XXXXXX";
    if (::mkdtemp(name) != nullptr) path_ = name;
    for (const DataKind kind : {DataKind::kPlain, DataKind::kMixed}) {
      std::ofstream(ItemPath(kind), std::ios::binary) << ItemFile(kind);
    }
  }
  ~DataFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }

  const fs::path& path() const { return path_; }
  fs::path ItemPath(DataKind kind) const {
    return path_ / (kind == DataKind::kMixed ? "item_pch_mixed.txt" : "item_pch.txt");
  }

  // The source of count recipes, generated the first time it is asked for.
  const fs::path& Source(std::int64_t count, DataKind kind) {
    const auto key = std::pair(count, kind);
    auto found = sources_.find(key);
    if (found == sources_.end()) {
      const fs::path file = path_ / ("recipe_client_" + std::to_string(count) +
                                     (kind == DataKind::kMixed ? "_mixed" : "") + ".txt");
      sizes_[key] = WriteSource(file, count, kind);
      found = sources_.emplace(key, file).first;
    }
    return found->second;
  }
  std::int64_t SourceBytes(std::int64_t count, DataKind kind) {
    Source(count, kind);
    return sizes_[std::pair(count, kind)];
  }

 private:
  fs::path path_;
  std::map<std::pair<std::int64_t, DataKind>, fs::path> sources_;
  std::map<std::pair<std::int64_t, DataKind>, std::int64_t> sizes_;
};

DataFolder& Data() {
  static DataFolder data;
  return data;
}

// Takes what the run would append to the status log without keeping it: the log belongs to the
// window, and its size depends on how many names are missing, not on the engine.
class LogCountingHost : public test::RecordingHost {
 public:
  void Logged(std::u32string_view text) override { log_chars += text.size(); }
  std::size_t log_chars = 0;
};

template <typename Host = test::RecordingHost>
Host HostFor(std::int64_t count, DataKind kind = DataKind::kPlain) {
  Host host;
  host.data_file_path = Data().ItemPath(kind).u32string();
  host.source_path = Data().Source(count, kind).u32string();
  host.dest_path = (Data().path() / "recipe.txt").u32string();
  return host;
}

// The yardstick: read in 1 MiB blocks, write each line back with CR LF through a 1 MiB buffer,
// sync, close.
void PlainCopy(const fs::path& from, const fs::path& to) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<char> block(kBlock);
  std::string pending;
  std::string buffer;
  buffer.reserve(kBlock + 4096);
  auto flush = [&] {
    if (::write(out, buffer.data(), buffer.size()) < 0) std::abort();
    buffer.clear();
  };
  ssize_t got = 0;
  while ((got = ::read(in, block.data(), kBlock)) > 0) {
    const char* p = block.data();
    const char* const end = p + got;
    while (p != end) {
      const char* line_end =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (line_end == nullptr) {
        pending.append(p, end);
        break;
      }
      pending.append(p, line_end);
      if (!pending.empty() && pending.back() == '\r') pending.pop_back();
      buffer += pending;
      buffer += "\r\n";
      pending.clear();
      if (buffer.size() >= kBlock) flush();
      p = line_end + 1;
    }
  }
  if (!pending.empty()) buffer += pending + "\r\n";
  flush();
  ::fsync(out);
  ::close(out);
  ::close(in);
}

double Seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// The processor time of every thread of the process so far.
double ProcessorSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// While it lives, the calling thread and the threads it starts run on the first `cores` of the
// processors the process may use, as `taskset` would have them (0: on all of them); the run then
// takes as many threads as it has cores.
class PinnedCores {
 public:
  explicit PinnedCores(int cores) {
    CPU_ZERO(&saved_);
    if (cores <= 0 || ::sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &pinned);
        ++taken;
      }
    }
    pinned_ = ::sched_setaffinity(0, sizeof pinned, &pinned) == 0;
  }
  ~PinnedCores() {
    if (pinned_) ::sched_setaffinity(0, sizeof saved_, &saved_);
  }
  PinnedCores(const PinnedCores&) = delete;
  PinnedCores& operator=(const PinnedCores&) = delete;

 private:
  cpu_set_t saved_;
  bool pinned_ = false;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[(values.size() - 1) / 2];
}

const CodePage& Utf8() {
  static const CodePage page = *CodePage::Named("UTF-8");
  return page;
}

// Converts each line of the list, as characters or as bytes, the way a run does.
template <typename Line>
void ConvertLines(benchmark::State& state, const std::vector<Line>& lines, std::int64_t bytes) {
  test::RecordingHost host = HostFor(10'000);
  auto table = std::make_unique<ItemTable>();
  LoadItems(host.data_file_path, *table, Utf8(), FileSystem::Real());
  const EncodedItemNames names(*table, Utf8());
  OutputFile destination = OutputFile::Create(host.dest_path, Utf8(), FileSystem::Real());
  std::u32string log;
  LineScratch scratch;
  std::int64_t failed = 0;
  for (auto _ : state) {
    for (const Line& line : lines) {
      log.clear();
      if (ConvertRecipeLine(line, destination.Lines(), names, log, scratch)) {
        destination.WriteOutIfFull();
      } else {
        ++failed;
      }
      benchmark::DoNotOptimize(scratch);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["failed_share"] =
      static_cast<double>(failed) / static_cast<double>(state.iterations() * lines.size());
}

// Ten thousand generated lines without their line ends, as the run hands them over; a bad line
// has its level replaced by text that is no number, which fails after the materials are read.
std::vector<std::string> GeneratedLines(bool bad, std::int64_t& bytes) {
  std::uint64_t seed = 0x9E3779B97F4A7C15ULL;
  std::vector<std::string> lines;
  bytes = 0;
  for (int i = 1; i <= 10000; ++i) {
    std::string line = RecipeLine(seed, i);
    line.resize(line.size() - 2);
    if (bad) line.replace(line.find("\tmp_consume="), 12, "\tmp_consume=x");
    bytes += static_cast<std::int64_t>(line.size()) + 2;
    lines.push_back(std::move(line));
  }
  return lines;
}

void BM_ConvertRecipeLine(benchmark::State& state) {
  std::int64_t bytes = 0;
  std::vector<std::u32string> lines;
  for (const std::string& line : GeneratedLines(state.range(0) != 0, bytes)) {
    lines.push_back(Utf8().Decode(line));
  }
  ConvertLines(state, lines, bytes);
}
// 0: lines that convert; 1: lines that fail at their mp_consume field.
BENCHMARK(BM_ConvertRecipeLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ConvertAsciiRecipeLine(benchmark::State& state) {
  std::int64_t bytes = 0;
  const std::vector<std::string> lines = GeneratedLines(state.range(0) != 0, bytes);
  std::vector<std::string_view> views(lines.begin(), lines.end());
  ConvertLines(state, views, bytes);
}
BENCHMARK(BM_ConvertAsciiRecipeLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arguments: the number of recipes; the data (0 plain, 1 mixed); the cores that the copy and the
// run may use (0 every core of the machine), the run taking a thread for each; the log (0 counted,
// as the run hands it over; 1 kept whole, as the window keeps it, in a RecordingHost).
template <typename Host>
void MeasureConversionRun(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  const DataKind kind = state.range(1) != 0 ? DataKind::kMixed : DataKind::kPlain;
  const PinnedCores cores(static_cast<int>(state.range(2)));
  const fs::path copy = Data().path() / "plain_copy.txt";
  std::vector<double> run_seconds;
  std::vector<double> copy_seconds;
  std::vector<double> run_processor;
  std::vector<double> copy_processor;
  for (auto _ : state) {
    state.PauseTiming();
    Host host = HostFor<Host>(count, kind);
    const double copy_processor_start = ProcessorSeconds();
    const auto copy_start = std::chrono::steady_clock::now();
    PlainCopy(Data().Source(count, kind), copy);
    copy_seconds.push_back(Seconds(std::chrono::steady_clock::now() - copy_start));
    copy_processor.push_back(ProcessorSeconds() - copy_processor_start);
    state.ResumeTiming();

    const double run_processor_start = ProcessorSeconds();
    const auto run_start = std::chrono::steady_clock::now();
    const RunOutcome summary = test::RunRecorded(host, Utf8(), FileSystem::Real());
    run_seconds.push_back(Seconds(std::chrono::steady_clock::now() - run_start));
    run_processor.push_back(ProcessorSeconds() - run_processor_start);

    state.PauseTiming();
    if (!summary.replaced || (kind == DataKind::kPlain && summary.converted != count)) {
      state.SkipWithError("the run did not convert the recipes");
    }
    host = Host();  // freeing the names and the log is not part of the run
    state.ResumeTiming();
  }
  // Medians: one slow disk flush should not decide the ratio.
  const double run = Median(run_seconds);
  const double plain = Median(copy_seconds);
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(state.iterations() * Data().SourceBytes(count, kind));
  state.counters["run_ms"] = 1000 * run;
  state.counters["copy_ms"] = 1000 * plain;
  state.counters["copy_ratio"] = run / plain;
  state.counters["cpu_ms"] = 1000 * Median(run_processor);
  state.counters["copy_cpu_ms"] = 1000 * Median(copy_processor);
  state.counters["cpu_ratio"] = Median(run_processor) / Median(copy_processor);
  state.counters["ns_per_recipe"] = 1e9 * run / static_cast<double>(count);
  state.counters["cores"] = UsableProcessors();
}

void BM_ConversionRun(benchmark::State& state) {
  if (state.range(3) != 0) {
    MeasureConversionRun<test::RecordingHost>(state);
  } else {
    MeasureConversionRun<LogCountingHost>(state);
  }
}
// The table of the floor: the copy beside the run of both data on one core, two and all of them;
// the cost per recipe from 10 000 to 10 000 000 recipes; the log kept whole, as a window keeps it.
BENCHMARK(BM_ConversionRun)
    ->ArgsProduct({{1'000'000}, {0, 1}, {1, 2, 0}, {0}})
    ->ArgsProduct({{10'000, 100'000, 10'000'000}, {1}, {0}, {0}})
    ->Args({1'000'000, 1, 0, 1})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#if defined(RECIPE_CONVERT)
// Where the program's standard error goes.
enum ProgramOutput { kToPipe, kQuiet, kToTerminal };

void BM_ProgramRun(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  const auto output = static_cast<ProgramOutput>(state.range(1));
  const fs::path report = Data().path() / "peak_memory.txt";
  test::ProcessSetup setup;
  setup.program = PEAK_MEMORY;
  setup.arguments = {report.string(),
                     RECIPE_CONVERT,
                     "-i",
                     Data().ItemPath(DataKind::kPlain).string(),
                     "-s",
                     Data().Source(count, DataKind::kPlain).string(),
                     "-o",
                     (Data().path() / "recipe.txt").string()};
  if (output == kQuiet) setup.arguments.push_back("--quiet");
  setup.error_to_terminal = output == kToTerminal;
  setup.keep_error = false;
  setup.environment = {{"LC_ALL", "C.UTF-8"}};  // UTF-8, as the run in-process
  state.SetLabel(output == kToPipe  ? "log to a pipe"
                 : output == kQuiet ? "--quiet"
                                    : "log and progress line to a terminal");
  std::vector<double> run_seconds;
  std::int64_t peak_memory = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const test::ProcessResult run = test::RunProcess(setup);
    run_seconds.push_back(Seconds(std::chrono::steady_clock::now() - start));
    if (run.exit_code != 0) state.SkipWithError("the program did not convert every recipe");
    std::int64_t kib = 0;
    std::ifstream(report) >> kib;
    peak_memory = std::max(peak_memory, kib * 1024);
  }
  const double run = Median(run_seconds);
  state.counters["peak_MiB"] = static_cast<double>(peak_memory) / (1 << 20);
  state.SetItemsProcessed(state.iterations() * count);
  state.SetBytesProcessed(state.iterations() * Data().SourceBytes(count, DataKind::kPlain));
  state.counters["run_ms"] = 1000 * run;
  state.counters["ns_per_recipe"] = 1e9 * run / static_cast<double>(count);
}
// Second argument: 0 log to a pipe, 1 --quiet, 2 log to a terminal.
BENCHMARK(BM_ProgramRun)
    ->ArgsProduct({{10'000, 1'000'000}, {kToPipe, kQuiet, kToTerminal}})
    ->Args({10'000'000, kQuiet})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

// Resident set sizes from /proc/self/status, in bytes.
std::int64_t StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::strlen(field))) * 1024;
  }
  return -1;
}

// Arguments: the number of recipes; the data (0 plain, 1 mixed).
void BM_RunPeakMemory(benchmark::State& state) {
  const std::int64_t count = state.range(0);
  const DataKind kind = state.range(1) != 0 ? DataKind::kMixed : DataKind::kPlain;
  Data().Source(count, kind);
  for (auto _ : state) {
    auto host = HostFor<LogCountingHost>(count, kind);
    // Give freed memory back first, so that the run cannot hide in it; then writing 5 to
    // clear_refs resets the peak resident set to the current one.
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::int64_t before = StatusBytes("VmRSS:");
    test::RunRecorded(host, Utf8(), FileSystem::Real());
    const std::int64_t peak = StatusBytes("VmHWM:");
    const double rise = static_cast<double>(peak - before) / (1 << 20);
    const double names = static_cast<double>(host.names.MemoryBytes()) / (1 << 20);
    state.counters["peak_rise_MiB"] = rise;
    state.counters["names_MiB"] = names;
    state.counters["rise_less_names_MiB"] = rise - names;
    state.counters["log_MiB_not_kept"] =
        static_cast<double>(host.log_chars * sizeof(char32_t)) / (1 << 20);
  }
}
BENCHMARK(BM_RunPeakMemory)
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A source of one line of 2 GB without a line end (a sparse file: zeros the disk need not hold):
// the reader skips it unread, so the run's memory stays that of any run.
void BM_EndlessLinePeakMemory(benchmark::State& state) {
  const fs::path source = Data().path() / "endless_line.txt";
  std::ofstream(source, std::ios::binary).close();
  fs::resize_file(source, std::uintmax_t{2} << 30);
  for (auto _ : state) {
    auto host = HostFor<LogCountingHost>(1);
    host.source_path = source.u32string();
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::int64_t before = StatusBytes("VmRSS:");
    const RunOutcome summary = test::RunRecorded(host, Utf8(), FileSystem::Real());
    const std::int64_t peak = StatusBytes("VmHWM:");
    if (summary.skipped != 1) state.SkipWithError("the line was not skipped");
    state.counters["peak_rise_MiB"] = static_cast<double>(peak - before) / (1 << 20);
  }
  fs::remove(source);
}
BENCHMARK(BM_EndlessLinePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace recipe::bench

BENCHMARK_MAIN();
