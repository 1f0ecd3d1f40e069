// A whole run, headless: the fuzzer's bytes split into an item data file and a source file (the
// first two bytes say where), over an old destination, on one thread and on three, which must give
// the same destination, log, list and boxes. After every run: the run ended with a box,
// the destination is either as it was (and the box says why) or holds one line per converted
// recipe, and no temporary file is left.

#include "engine/code_page.hpp"
#include "engine/conversion_run.hpp"
#include "engine/file_system.hpp"
#include "fuzz/fuzz_support.hpp"
#include "tests/support/recording_host.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

using recipe::fuzz::Require;

constexpr std::string_view kOldDestination = "an old destination line\r\n";

// The log without the lines that hold the time of day, which two runs need not share.
std::u32string WithoutTimes(const std::u32string& log) {
  std::u32string kept;
  for (std::size_t start = 0; start < log.size();) {
    std::size_t end = log.find(U"\r\n", start);
    end = end == std::u32string::npos ? log.size() : end + 2;
    const std::u32string_view line(log.data() + start, end - start);
    if (line.rfind(U"Conversion start: ", 0) != 0 && line.rfind(U"Conversion finished: ", 0) != 0) {
      kept += line;
    }
    start = end;
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  recipe::fuzz::StartUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace recipe;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string_view items;
  std::string_view source = bytes;
  if (size >= 2) {
    const std::size_t split = (std::size_t{data[0]} << 8 | data[1]) % (size - 1);
    items = bytes.substr(2, split);
    source = bytes.substr(2 + split);
  }
  const std::filesystem::path& folder = fuzz::WorkFolder();
  // The run on one thread, then on three: the same destination, log, list and boxes.
  test::RecordingHost host;
  std::string destination;
  for (const int threads : {1, 3}) {
    fuzz::WriteFile(folder / "item_pch.txt", items);
    fuzz::WriteFile(folder / "recipe_client.txt", source);
    fuzz::WriteFile(folder / "recipe.txt", kOldDestination);
    test::RecordingHost run;
    run.data_file_path = (folder / "item_pch.txt").u32string();
    run.source_path = (folder / "recipe_client.txt").u32string();
    run.dest_path = (folder / "recipe.txt").u32string();
    static const CodePage code_page = *CodePage::Named("UTF-8");
    test::RunRecorded(run, code_page, FileSystem::Real(), threads);
    const std::string written = fuzz::ReadFile(folder / "recipe.txt");
    if (threads == 1) {
      host = std::move(run);
      destination = written;
      continue;
    }
    Require(written == destination);
    Require(WithoutTimes(run.log) == WithoutTimes(host.log));
    Require(run.names.Size() == host.names.Size());
    for (std::size_t i = 0; i < run.names.Size(); ++i) {
      Require(run.names.Utf8At(i) == host.names.Utf8At(i));
    }
    Require(run.messages.size() == host.messages.size());
    for (std::size_t i = 0; i < run.messages.size(); ++i) {
      Require(run.messages[i].text == host.messages[i].text);
    }
  }

  Require(!host.messages.empty());
  const std::u32string& box = host.messages.back().text;
  const bool converted = box.rfind(U"Converted ", 0) == 0 &&
                         box.find(U"The destination file was not changed.") == std::u32string::npos;
  if (!converted) {
    Require(destination == kOldDestination);
    Require(host.names.Empty());
  } else if (bytes.find('"') == std::string_view::npos) {
    // Without quotes no item spans a line end, so every destination line ends one recipe.
    std::size_t lines = 0;
    for (std::size_t at = destination.find("\r\n"); at != std::string::npos;
         at = destination.find("\r\n", at + 2)) {
      ++lines;
    }
    Require(lines == host.names.Size());
  }
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++files;
  }
  Require(files == 3);  // the two inputs and the destination: no temporary file is left
  return 0;
}
