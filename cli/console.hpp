#pragma once

// The command line's view of the operating system: the program's arguments, its standard output
// and standard error, whether standard error is a terminal, and Ctrl+C. Everything else of
// recipe-convert is the same on every system; each system has its own implementation, picked by
// the build (console_posix.cpp, console_windows.cpp). Text arrives as the engine's characters with
// '\n' line ends, and the console writes it the way its system shows text: on POSIX, bytes in the
// locale's code page; on Windows, UTF-16 to a console and bytes in the ANSI code page elsewhere.

#include "engine/code_page.hpp"
#include "engine/file_system.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace recipe::cli {

class Console {
 public:
  virtual ~Console() = default;

  // The arguments after the program's name, as bytes in ArgumentCodePage(): the locale's code page
  // on POSIX, UTF-8 made from the UTF-16 command line on Windows, where "/?" arrives as --help.
  virtual const std::vector<std::string>& Arguments() const = 0;
  virtual const CodePage& ArgumentCodePage() const = 0;

  // Writes text to standard output at once.
  virtual void WriteOutput(std::u32string_view text) = 0;
  // Writes text, whole lines, to standard error at once. On a terminal the status line shown last
  // is erased first, and status (one line without its end; empty for none) is shown after the
  // text, cut to the terminal's width. Elsewhere status is ignored.
  virtual void WriteError(std::u32string_view text, std::u32string_view status = {}) = 0;
  virtual bool ErrorIsTerminal() const = 0;

  // Standard input and output as the file system reads and writes them, for a file named "-".
  virtual FileHandle StandardInput() const = 0;
  virtual FileHandle StandardOutput() const = 0;

  // From now on Ctrl+C does not end the program but makes Interrupted() true, so that a run can
  // stop cleanly.
  virtual void CatchInterrupt() = 0;
  virtual bool Interrupted() const = 0;
};

// The console of this process; argc and argv as main() got them (Windows reads its own command
// line instead). The locale must already be set.
std::unique_ptr<Console> OpenConsole(int argc, char** argv);

// The bytes of text in the code page, a character that has none written as "?": a message is
// better shown with a gap than not at all.
std::string ShownBytes(const CodePage& code_page, std::u32string_view text);

// Appends text to out as a terminal may show it: a control character (or a byte that is no
// character) written as \r, \n, \t or \xHH, so that no file name or recipe name can move the
// cursor, clear the screen or draw text of its own. Elsewhere (escape false) text is appended as
// it is.
void AppendShown(std::u32string& out, std::u32string_view text, bool escape);

}  // namespace recipe::cli
