// The native window with lists and logs of a million lines, timed under Wine: the names of a run
// handed to the recipe list in one batch and the list shown at its end; runs of 20 000 and of a
// million recipes through the "&GO!" button beside the same run without a window; and the status
// log of the long run put into an edit control of Text1's style, size and font in each of the ways
// the system offers, and into a RichEdit control. A run through GO! is timed to its closing box
// and to the moment the whole log is in Text1; all the while a thread of the benchmark asks the
// window for an answer every few milliseconds (WM_NULL, as the system asks a window whether it
// hangs), and the longest wait for one is the longest time the window went without answering.
// Google Benchmark has no MinGW build here, so this is a plain timing program: each figure is the
// best and the median of a few repetitions, printed as a table.

#include "bench/recipe_data.hpp"
#include "engine/code_page.hpp"
#include "engine/file_system.hpp"
#include "engine/name_list.hpp"
#include "engine/text.hpp"
#include "tests/support/recording_host.hpp"
#include "ui/win32/dialog_units.hpp"
#include "ui/win32/form1.hpp"
#include "ui/win32/message_loop.hpp"
#include "ui/win32/recipe_list.hpp"
#include "ui/win32/wide_text.hpp"
#include "ui/win32/win32_api.hpp"

#include <richedit.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace recipe::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kNames = 1'000'000;

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// The closing box is not shown, only timed: a benchmark has nobody to close it.
class TimedBoxes : public ui::win32::MessageBoxes {
 public:
  explicit TimedBoxes(std::optional<Clock::time_point>& shown) : shown_(shown) {}
  void ShowMessage(HWND, const Message&) override { shown_ = Clock::now(); }

 private:
  std::optional<Clock::time_point>& shown_;
};

class NoDialog : public ui::win32::FileDialog {
 public:
  void Show(HWND, const ui::win32::FileDialogRequest&) override {}
  std::wstring FileName() const override { return {}; }
};

void Pump() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message != WM_QUIT) ui::win32::HandleMessage(message);
  }
}

// Handles messages as they come until done() holds.
void PumpUntil(const std::function<bool()>& done) {
  while (!done()) {
    Pump();
    if (!done()) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

// Asks a window of another thread for an answer every two milliseconds while it lives, and keeps
// the longest wait for one.
class AnswerWatch {
 public:
  explicit AnswerWatch(HWND window)
      : thread_([this, window] {
          while (!done_) {
            const auto asked = Clock::now();
            DWORD_PTR result = 0;
            ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 120'000, &result);
            const double waited = Milliseconds(Clock::now() - asked);
            if (waited > longest_) longest_ = waited;
            ::Sleep(2);
          }
          ended_ = true;
        }) {}
  ~AnswerWatch() { Longest(); }
  AnswerWatch(const AnswerWatch&) = delete;
  AnswerWatch& operator=(const AnswerWatch&) = delete;

  // Stops asking; the caller's thread answers the last question meanwhile.
  double Longest() {
    done_ = true;
    PumpUntil([&] { return ended_.load(); });
    if (thread_.joinable()) thread_.join();
    return longest_;
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<bool> ended_{false};
  std::atomic<double> longest_{0};
  std::thread thread_;
};

struct Figure {
  double best = 0;
  double median = 0;
};

Figure Summary(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2]};
}

// Times body (in milliseconds) a number of times, each after its own untimed setup.
Figure Time(int repetitions, const std::function<void()>& setup,
            const std::function<void()>& body) {
  std::vector<double> times;
  for (int i = 0; i < repetitions; ++i) {
    setup();
    const auto start = Clock::now();
    body();
    times.push_back(Milliseconds(Clock::now() - start));
  }
  return Summary(std::move(times));
}

void Print(const char* name, const Figure& figure, const char* extra = "") {
  std::printf("%-58s %10.0f ms %10.0f ms  %s\n", name, figure.best, figure.median, extra);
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

  NameList names;
  for (std::int64_t i = 0; i < kNames; ++i) names.Add(U"mk_sword_" + NumberText(i));
  std::unique_ptr<ListHost> host;
  HWND window = nullptr;
  HWND view = nullptr;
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
        Pump();
      },
      [&] {
        host->list.Show(&names);
        ListView_EnsureVisible(view, static_cast<int>(kNames - 1), FALSE);
        ::UpdateWindow(view);
        Pump();
      });
  if (ListView_GetItemCount(view) != kNames) std::fprintf(stderr, "names missing\n");
  ::DestroyWindow(window);
  Print("1 000 000 names handed to the list, shown", figure);
}

void RunAlone(std::int64_t recipes) {
  const Figure all = Time(
      3, [] {},
      [] {
        test::RecordingHost host;
        test::RunRecorded(host, CodePage::System(), FileSystem::Real());
      });
  const Figure one = Time(
      3, [] {},
      [] {
        test::RecordingHost host;
        test::RunRecorded(host, CodePage::System(), FileSystem::Real(), 1);
      });
  char name[96];
  std::snprintf(name, sizeof name, "%lld recipes, the run alone", static_cast<long long>(recipes));
  Print(name, all);
  Print("the same on one thread", one);
}

// Runs through GO!, each in a window of its own: to the closing box, to the whole log in Text1,
// and the longest time the window did not answer from GO! on. Returns the last run's log.
std::wstring RunsThroughGo(std::int64_t recipes, int repetitions) {
  std::vector<double> to_box;
  std::vector<double> to_log;
  std::vector<double> no_answer;
  std::wstring log;
  long lines = 0;
  for (int i = 0; i < repetitions; ++i) {
    std::optional<Clock::time_point> box;
    ui::win32::Form1 form(std::make_unique<NoDialog>(), std::make_unique<TimedBoxes>(box));
    form.Show(SW_SHOWNORMAL);
    Pump();
    HWND const text1 = form.Control("Text1");
    AnswerWatch watch(form.Handle());
    const auto start = Clock::now();
    ::SendMessageW(form.Control("CMDLoadRecipes"), BM_CLICK, 0, 0);
    PumpUntil([&] { return !form.Running() && !form.ShowingLog(); });
    const auto whole = Clock::now();
    ::UpdateWindow(form.Handle());
    no_answer.push_back(watch.Longest());
    to_box.push_back(box ? Milliseconds(*box - start) : -1);
    to_log.push_back(Milliseconds(whole - start));
    lines = static_cast<long>(::SendMessageW(text1, EM_GETLINECOUNT, 0, 0));
    if (i + 1 == repetitions) {
      log.resize(static_cast<std::size_t>(::GetWindowTextLengthW(text1)) + 1);
      log.resize(static_cast<std::size_t>(
          ::GetWindowTextW(text1, log.data(), static_cast<int>(log.size()))));
    }
  }
  char name[96];
  char extra[64];
  std::snprintf(extra, sizeof extra, "log: %ld lines", lines);
  std::snprintf(name, sizeof name, "%lld recipes through GO!, to the box",
                static_cast<long long>(recipes));
  Print(name, Summary(to_box), extra);
  Print("  to the whole log in Text1", Summary(to_log));
  Print("  longest time without an answer", Summary(no_answer));
  return log;
}

// A window with an edit control of Text1's style, size and font at 96 DPI, its text limit raised.
struct LogBox {
  LogBox() {
    parent = ::CreateWindowExW(0, L"STATIC", L"log", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 520,
                               340, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    box =
        ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE |
                              ES_AUTOVSCROLL | ES_WANTRETURN,
                          208, 24, 273, 225, parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    font = ui::win32::CreateMessageFont(USER_DEFAULT_SCREEN_DPI);
    ::SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ::SendMessageW(box, EM_SETLIMITTEXT, 0, 0);
    Pump();
  }
  ~LogBox() {
    ::DestroyWindow(parent);
    ::DeleteObject(font);
  }
  LogBox(const LogBox&) = delete;
  LogBox& operator=(const LogBox&) = delete;

  HWND parent = nullptr;
  HWND box = nullptr;
  HFONT font = nullptr;
};

// The log put into Text1's kind of box at once in one of the ways the system offers, scrolled to
// its end and drawn; the window cannot answer meanwhile.
void ShowLogAtOnce(const char* name, const std::wstring& text,
                   const std::function<void(HWND box, const std::wstring& text)>& put_in,
                   int repetitions) {
  std::vector<double> times;
  std::vector<double> no_answer;
  long lines = 0;
  int shown = 0;
  for (int i = 0; i < repetitions; ++i) {
    const LogBox log;
    AnswerWatch watch(log.parent);
    const auto start = Clock::now();
    put_in(log.box, text);
    const auto end = static_cast<WPARAM>(::GetWindowTextLengthW(log.box));
    ::SendMessageW(log.box, EM_SETSEL, end, static_cast<LPARAM>(end));
    ::SendMessageW(log.box, EM_SCROLLCARET, 0, 0);
    ::UpdateWindow(log.box);
    times.push_back(Milliseconds(Clock::now() - start));
    no_answer.push_back(watch.Longest());
    lines = static_cast<long>(::SendMessageW(log.box, EM_GETLINECOUNT, 0, 0));
    shown = ::GetWindowTextLengthW(log.box);
  }
  char extra[96];
  std::snprintf(extra, sizeof extra, "%ld lines, %d of %zu characters", lines, shown, text.size());
  Print(name, Summary(times), extra);
  Print("  longest time without an answer", Summary(no_answer));
}

void SetText(HWND box, const std::wstring& text) { ::SetWindowTextW(box, text.c_str()); }

void SetTextWithoutDrawing(HWND box, const std::wstring& text) {
  ::SendMessageW(box, WM_SETREDRAW, FALSE, 0);
  ::SetWindowTextW(box, text.c_str());
  ::SendMessageW(box, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(box, nullptr, TRUE);
}

// The text written into a buffer of the box's own kind, which the box then takes as its own.
void SetHandle(HWND box, const std::wstring& text) {
  HLOCAL const buffer = ::LocalAlloc(LMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(::LocalLock(buffer), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  ::LocalUnlock(buffer);
  auto* const previous = reinterpret_cast<HLOCAL>(::SendMessageW(box, EM_GETHANDLE, 0, 0));
  ::SendMessageW(box, EM_SETHANDLE, reinterpret_cast<WPARAM>(buffer), 0);
  ::LocalFree(previous);
}

// The log in a RichEdit control instead, once: under Wine it takes minutes.
void ShowLogInRichEdit(const std::wstring& text) {
  if (::LoadLibraryW(L"msftedit.dll") == nullptr) return;
  HWND const parent =
      ::CreateWindowExW(0, L"STATIC", L"log", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 520, 340,
                        nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  HWND const box = ::CreateWindowExW(
      WS_EX_CLIENTEDGE, MSFTEDIT_CLASS, L"",
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 208, 24,
      273, 225, parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(box, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
  Pump();
  const auto start = Clock::now();
  ::SetWindowTextW(box, text.c_str());
  ::SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(-1), -1);
  ::SendMessageW(box, EM_SCROLLCARET, 0, 0);
  ::UpdateWindow(box);
  const double time = Milliseconds(Clock::now() - start);
  ::DestroyWindow(parent);
  Print("the long run's log in a RichEdit control instead", {time, time});
}

// The item data file and a source of recipes in a folder of their own, the working folder while
// it lives.
class Data {
 public:
  explicit Data(std::int64_t recipes)
      : folder_(fs::temp_directory_path() /
                ("recipe-window-bench-" + std::to_string(::GetCurrentProcessId()) + "-" +
                 std::to_string(recipes))),
        previous_(fs::current_path()) {
    fs::create_directories(folder_);
    std::ofstream(folder_ / "item_pch.txt", std::ios::binary) << ItemFile();
    WriteSource(folder_ / "recipe_client.txt", recipes);
    fs::current_path(folder_);
  }
  ~Data() {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

 private:
  fs::path folder_;
  fs::path previous_;
};

}  // namespace
}  // namespace recipe::bench

int main() {
  using namespace recipe;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);

  std::printf("%-58s %13s %13s\n", "figure", "best", "median");
  bench::ListMillionNames();
  {
    const bench::Data data(20'000);
    bench::RunAlone(20'000);
    bench::RunsThroughGo(20'000, 5);
  }
  const bench::Data data(1'000'000);
  bench::RunAlone(1'000'000);
  const std::wstring log = bench::RunsThroughGo(1'000'000, 3);
  bench::ShowLogAtOnce("the long run's log in one WM_SETTEXT", log, &bench::SetText, 3);
  bench::ShowLogAtOnce("  the same between WM_SETREDRAW FALSE and TRUE", log,
                       &bench::SetTextWithoutDrawing, 3);
  bench::ShowLogAtOnce("  the same through EM_SETHANDLE", log, &bench::SetHandle, 3);
  bench::ShowLogInRichEdit(log);
  return 0;
}
