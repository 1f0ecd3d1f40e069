// The window with lists and logs of a million lines: the names of a run handed to LSTRecipes in
// one batch and the list shown, and a whole run of a million recipes through the "&GO!" button,
// status log and list included. Runs under Qt's offscreen platform unless told otherwise.

#include "bench/recipe_data.hpp"
#include "engine/item_table.hpp"
#include "engine/name_list.hpp"
#include "engine/text.hpp"
#include "ui/qt/form1.hpp"
#include "ui/qt/recipe_list_model.hpp"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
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
  void ShowMessage(std::u32string_view, std::u32string_view, MessageStyle) override { ++shown; }
  int shown = 0;
};

class NoDialog : public ui::FileDialog {
 public:
  void ShowOpen() override {}
  QString FileName() const override { return {}; }
};

std::unique_ptr<ui::Form1> ShownWindow(ItemTable& table) {
  auto window = std::make_unique<ui::Form1>(table, std::make_unique<NoDialog>(),
                                            std::make_unique<CountingBoxes>());
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get())) std::abort();
  return window;
}

void BM_ListMillionNames(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  auto table = std::make_unique<ItemTable>();
  for (auto _ : state) {
    state.PauseTiming();
    const auto window = ShownWindow(*table);
    auto* list = window->findChild<QListView*>(QStringLiteral("LSTRecipes"));
    auto* model = static_cast<ui::RecipeListModel*>(list->model());
    NameList names;
    for (std::size_t i = 0; i < count; ++i) names.Add(U"mk_sword_" + NumberText(i));
    state.ResumeTiming();

    model->Append(std::move(names));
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
  auto table = std::make_unique<ItemTable>();
  for (auto _ : state) {
    state.PauseTiming();
    const auto window = ShownWindow(*table);
    auto* go = window->findChild<QPushButton*>(QStringLiteral("CMDLoadRecipes"));
    state.ResumeTiming();

    go->click();
    QApplication::processEvents();

    state.PauseTiming();
    state.counters["log_lines"] = static_cast<double>(
        window->findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->toPlainText().count(u'\n'));
    state.ResumeTiming();
  }
  fs::current_path(previous);
  fs::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * state.range(0));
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
