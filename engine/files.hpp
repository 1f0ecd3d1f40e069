#pragma once

// File primitives: the existence test, sequential input read item by item, and line output that
// replaces its destination atomically. Paths arrive as the text the user typed and go to the
// FileSystem as they are; file bytes are decoded and encoded with the run's code page. InputFile
// scans for its delimiters (comma, CR, LF, double quote, leading spaces) in the bytes, which is
// safe in every code page that a run accepts, and decodes only the item. OutputFile writes into a
// new temporary file beside the destination and puts it in the destination's place once everything
// is written and synced, so a failure at any point leaves the old destination as it was.

#include "engine/code_page.hpp"
#include "engine/file_system.hpp"
#include "engine/line_buffer.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace recipe {

// Why an item longer than 1 MiB is not read.
inline constexpr std::u32string_view kTooLongItem = U"the line is longer than 1 MiB";

// Why an item read by the reading rules is not a line of its file: it is too long to be read, or
// its quoted text runs over a line end (a stray quote, most likely, which would swallow the lines
// after it).
struct ItemFault {
  enum class Kind : std::uint8_t { kNone, kTooLong, kQuoteRunsOver, kQuoteNeverCloses };
  Kind kind = Kind::kNone;
  std::int64_t closing_line = 0;  // kQuoteRunsOver: the line on which the quoted text closes

  explicit operator bool() const { return kind != Kind::kNone; }
  // "the line is longer than 1 MiB", "the quoted text runs over a line end and closes on line 7"
  // or "... and never closes".
  std::u32string Reason() const;
};

// True when path names a regular file (symbolic links followed); the literal path, no wildcards.
// False only where there is no such file: FileError (open) when the system cannot tell (an I/O
// error, a folder on the way that may not be searched).
bool FileExists(std::u32string_view path, FileSystem& files);

// True when both paths name the same existing file, however they are spelt.
bool SameFile(std::u32string_view first, std::u32string_view second, FileSystem& files);
// True when writing to either path would write the same file: the same existing file, or the same
// name in the same folder for a file that does not exist yet.
bool SamePlace(std::u32string_view first, std::u32string_view second, FileSystem& files);

class InputFile {
 public:
  // Opens a regular file for reading from its first byte; FileError (open) otherwise.
  static InputFile Open(std::u32string path, const CodePage& code_page, FileSystem& files);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) = delete;
  InputFile(const InputFile&) = delete;
  ~InputFile();

  // The end-of-file test: true once nothing is left to read. FileError (read) when reading fails.
  bool AtEnd();
  // The size of the file in bytes when it was opened.
  std::int64_t Length() const { return opened_.size; }
  // The bytes read from the file so far, of those the items taken so far came from.
  std::int64_t BytesRead() const { return read_ - static_cast<std::int64_t>(end_ - pos_); }
  // The 1-based line on which the item last read began.
  std::int64_t ItemLine() const { return item_line_; }
  // Why the item last read is not a line of the file, if it is not. An item longer than 1 MiB was
  // skipped to its end, unread, and comes as the empty item.
  const ItemFault& Fault() const { return fault_; }
  // Once everything is read: FileError (read) when the file is not as it was when it was opened,
  // in size, times or identity (another program shortened, grew, edited or replaced it meanwhile),
  // or when the system cannot tell. A stream is not checked.
  void CheckUnchanged();
  // Takes the next item as ReadRawItem would when it is a plain one that the buffer holds whole:
  // it starts with neither a space nor a double quote, is at most 1 MiB long, and its delimiter
  // and the byte after it are in the buffer. False, taking nothing, for any other item, which
  // ReadRawItem then takes. Most lines are such items, and this takes them at little cost.
  bool TakePlainItem(std::string_view& item);
  // An item of a run that TakePlainItems took: where it is in the run's bytes, and its line.
  struct PlainItem {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::int64_t line = 0;
  };
  // Takes plain items one after another, as TakePlainItem would, until one is not, or until
  // most_items are kept or the kept ones' bytes reach most_bytes: the bytes from the first item's
  // start to the last one's delimiter, each kept item added to items. Empty items are taken, not
  // kept. The bytes stay valid until the next read; the empty view when it took nothing.
  std::string_view TakePlainItems(std::size_t most_items, std::size_t most_bytes,
                                  std::vector<PlainItem>& items);
  // The characters of bytes read by ReadRawItem; the view stays valid until the next call.
  std::u32string_view DecodeItem(std::string_view bytes);
  void Close();

 private:
  friend std::string_view ReadRawItem(InputFile& file);

  InputFile(std::u32string path, const CodePage& code_page, FileSystem& files, FileHandle file,
            const FileInfo& opened);
  bool Refill();
  // Adds bytes to the item being put together, until it is too long.
  void Spill(const char* begin, const char* end);
  // An item that lies in the buffer, unless it is too long.
  std::string_view Held(const char* begin, const char* end);
  std::string_view TakeUnquoted();
  std::string_view TakeQuoted();
  void SkipToDelimiter();
  void ConsumeDelimiter();

  std::u32string path_;
  CodePage code_page_;
  FileSystem* files_;
  FileHandle file_;
  FileInfo opened_;        // the file as it was when it was opened
  std::int64_t read_ = 0;  // bytes read so far
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  std::int64_t line_ = 1;
  std::int64_t item_line_ = 0;
  ItemFault fault_;
  bool too_long_ = false;  // the item being read is past 1 MiB
  std::string spill_;      // the bytes of an item that spans two buffer fills
  std::string_view raw_;   // the bytes of the item last read
  std::string held_;       // raw_'s bytes once the buffer they were in is refilled
  std::u32string item_;    // the item last read is its first item_length_ characters
  std::size_t item_length_ = 0;
};

// The next item: spaces before it skipped; it ends at the next comma, line end (CR LF, a lone LF or
// a lone CR) or the end of the file, which is consumed. An item that begins with a double quote
// runs to the next one and comes without the quotes; what follows it up to the next delimiter is
// dropped. Trailing blanks and TABs are kept. The view stays valid until the next call. Fails with
// EngineError when nothing is left to read. An item longer than 1 MiB is skipped and comes empty;
// it and an item whose quoted text runs over a line end come with Fault().
std::u32string_view ReadItem(InputFile& file);
// The same item as its bytes, undecoded; the view stays valid until the next read.
std::string_view ReadRawItem(InputFile& file);

inline std::int64_t OpenFileLength(const InputFile& file) { return file.Length(); }

class OutputFile {
 public:
  // Creates the temporary file that will replace path; FileError (write) when it cannot be created,
  // its folder may not be written or path names something other than a regular file. A symbolic
  // link is followed, so its target is what gets replaced, unless it is one that the system would
  // not follow for this user (another user's link in a shared, sticky folder).
  static OutputFile Create(std::u32string path, const CodePage& code_page, FileSystem& files);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) = delete;
  OutputFile(const OutputFile&) = delete;
  // Removes the temporary file unless it replaced the destination.
  ~OutputFile();

  // Everything but the replacement itself: writes out what is pending, syncs, gives the file the
  // old destination's owner and permission bits and its temporary name. FileError (write) on any
  // failure, the destination untouched. More lines may be written after it; then it is called
  // again.
  void PrepareReplace();
  // Puts the prepared file in the destination's place in one step. FileError (write) when that
  // fails, the destination untouched. Returns 0, or the error that kept the replacement from being
  // made durable: the new file is in place then, but may not survive a power loss.
  SystemError Replace();
  // Both: PrepareReplace, then Replace.
  SystemError Commit();
  // With a processor to spare: until StopHelper, the calls that need not be made on the thread
  // that writes are made on a thread of their own, beside the writing. The file it will replace
  // leaves the system's memory first (FileSystem::DropCached), so that replacing it does not free
  // all of that at the end, and the write-back of what is written is started there. Without the
  // thread (none could be started) these are made as before.
  void StartHelper();
  void StopHelper();
  const std::u32string& Path() const { return path_; }
  const CodePage& Code() const { return code_page_; }

  // The lines waiting to be written: add to them, then call WriteOutIfFull.
  LineBuffer& Lines() { return pending_; }
  // Writes the pending lines out once they fill the buffer.
  void WriteOutIfFull() {
    if (pending_.Size() >= kBufferSize) Flush();
  }
  // Where the next line goes in the file: the bytes written and pending.
  std::int64_t Position() const { return written_ + static_cast<std::int64_t>(pending_.Size()); }
  // Writes lines that were put together elsewhere, after the pending ones.
  void WriteLines(std::string_view lines);
  // The same for runs of lines, one after another, in one write where the system allows: the
  // runs are not copied.
  void WriteLines(std::span<const std::string_view> runs);

  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

 private:
  friend void WriteLine(OutputFile& file, std::u32string_view text);

  class Helper;

  OutputFile(std::u32string path, const CodePage& code_page, FileSystem& files, TemporaryFile temp,
             std::u32string target, const FileInfo& old);
  void Flush();
  void Write(std::span<const std::string_view> pieces, std::size_t size);
  [[noreturn]] void Fail(SystemError error) const;
  [[noreturn]] static void FailFolder(const std::u32string& path, const std::u32string& folder,
                                      SystemError error, const FileSystem& files);

  std::u32string path_;
  CodePage code_page_;
  FileSystem* files_;
  TemporaryFile temp_;
  std::u32string target_;
  FileInfo old_;               // the destination it replaces, kind kMissing when there is none
  LineBuffer pending_;         // lines waiting to be written
  std::int64_t written_ = 0;   // bytes written to the file so far
  std::int64_t started_ = 0;   // bytes whose writing out to the disk has been started
  std::int64_t reserved_ = 0;  // bytes the disk has room set aside for (FileSystem::Reserve)
  std::string encoded_;        // the line WriteLine encodes
  bool prepared_ = false;      // final owner, mode and name given
  bool replaced_ = false;
  std::unique_ptr<Helper> helper_;
};

// Writes the text, encoded in the code page, then CR LF. EngineError (nothing written) when a
// character has no bytes in the code page; FileError (write) when writing out fails.
void WriteLine(OutputFile& file, std::u32string_view text);

}  // namespace recipe
