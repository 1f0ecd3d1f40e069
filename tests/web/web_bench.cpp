// The page's run timed outside the browser: the session inline on one thread, over the page's file
// system, the files read a block at a time as the page's worker reads them (or, for comparison,
// over the system's files), the destination's pieces counted and dropped. Built natively and for
// WebAssembly (run under node), so that both stand side by side in one run of make bench-web.
//
//   web_bench write FOLDER COUNT   writes item_pch.txt and a mixed recipe_client.txt of COUNT
//   recipes web_bench run FOLDER memory|files [REPEATS]   prints the median run in milliseconds

#include "bench/recipe_data.hpp"
#include "session/conversion_session.hpp"
#include "web/memory_file_system.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace recipe {
namespace {

namespace fs = std::filesystem;

class CountingSink : public web::DestinationSink {
 public:
  void Begin() override { bytes = 0; }
  void Piece(std::string_view piece) override { bytes += piece.size(); }
  void Complete() override { complete = true; }
  std::size_t bytes = 0;
  bool complete = false;
};

class QuietView : public SessionView {
 public:
  Paths paths;
  Paths PathTexts() const override { return paths; }
  std::u32string LogText() const override { return {}; }
  void SetLogText(std::u32string_view text) override { log_size = text.size(); }
  // As the page's view takes the log: its pieces as they are.
  void SetLogPieces(std::vector<std::string> pieces) override {
    log_size = 0;
    for (const std::string& piece : pieces) log_size += piece.size();
  }
  void RecipesAdded(const NameList& list, std::size_t /*from*/) override { names = list.Size(); }
  void SetRunning(bool /*running*/) override {}
  void ShowProgress() override {}
  void SetProgress(int /*step*/, bool /*cancellable*/) override {}
  void CloseProgress() override {}
  void ShowMessage(const Message& message) override { box_text = message.text; }
  void CloseWindow() override {}
  std::size_t log_size = 0;
  std::size_t names = 0;
  std::u32string box_text;
};

// Reads the file a slice at a time, as the worker reads a picked file.
web::MemoryFileSystem::ReadAt SliceReader(const fs::path& path) {
  auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
  return [in](std::int64_t offset, char* out, std::size_t size, std::size_t& got) {
    in->clear();
    in->seekg(offset);
    in->read(out, static_cast<std::streamsize>(size));
    got = static_cast<std::size_t>(in->gcount());
    return SystemError{0};
  };
}

int Run(const fs::path& folder, bool memory, int repeats) {
  std::vector<double> times;
  QuietView view;
  for (int i = 0; i < repeats; ++i) {
    CountingSink sink;
    web::MemoryFileSystem files(sink);
    ConversionSession::Settings settings;
    settings.threads = 1;
    settings.run_inline = true;
    settings.code_page = *CodePage::Named("UTF-8");
    if (memory) {
      settings.files = &files;
      view.paths = {U"item_pch.txt", U"recipe_client.txt", U"recipe.txt"};
    } else {
      const std::string base = folder.string() + "/";
      const std::u32string wide(base.begin(), base.end());
      view.paths = {wide + U"item_pch.txt", wide + U"recipe_client.txt", wide + U"recipe.txt"};
    }
    ConversionSession session(view, nullptr, settings);
    const auto start = std::chrono::steady_clock::now();
    if (memory) {
      // Reading the picked files is part of the worker's run.
      for (const auto& [role, name] :
           {std::pair{web::MemoryFileSystem::Role::kItems, "item_pch.txt"},
            std::pair{web::MemoryFileSystem::Role::kSource, "recipe_client.txt"}}) {
        const std::string ascii(name);
        files.SetInput(role, std::u32string(ascii.begin(), ascii.end()),
                       static_cast<std::int64_t>(fs::file_size(folder / name)),
                       SliceReader(folder / name));
      }
    }
    session.Go();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
    if (memory && !sink.complete) {
      std::fprintf(stderr, "web_bench: the destination was not completed\n");
      return 1;
    }
  }
  std::sort(times.begin(), times.end());
  std::printf("%.0f ms (median of %d), %zu names listed, a log of %zu bytes\n",
              times[times.size() / 2], repeats, view.names, view.log_size);
  return 0;
}

}  // namespace
}  // namespace recipe

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc >= 4 && std::strcmp(argv[1], "write") == 0) {
    const fs::path folder = argv[2];
    fs::create_directories(folder);
    std::ofstream(folder / "item_pch.txt", std::ios::binary)
        << recipe::bench::ItemFile(recipe::bench::DataKind::kMixed);
    recipe::bench::WriteSource(folder / "recipe_client.txt", std::atoll(argv[3]),
                               recipe::bench::DataKind::kMixed);
    return 0;
  }
  if (argc >= 4 && std::strcmp(argv[1], "run") == 0) {
    return recipe::Run(argv[2], std::strcmp(argv[3], "memory") == 0,
                       argc >= 5 ? std::atoi(argv[4]) : 3);
  }
  std::fprintf(stderr, "usage: web_bench write FOLDER COUNT | run FOLDER memory|files [REPEATS]\n");
  return 2;
}
