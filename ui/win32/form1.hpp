#pragma once

// Form1 on the Win32 API: the three path boxes with their "..." buttons, the list of converted
// recipes, the status log and the "&GO!" and "&Exit" buttons, the system's own controls built from
// the form's layout table at the resolution of the window's monitor. The window is a custom dialog
// class (DefDlgProcW), so the dialog manager moves the focus in the table's tab order and presses a
// button for its access key; no button is the default, so Enter in a path box starts nothing.
// "&GO!" runs a conversion on the spot, on the window's thread; the window is the run's host: the
// run reads the path boxes, writes the status log and adds to the recipe list through it. A run
// that lasts shows its progress in a modal window with a Cancel button, which handles the messages
// waiting each time the run reports, so the windows paint and answer meanwhile.
// The log is collected while the run goes on and put into Text1 before each message box and at the
// end, so the box is not redrawn once a line. A long log goes in in pieces of whole lines, with the
// waiting messages handled between them under the progress window, since the edit control takes
// seconds to lay out a log of hundreds of thousands of lines.

#include "engine/run_host.hpp"
#include "ui/form1_layout.hpp"
#include "ui/win32/file_dialog.hpp"
#include "ui/win32/message_boxes.hpp"
#include "ui/win32/progress_window.hpp"
#include "ui/win32/recipe_list.hpp"
#include "ui/win32/win32_api.hpp"

#include <array>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

namespace recipe {
class ItemTable;
}

namespace recipe::ui::win32 {

class Form1 : private RunHost {
 public:
  // The window with the real open-file dialog and message boxes; table lives as long as the window.
  explicit Form1(ItemTable& table);
  // The same with stand-ins for the dialog and the boxes.
  Form1(ItemTable& table, std::unique_ptr<FileDialog> dialog, std::unique_ptr<MessageBoxes> boxes);
  ~Form1() override;
  Form1(const Form1&) = delete;
  Form1& operator=(const Form1&) = delete;

  // Shows the window as wWinMain was told to (SW_SHOWNORMAL, ...).
  void Show(int show_command);
  // The top-level window; null when it could not be created (no display) and once it is closed.
  // Closing it posts WM_QUIT, which ends the program's message loop.
  HWND Handle() const { return window_; }
  // The control of that layout name (one of the table's).
  HWND Control(std::string_view name) const;
  // The resolution the layout is at: the window's monitor's.
  int Dpi() const { return dpi_; }
  // How long a run goes before its progress shows, with a Cancel button (half a second).
  void SetProgressDelay(std::chrono::milliseconds delay) { progress_delay_ = delay; }
  // How many UTF-16 units of the log go into Text1 at a time, at first (a piece ends at a line
  // end, and grows where the control is fast).
  void SetLogPieceLength(std::size_t units) { log_piece_ = units; }

 private:
  static constexpr std::size_t kControls = std::size(kForm1Controls);

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

  void CreateControls();
  // Places and sizes every control and the window for a resolution, in the system's message font
  // at that resolution.
  void LayOut(int dpi);
  void OnCommand(int id);

  void FormLoad();
  void CMDLoadRecipesClick();
  void CMDQuitClick();
  void Browse(HWND target);

  // What the run reads and writes of the window.
  std::u32string DataFilePath() const override;
  std::u32string SourcePath() const override;
  std::u32string DestPath() const override;
  void ReplaceLog(std::u32string_view text) override;
  void AppendLog(std::u32string_view text) override;
  void AppendRecipes(NameList&& names) override;
  std::int64_t RecipeCount() const override;
  void ShowMessage(std::u32string_view text, std::u32string_view title,
                   MessageStyle style) override;
  void ReportProgress(const RunProgress& progress) override;
  bool CancelRequested() override;

  // Destroys the progress window, if it shows; the run's busy cursor comes back.
  void CloseProgress();
  // Puts the collected log into Text1, when it changed, and scrolls to its end.
  void ShowLog();
  // Between two pieces of a long log: once the run has lasted progress_delay_, the progress window
  // shows, past stopping, and the messages waiting are handled.
  void AnswerWhileShowingLog();
  void SetBusy(bool busy);

  ItemTable& table_;
  std::unique_ptr<FileDialog> dialog_;
  std::unique_ptr<MessageBoxes> boxes_;
  RecipeList recipes_;

  HWND window_ = nullptr;
  HWND tooltips_ = nullptr;
  HFONT font_ = nullptr;
  HICON big_icon_ = nullptr;
  HICON small_icon_ = nullptr;
  int dpi_ = USER_DEFAULT_SCREEN_DPI;
  // By position in the layout table.
  std::array<HWND, kControls> controls_{};

  // The controls, named as in the layout.
  HWND Text1 = nullptr;
  HWND Label1 = nullptr;
  HWND TXTDataFile = nullptr;
  HWND CMDBrowseData = nullptr;
  HWND Label2 = nullptr;
  HWND Label3 = nullptr;
  HWND TXTSource = nullptr;
  HWND CMDBrowseC2 = nullptr;
  HWND TXTDest = nullptr;
  HWND CMDBrowseC1 = nullptr;
  HWND Label4 = nullptr;
  HWND LSTRecipes = nullptr;
  HWND CMDLoadRecipes = nullptr;
  HWND Label5 = nullptr;
  HWND CMDQuit = nullptr;

  // The log of the run under way: taken from Text1 when the run first appends to it, then kept
  // here until it is shown.
  std::wstring log_;
  bool log_taken_ = false;
  bool log_changed_ = false;
  // About 4 000 lines of the log; Wine's edit control lays out such a piece in a quarter of a
  // second or more.
  std::size_t log_piece_ = 256 * 1024;
  // A run is under way, and the window shows the busy cursor (not while a box or the progress
  // window is open).
  bool running_ = false;
  bool busy_cursor_ = false;
  // The window was asked to close during a run: the run stops at its next check, as Cancel stops
  // it, and the window closes when the run has ended.
  bool close_after_run_ = false;
  // The progress of a long run, shown once it has lasted progress_delay_.
  std::chrono::milliseconds progress_delay_{500};
  std::chrono::steady_clock::time_point run_start_;
  std::unique_ptr<ProgressWindow> progress_;
  // Closed by the user, the window ends the message loop; destroyed with its object, it does not.
  bool quit_on_destroy_ = true;
  // The text a path box's tooltip shows, kept while the tooltip shows it.
  std::wstring tip_text_;
};

}  // namespace recipe::ui::win32
