// The native window with lists and logs of a million lines, timed under Wine: the names of a run
// handed to the recipe list in one batch and the list shown at its end, a whole run of a million
// recipes through the "&GO!" button (status log and list included) beside the same run without a
// window, and the status log of that run put into a plain edit control and into a RichEdit one.
// Google Benchmark has no MinGW build here, so this is a plain timing program: each figure is the
// best and the median of a few repetitions, printed as a table.

#include "bench/recipe_data.hpp"
#include "engine/code_page.hpp"
#include "engine/conversion_run.hpp"
#include "engine/file_system.hpp"
#include "engine/item_table.hpp"
#include "engine/name_list.hpp"
#include "engine/text.hpp"
#include "tests/support/recording_host.hpp"
#include "ui/win32/form1.hpp"
#include "ui/win32/message_loop.hpp"
#include "ui/win32/recipe_list.hpp"
#include "ui/win32/wide_text.hpp"
#include "ui/win32/win32_api.hpp"

#include <richedit.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace recipe::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kNames = 1'000'000;
constexpr std::int64_t kRecipes = 1'000'000;

// Boxes are counted, not shown: a benchmark has nobody to close them.
class CountingBoxes : public ui::win32::MessageBoxes {
 public:
  void ShowMessage(HWND, std::u32string_view, std::u32string_view, MessageStyle) override {}
};

class NoDialog : public ui::win32::FileDialog {
 public:
  void ShowOpen(HWND) override {}
  std::wstring FileName() const override { return {}; }
};

void Pump(HWND dialog) {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message != WM_QUIT) ui::win32::HandleMessage(dialog, message);
  }
}

// Times body (in milliseconds) a number of times, each after its own untimed setup.
struct Figure {
  double best = 0;
  double median = 0;
};
Figure Time(int repetitions, const std::function<void()>& setup,
            const std::function<void()>& body) {
  std::vector<double> times;
  for (int i = 0; i < repetitions; ++i) {
    setup();
    const auto start = Clock::now();
    body();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2]};
}

void Print(const char* name, const Figure& figure, std::int64_t items, const char* extra = "") {
  std::printf("%-44s %10.0f ms %10.0f ms %10.2f M/s  %s\n", name, figure.best, figure.median,
              static_cast<double>(items) / figure.median / 1000.0, extra);
  std::fflush(stdout);
}

// A plain parent for a recipe list of its own: it answers the list view's questions as Form1
// does.
struct ListHost {
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* host = reinterpret_cast<ListHost*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NOTIFY && host != nullptr) {
      const auto& header = *reinterpret_cast<const NMHDR*>(lparam);
      if (header.code == LVN_GETDISPINFOW) {
        host->list.GetDispInfo(*reinterpret_cast<NMLVDISPINFOW*>(lparam));
        return 0;
      }
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  ui::win32::RecipeList list;
};

void ListMillionNames() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &ListHost::Procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"RecipeListBench";
  ::RegisterClassExW(&window_class);

  std::unique_ptr<ListHost> host;
  HWND window = nullptr;
  HWND view = nullptr;
  NameList names;
  const Figure figure = Time(
      5,
      [&] {
        if (window != nullptr) ::DestroyWindow(window);
        host = std::make_unique<ListHost>();
        window = ::CreateWindowExW(0, L"RecipeListBench", L"list", WS_OVERLAPPEDWINDOW, 0, 0, 300,
                                   200, nullptr, nullptr, window_class.hInstance, nullptr);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host.get()));
        // The size of LSTRecipes at 96 DPI.
        view = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, nullptr,
                                 WS_CHILD | WS_VISIBLE | ui::win32::RecipeList::kStyle, 8, 184, 177,
                                 108, window, nullptr, window_class.hInstance, nullptr);
        host->list.Attach(view);
        host->list.FitColumn(USER_DEFAULT_SCREEN_DPI);
        ::ShowWindow(window, SW_SHOW);
        Pump(window);
        names = NameList();
        for (std::int64_t i = 0; i < kNames; ++i) names.Add(U"mk_sword_" + NumberText(i));
      },
      [&] {
        host->list.Append(std::move(names));
        ListView_EnsureVisible(view, static_cast<int>(kNames - 1), FALSE);
        ::UpdateWindow(view);
        Pump(window);
      });
  if (ListView_GetItemCount(view) != kNames) std::fprintf(stderr, "names missing\n");
  ::DestroyWindow(window);
  Print("1 000 000 names handed to the list, shown", figure, kNames);
}

struct RunFigures {
  std::wstring log;  // the log of the last run through the window
};

RunFigures WindowRun(ItemTable& table) {
  RunFigures result;
  // The run alone, with a host that keeps the log and the names in memory.
  const Figure engine = Time(
      3, [] {},
      [&] {
        test::RecordingHost host;
        ConversionRun(host, table, FileSystem::Real(), CodePage::System());
      });
  Print("1 000 000 recipes, the run alone", engine, kRecipes);
  const Figure one_thread = Time(
      3, [] {},
      [&] {
        test::RecordingHost host;
        ConversionRun(host, table, FileSystem::Real(), CodePage::System(), RunOptions{1});
      });
  Print("the same on one thread", one_thread, kRecipes);

  std::unique_ptr<ui::win32::Form1> form;
  HWND go = nullptr;
  HWND log = nullptr;
  const Figure window = Time(
      3,
      [&] {
        form.reset();
        form = std::make_unique<ui::win32::Form1>(table, std::make_unique<NoDialog>(),
                                                  std::make_unique<CountingBoxes>());
        form->Show(SW_SHOWNORMAL);
        Pump(form->Handle());
        go = form->Control("CMDLoadRecipes");
        log = form->Control("Text1");
      },
      [&] {
        ::SendMessageW(go, BM_CLICK, 0, 0);
        ::UpdateWindow(form->Handle());
        Pump(form->Handle());
      });
  const auto lines = ::SendMessageW(log, EM_GETLINECOUNT, 0, 0);
  char extra[64];
  std::snprintf(extra, sizeof extra, "log: %ld lines", static_cast<long>(lines));
  Print("1 000 000 recipes through GO!, log and list", window, kRecipes, extra);
  result.log.resize(static_cast<std::size_t>(::GetWindowTextLengthW(log)) + 1);
  result.log.resize(static_cast<std::size_t>(
      ::GetWindowTextW(log, result.log.data(), static_cast<int>(result.log.size()))));
  return result;
}

// The log's text put into a control of the log's style and size, scrolled to its end and drawn.
void ShowLogIn(const wchar_t* control_class, const char* name, const std::wstring& text,
               int repetitions) {
  HWND parent = nullptr;
  HWND box = nullptr;
  const Figure figure = Time(
      repetitions,
      [&] {
        if (parent != nullptr) ::DestroyWindow(parent);
        parent =
            ::CreateWindowExW(0, L"STATIC", L"log", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                              300, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        box = ::CreateWindowExW(
            WS_EX_CLIENTEDGE, control_class, L"",
            WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0,
            0, 273, 225, parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ::SendMessageW(box, WM_SETFONT,
                       reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        ::SendMessageW(box, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
        Pump(parent);
      },
      [&] {
        ::SetWindowTextW(box, text.c_str());
        const auto end = static_cast<WPARAM>(::GetWindowTextLengthW(box));
        ::SendMessageW(box, EM_SETSEL, end, static_cast<LPARAM>(end));
        ::SendMessageW(box, EM_SCROLLCARET, 0, 0);
        ::UpdateWindow(box);
        Pump(parent);
      });
  const auto lines = ::SendMessageW(box, EM_GETLINECOUNT, 0, 0);
  const auto shown = ::GetWindowTextLengthW(box);
  char extra[96];
  std::snprintf(extra, sizeof extra, "%ld lines, %d of %zu characters", static_cast<long>(lines),
                shown, text.size());
  ::DestroyWindow(parent);
  Print(name, figure, static_cast<std::int64_t>(lines), extra);
}

}  // namespace
}  // namespace recipe::bench

int main() {
  namespace fs = std::filesystem;
  using namespace recipe;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);

  const fs::path folder = fs::temp_directory_path() /
                          ("recipe-window-bench-" + std::to_string(::GetCurrentProcessId()));
  fs::create_directories(folder);
  std::ofstream(folder / "item_pch.txt", std::ios::binary) << bench::ItemFile();
  bench::WriteSource(folder / "recipe_client.txt", bench::kRecipes);
  const fs::path previous = fs::current_path();
  fs::current_path(folder);

  std::printf("%-44s %13s %13s %14s\n", "figure", "best", "median", "rate");
  bench::ListMillionNames();
  auto table = std::make_unique<ItemTable>();
  const bench::RunFigures run = bench::WindowRun(*table);
  bench::ShowLogIn(L"EDIT", "the run's log in a plain edit control", run.log, 3);
  // The alternative for Text1, once: under Wine it takes minutes.
  if (::LoadLibraryW(L"msftedit.dll") != nullptr) {
    bench::ShowLogIn(MSFTEDIT_CLASS, "the run's log in a RichEdit control", run.log, 1);
  }

  fs::current_path(previous);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
