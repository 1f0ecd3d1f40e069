#include "ui/win32/status_log.hpp"

#include "ui/win32/window_text.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace recipe::ui::win32 {
namespace {

using Clock = std::chrono::steady_clock;

// A piece never shrinks below this, nor grows more than kMostGrowth times from one to the next.
constexpr std::size_t kSmallestPiece = 1024;
constexpr std::size_t kMostGrowth = 8;

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// Words are what blanks separate: lines wrap before a word, and Ctrl+Left and Ctrl+Right go from
// the start of one word to the next.
int CALLBACK BreakAtBlanks(LPWSTR text, int index, int count, int action) {
  index = std::clamp(index, 0, count);
  switch (action) {
    case WB_LEFT:
      if (index > 0) --index;
      while (index > 0 && IsBlank(text[index])) --index;
      while (index > 0 && !IsBlank(text[index - 1])) --index;
      return index;
    case WB_RIGHT:
      while (index < count && !IsBlank(text[index])) ++index;
      while (index < count && IsBlank(text[index])) ++index;
      return index;
    case WB_ISDELIMITER:
      return index < count && IsBlank(text[index]) ? TRUE : FALSE;
    default:
      return 0;
  }
}

// Where a piece of at least length units that ends at end starts: at the start of a line, or at
// the start of the text.
std::size_t PieceStart(std::wstring_view text, std::size_t end, std::size_t length) {
  if (end <= length) return 0;
  const std::size_t line_end = text.rfind(L'\n', end - length - 1);
  return line_end == std::wstring_view::npos ? 0 : line_end + 1;
}

LRESULT FirstVisibleLine(HWND edit) { return ::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0); }

// Hidden, the control draws nothing, on the screen or into its update region, until it is shown
// again; what it has drawn stays on the screen. Wine's edit control takes no notice of
// WM_SETREDRAW, so it goes to the system's own handling directly, where the control would hand it
// on Windows.
void SetDrawing(HWND control, bool drawing) {
  ::DefWindowProcW(control, WM_SETREDRAW, drawing ? TRUE : FALSE, 0);
}

// Draws the vertical scroll bar again, and nothing else of the control.
void RedrawScrollBar(HWND control) {
  SCROLLBARINFO bar{};
  bar.cbSize = sizeof bar;
  if (!::GetScrollBarInfo(control, OBJID_VSCROLL, &bar)) return;
  RECT place = bar.rcScrollBar;
  ::MapWindowPoints(HWND_DESKTOP, control, reinterpret_cast<POINT*>(&place), 2);
  ::RedrawWindow(control, &place, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
}

}  // namespace

void StatusLog::Attach(HWND edit) {
  edit_ = edit;
  // 0 is as many characters as memory allows.
  ::SendMessageW(edit_, EM_SETLIMITTEXT, 0, 0);
  ::SendMessageW(edit_, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(&BreakAtBlanks));
}

void StatusLog::SetText(std::wstring text) {
  text_ = std::move(text);
  const auto start = Clock::now();
  const std::size_t from = PieceStart(text_, text_.size(), piece_);
  ::SetWindowTextW(edit_, text_.c_str() + from);
  const auto end = static_cast<WPARAM>(::GetWindowTextLengthW(edit_));
  ::SendMessageW(edit_, EM_SETSEL, end, static_cast<LPARAM>(end));
  ::SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
  // A text shorter than a piece says little of the control's speed.
  if (from > 0) Took(text_.size() - from, Clock::now() - start);
  shown_from_ = from;
  if (from == 0) std::wstring().swap(text_);
}

bool StatusLog::PutNextPiece() {
  if (!Filling()) return false;
  const auto start = Clock::now();
  const std::size_t from = PieceStart(text_, shown_from_, piece_);
  const std::wstring piece = text_.substr(from, shown_from_ - from);
  const auto added_units = static_cast<DWORD>(piece.size());

  DWORD selection_start = 0;
  DWORD selection_end = 0;
  ::SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&selection_start),
                 reinterpret_cast<LPARAM>(&selection_end));
  const LRESULT lines = ::SendMessageW(edit_, EM_GETLINECOUNT, 0, 0);
  const LRESULT first_visible = FirstVisibleLine(edit_);
  // Hiding the control drops what it was about to draw: that is drawn in the end.
  const bool drawn = ::GetUpdateRect(edit_, nullptr, FALSE) == FALSE;
  // The piece goes in at the caret, and the control scrolls to the caret each time it moves: to
  // the top and back, which nobody is to see.
  SetDrawing(edit_, false);
  ::SendMessageW(edit_, EM_SETSEL, 0, 0);
  ::SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(piece.c_str()));
  // Lines after the piece keep their wrapping (each piece ends with a line end), so every line
  // that was in view is added_lines further down now.
  const LRESULT added_lines = ::SendMessageW(edit_, EM_GETLINECOUNT, 0, 0) - lines;
  ::SendMessageW(edit_, EM_SETSEL, selection_start + added_units, selection_end + added_units);
  ::SendMessageW(edit_, EM_LINESCROLL, 0, first_visible + added_lines - FirstVisibleLine(edit_));
  SetDrawing(edit_, true);
  // The same lines in view, drawn as they were: nothing needs drawing again but the scroll bar.
  if (!drawn || FirstVisibleLine(edit_) != first_visible + added_lines) {
    ::InvalidateRect(edit_, nullptr, FALSE);
  }
  RedrawScrollBar(edit_);

  Took(piece.size(), Clock::now() - start);
  shown_from_ = from;
  if (from == 0) std::wstring().swap(text_);
  return Filling();
}

void StatusLog::Took(std::size_t units, std::chrono::steady_clock::duration took) {
  // A piece costs the control a pass over all it holds, and then the time for each unit. The
  // fastest piece yet gives the time a unit takes, the rest of this one's time is the pass.
  const double seconds = std::chrono::duration<double>(took).count();
  const double per_unit = seconds / static_cast<double>(std::max<std::size_t>(units, 1));
  if (seconds_per_unit_ <= 0 || per_unit < seconds_per_unit_) seconds_per_unit_ = per_unit;
  const double pass = std::max(0.0, seconds - seconds_per_unit_ * static_cast<double>(units));
  // A piece takes kPieceTime in all, unless the pass alone takes about that long: then a piece
  // does as much as the pass costs, so that the passes cost the log no more than its own time.
  const double wanted = std::chrono::duration<double>(kPieceTime).count();
  const double work = std::max(wanted - pass, pass);
  const std::size_t largest = std::max(kSmallestPiece, units * kMostGrowth);
  const double next = seconds_per_unit_ > 0 ? work / seconds_per_unit_ : 0;
  piece_ = next <= 0 || next >= static_cast<double>(largest)
               ? largest
               : std::max(kSmallestPiece, static_cast<std::size_t>(next));
}

std::wstring StatusLog::Text() const { return Filling() ? text_ : WindowText(edit_); }

}  // namespace recipe::ui::win32
