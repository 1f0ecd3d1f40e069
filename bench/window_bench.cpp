// The window with lists and logs of a million lines: the names of a run handed to LSTRecipes in
// one batch and the list shown, and a whole run of a million recipes through the "&GO!" button,
// status log and list included, with the longest time the window went without answering while the
// run went on. Runs under Qt's offscreen platform unless told otherwise.

#include "bench/recipe_data.hpp"
#include "engine/name_list.hpp"
#include "engine/text.hpp"
#include "ui/qt/form1.hpp"
#include "ui/qt/recipe_list_model.hpp"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace recipe::bench {
namespace {

namespace fs = std::filesystem;

// Boxes are counted, not shown: a benchmark has nobody to close them.
class CountingBoxes : public ui::MessageBoxes {
 public:
  void ShowMessage(const Message&) override { ++shown; }
  int shown = 0;
};

class NoDialog : public ui::FileDialog {
 public:
  void ShowOpen(const ui::BrowseTarget&) override {}
  QString FileName() const override { return {}; }
};

std::unique_ptr<ui::Form1> ShownWindow() {
  auto window =
      std::make_unique<ui::Form1>(std::make_unique<NoDialog>(), std::make_unique<CountingBoxes>());
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) std::abort();
  return window;
}

void BM_ListMillionNames(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const auto window = ShownWindow();
    auto* list = window->findChild<QListView*>(QStringLiteral("LSTRecipes"));
    auto* model = static_cast<ui::RecipeListModel*>(list->model());
    NameList names;
    for (std::size_t i = 0; i < count; ++i) names.Add(U"mk_sword_" + NumberText(i));
    state.ResumeTiming();

    model->Added(names);
    list->scrollToBottom();
    list->viewport()->repaint();
    QApplication::processEvents();

    state.PauseTiming();
    if (model->rowCount() != static_cast<int>(count)) state.SkipWithError("names missing");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListMillionNames)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowRun(benchmark::State& state) {
  char name[] = "/tmp/recipe-window-bench-XXXXXX";
  if (::mkdtemp(name) == nullptr) std::abort();
  const fs::path folder = name;
  std::ofstream(folder / "item_pch.txt", std::ios::binary) << ItemFile();
  WriteSource(folder / "recipe_client.txt", state.range(0));
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  double longest_pause_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto window = ShownWindow();
    auto* go = window->findChild<QPushButton*>(QStringLiteral("CMDLoadRecipes"));
    // A timer every 10 ms: how late it comes is how long the window did not answer.
    QElapsedTimer since_tick;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      longest_pause_ms = std::max(longest_pause_ms, static_cast<double>(since_tick.restart()));
    });
    state.ResumeTiming();

    go->click();
    since_tick.start();
    ticks.start(10);
    while (window->Running()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ticks.stop();

    state.PauseTiming();
    state.counters["log_lines"] = static_cast<double>(
        window->findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->toPlainText().count(u'\n'));
    state.ResumeTiming();
  }
  fs::current_path(previous);
  fs::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["longest_pause_ms"] = longest_pause_ms;
}
BENCHMARK(BM_WindowRun)
    ->Arg(1'000'000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace recipe::bench

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
