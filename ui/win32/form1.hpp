#pragma once

// Form1 on the Win32 API: the three path boxes with their "..." buttons, the list of converted
// recipes, the status log and the "&GO!" and "&Exit" buttons, the system's own controls built from
// the form's layout table at the resolution of the window's monitor. The window is one of the
// dialog manager's (DialogWindow), so the focus moves in the table's tab order and a button is
// pressed for its access key; no button is the default, so Enter in a path box starts nothing,
// and none cancels, so Esc does nothing in any control, the status log's included.
// The window is a view of its conversion session: "&GO!" hands the run to the session, which
// converts on a thread of its own and posts the run's events to this window as private messages,
// so the window paints and answers throughout; the session decides what the log, the list, the
// progress and the boxes show, and the window shows it. Nothing waits for a run: every handler of
// the window's thread is short, and a long log goes into Text1 in pieces (StatusLog).

#include "session/conversion_session.hpp"
#include "ui/form1_layout.hpp"
#include "ui/win32/dialog_window.hpp"
#include "ui/win32/file_dialog.hpp"
#include "ui/win32/message_boxes.hpp"
#include "ui/win32/progress_window.hpp"
#include "ui/win32/recipe_list.hpp"
#include "ui/win32/status_log.hpp"
#include "ui/win32/win32_api.hpp"

#include <array>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace recipe::ui::win32 {

class Form1 : public DialogWindow, private SessionView {
 public:
  static constexpr wchar_t kClassName[] = L"RecipeConverterForm1";

  // The window with the real open-file dialog and message boxes, its runs on the system's files.
  Form1();
  // The same with stand-ins for the dialog and the boxes, and the session's settings.
  Form1(std::unique_ptr<FileDialog> dialog, std::unique_ptr<MessageBoxes> boxes,
        ConversionSession::Settings settings = {});
  // A run under way is stopped (the old destination kept) and waited for before the window goes.
  ~Form1() override;

  // Shows the window as wWinMain was told to (SW_SHOWNORMAL, ...).
  void Show(int show_command);
  // The control of that layout name (one of the table's).
  HWND Control(std::string_view name) const;
  // The resolution the layout is at: the window's monitor's.
  int Dpi() const { return dpi_; }
  // How long a run goes before its progress shows, with a Cancel button (half a second).
  void SetProgressDelay(std::chrono::milliseconds delay) { session_->SetProgressDelay(delay); }
  bool Running() const { return session_->Running(); }
  // Part of the status log is still to go into Text1.
  bool ShowingLog() const { return log_.Filling(); }

  // Runs task on the window's thread, later, after the tasks posted before it; callable from any
  // thread. A task still waiting when the window is destroyed, or posted after, is dropped without
  // running. The session's run posts its events through this.
  void Post(std::function<void()> task);

 private:
  static constexpr std::size_t kControls = std::size(kForm1Controls);
  // lParam: a std::function<void()> made by Post, which the window runs and deletes.
  static constexpr UINT kRunTask = WM_APP + 1;
  static constexpr UINT_PTR kLogPieceTimer = 1;

  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  // Deletes the tasks still waiting, unrun; none can be posted from here on.
  void DropWaitingTasks();

  void CreateControls();
  // Every control in twips at the resolution.
  void LayOut(int dpi) override;
  void OnCommand(int id);

  void FormLoad();
  void CMDLoadRecipesClick();
  void CMDQuitClick();
  // Shows the dialog for one of the form's files, and puts the file chosen into its box.
  void Browse(HWND box, const BrowseTarget& target);

  // The window as the session sees it.
  Paths PathTexts() const override;
  std::u32string LogText() const override;
  void SetLogText(std::u32string_view text) override;
  void RecipesAdded(const NameList& list, std::size_t from) override;
  void SetRunning(bool running) override;
  void ShowProgress() override;
  void SetProgress(int step, bool cancellable) override;
  void CloseProgress() override;
  void ShowMessage(const Message& message) override;
  void CloseWindow() override;

  // The log can be typed into unless a run is under way or the log is still going in.
  void UpdateLogReadOnly();
  // The busy cursor over the window during a run, unless a window of the run's answers instead.
  void SetBusyCursor(bool busy);

  std::unique_ptr<FileDialog> dialog_;
  std::unique_ptr<MessageBoxes> boxes_;
  RecipeList recipes_;
  StatusLog log_;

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

  std::unique_ptr<ProgressWindow> progress_;
  // What a run shows: the busy cursor, and the control that had the focus when it started.
  bool busy_cursor_ = false;
  HWND focus_before_run_ = nullptr;
  // The text a path box's tooltip shows, kept while the tooltip shows it.
  std::wstring tip_text_;

  // Where Post posts to: the window, until it is being destroyed.
  std::mutex post_lock_;
  HWND post_target_ = nullptr;

  // Made with the window's members and gone before them: the destructor stops and waits for a
  // run under way before the window is destroyed, so that nothing is posted to a window that no
  // longer exists.
  std::optional<ConversionSession> session_;
};

}  // namespace recipe::ui::win32
