#pragma once

// Text1, the status log: a plain multi-line edit control that holds the log whole, wraps it at its
// width, and can be edited and copied as a whole. Wine's edit control lays out every line it is
// given as it takes it: the 391 000 lines of a million recipes' log take it 12 s, which would
// leave the window without an answer all the while if the log went in at once. So the end of a
// long log goes in at once, scrolled into view, and the lines before it follow piece by piece,
// each put in front of what the box holds while the same lines stay in view, and each sized to
// take about kPieceTime; between two pieces the window's messages are handled as ever. Where the
// control is fast a piece grows until the whole log takes one or two.
//
// The control breaks lines at blanks with a word-break procedure of its own: Wine's own one
// analyses the whole text again each time the text has changed, which would cost every piece a
// pass over everything the box holds.

#include "ui/win32/win32_api.hpp"

#include <chrono>
#include <cstddef>
#include <string>

namespace recipe::ui::win32 {

class StatusLog {
 public:
  // How long putting one piece in should take.
  static constexpr std::chrono::milliseconds kPieceTime{150};
  // The first piece, in UTF-16 units: about a thousand lines of a long run's log.
  static constexpr std::size_t kFirstPiece = 32 * 1024;

  // Takes the created edit control: lifts its limit of 30 000 characters and gives it the
  // word-break procedure.
  void Attach(HWND edit);

  // Replaces the text: its end at once (the whole text when it is short), scrolled to its end;
  // the rest waits for PutNextPiece.
  void SetText(std::wstring text);
  // Puts the next piece in; false once the box holds the whole text.
  bool PutNextPiece();
  // Some of the text waits to go in.
  bool Filling() const { return shown_from_ > 0; }
  // The whole text: what the box holds, and what is still to go in before it.
  std::wstring Text() const;

 private:
  // Sizes the next piece from the time the last one, of units, took.
  void Took(std::size_t units, std::chrono::steady_clock::duration took);

  HWND edit_ = nullptr;
  // The whole text, while it goes in; from shown_from_ on it is in the box.
  std::wstring text_;
  std::size_t shown_from_ = 0;
  // How many UTF-16 units the next piece takes at least (it starts at a line start).
  std::size_t piece_ = kFirstPiece;
  // The shortest time a unit has taken to go in; 0 before the first piece.
  double seconds_per_unit_ = 0;
};

}  // namespace recipe::ui::win32
