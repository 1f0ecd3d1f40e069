#pragma once

// The operating system's file calls, behind one interface: everything the engine does to a file
// goes through a FileSystem. The program passes FileSystem::Real(), the system's own (POSIX or
// Windows, picked by the build); tests put a stand-in in its place to make any one call fail with
// a chosen error and check that no failure costs the user a file. Paths arrive as the text the
// user typed and the platform turns them into what the system wants: bytes in the locale's code
// page on POSIX, UTF-16 on Windows. Every call returns 0 or the system's error code.
//
// A destination is replaced through a temporary file beside it: CreateTemporary, Write, Sync,
// SetFinalOwnerAndMode, KeepTemporary, Replace, Close, SyncFolder. Until KeepTemporary the system
// removes the file by itself if the program dies (an unnamed file on Linux, a file deleted on close
// on Windows); after it the file has a name that marks it as this program's, and a later
// CreateTemporary into the same folder removes such files that no running program holds. The
// handle stays open until the file has replaced its target: holding it is what marks the file as
// in use. Until SetFinalOwnerAndMode only its owner may read it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace recipe {

// errno on POSIX, GetLastError() on Windows; 0 for success. The negative codes are the engine's
// own reasons, the same on every system.
using SystemError = int;
inline constexpr SystemError kNotRegularFile = -1;
inline constexpr SystemError kPathNotInCodePage = -2;
inline constexpr SystemError kFileChanged = -3;
inline constexpr SystemError kIsFolder = -4;

// The words for the engine's own reasons; empty for a system error.
std::u32string_view EngineReason(SystemError error);

// A file opened through a FileSystem.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// What the system knows of a file.
struct FileInfo {
  enum class Kind { kMissing, kRegular, kDirectory, kOther };
  Kind kind = Kind::kMissing;
  std::int64_t size = 0;
  // Two paths name the same file when both numbers are equal: device and inode, or volume serial
  // and file index.
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  // What a replacement of the file is given: permission bits, owner and group on POSIX; on Windows
  // mode holds the file's attributes.
  std::uint32_t mode = 0;
  std::int64_t owner = -1;
  std::int64_t group = -1;
  // When the content and when anything of the file last changed, in the system's own units
  // (nanoseconds on POSIX; on Windows the last write time, twice), for telling a file edited in
  // place from one left alone.
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  // Standard input or output taken as a file: no size known beforehand, nothing to check for
  // changes, never the same file as another path.
  bool stream = false;
};

// The new content of a destination, in its folder until it replaces it.
struct TemporaryFile {
  FileHandle handle = kNoFile;
  std::u32string name;    // empty while the file has no name (an unnamed file on Linux)
  std::u32string target;  // the destination it is made for
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The system's own file system.
  static FileSystem& Real();

  // The words for an error: the system's own ("No such file or directory") or the engine's.
  virtual std::u32string ErrorText(SystemError error) const = 0;

  // What is at path, links followed. A missing file is kind kMissing, not an error.
  virtual SystemError InfoAt(std::u32string_view path, FileInfo& info) = 0;
  // The path with its symbolic links resolved, the last one even when it names nothing yet, so
  // that writing to the result is writing through the link.
  virtual SystemError FollowLinks(std::u32string_view path, std::u32string& target) = 0;
  // Where path leads, links followed, whether or not a file is there yet: what the system knows
  // of the folder it is in, and its name in that folder as the system compares names (in one case
  // where the system ignores case).
  virtual SystemError Locate(std::u32string_view path, FileInfo& folder, std::u32string& name) = 0;
  // 0 when this user may write the existing file at path, as the shell's ">>" would.
  virtual SystemError CheckWritable(std::u32string_view path) = 0;
  // 0 when this user may make files in the folder of target (a path with its links followed);
  // folder is then that folder as a full path, for a message that names it.
  virtual SystemError CheckFolderWritable(std::u32string_view target, std::u32string& folder) = 0;
  virtual SystemError Remove(std::u32string_view path) = 0;

  // Opens a file for reading from its first byte, in binary, without waiting for a writer (a FIFO
  // put in the file's place is opened and found to be no regular file).
  virtual SystemError OpenForReading(std::u32string_view path, FileHandle& file) = 0;
  virtual SystemError Info(FileHandle file, FileInfo& info) = 0;
  // got is 0 at the end of the file.
  virtual SystemError Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) = 0;
  virtual SystemError Close(FileHandle file) = 0;

  // A new, empty temporary file in target's folder, open for writing.
  virtual SystemError CreateTemporary(std::u32string_view target, TemporaryFile& temp) = 0;
  // Writes all of bytes.
  virtual SystemError Write(FileHandle file, const char* bytes, std::size_t size) = 0;
  // Writes all of the pieces, one after another, in as few calls as the system allows: a larger
  // write costs it less for each byte. Here each piece is one Write, so that a file system that
  // changes Write sees every byte.
  virtual SystemError WriteGathered(FileHandle file, std::span<const std::string_view> pieces) {
    for (const std::string_view piece : pieces) {
      if (piece.empty()) continue;
      if (const SystemError error = Write(file, piece.data(), piece.size()); error != 0) {
        return error;
      }
    }
    return 0;
  }
  // A hint: start writing this range out to the disk now, without waiting for it. It may come
  // from another thread than the one that writes, beside its writing.
  virtual void StartWriteBack(FileHandle file, std::int64_t offset, std::int64_t length) = 0;
  // A hint: set aside room on the disk for the bytes from offset to offset + length, about to be
  // written, without changing the file's size or bytes, so that the system allocates the file in
  // a few large pieces rather than a page at a time as it writes it out. What is left unused past
  // the file's end takes disk space until ReleaseReserved.
  virtual void Reserve(FileHandle file, std::int64_t offset, std::int64_t length) = 0;
  // Gives back the room Reserve set aside past the file's end; the file's size and bytes stay.
  virtual void ReleaseReserved(FileHandle file) = 0;
  // A hint: the regular file at path, the one old describes, is about to be replaced, so what the
  // system holds of it in memory may go now rather than all at once when it is replaced. Safe to
  // call beside the other calls of a run, from another thread. The file itself is left as it is;
  // nothing is done when path names another file by now.
  virtual void DropCached(std::u32string_view path, const FileInfo& old) = 0;
  virtual SystemError Sync(FileHandle file) = 0;
  // Gives the temporary file what the file it replaces (old, at temp.target) had: on POSIX its
  // owner, group and permission bits, as far as this user may, the set-ID bits dropped where the
  // owner or group cannot be kept; on Windows its attributes and access control list. A new file
  // (old of kind kMissing) gets what any new file of this user gets.
  virtual SystemError SetFinalOwnerAndMode(const TemporaryFile& temp, const FileInfo& old) = 0;
  // Makes the temporary file outlive its handle, under a name of its own.
  virtual SystemError KeepTemporary(TemporaryFile& temp) = 0;
  // Puts the kept temporary file, still open, in target's place in one step.
  virtual SystemError Replace(const TemporaryFile& temp, std::u32string_view target) = 0;
  // Makes a replacement in target's folder durable: after a power loss the folder still names the
  // new file.
  virtual SystemError SyncFolder(std::u32string_view target) = 0;
};

// Hands every call to another file system: the base of those that change only a few of them.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  std::u32string ErrorText(SystemError error) const override { return inner_.ErrorText(error); }
  SystemError InfoAt(std::u32string_view path, FileInfo& info) override {
    return inner_.InfoAt(path, info);
  }
  SystemError FollowLinks(std::u32string_view path, std::u32string& target) override {
    return inner_.FollowLinks(path, target);
  }
  SystemError Locate(std::u32string_view path, FileInfo& folder, std::u32string& name) override {
    return inner_.Locate(path, folder, name);
  }
  SystemError CheckWritable(std::u32string_view path) override {
    return inner_.CheckWritable(path);
  }
  SystemError CheckFolderWritable(std::u32string_view target, std::u32string& folder) override {
    return inner_.CheckFolderWritable(target, folder);
  }
  SystemError Remove(std::u32string_view path) override { return inner_.Remove(path); }
  SystemError OpenForReading(std::u32string_view path, FileHandle& file) override {
    return inner_.OpenForReading(path, file);
  }
  SystemError Info(FileHandle file, FileInfo& info) override { return inner_.Info(file, info); }
  SystemError Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
    return inner_.Read(file, buffer, size, got);
  }
  SystemError Close(FileHandle file) override { return inner_.Close(file); }
  SystemError CreateTemporary(std::u32string_view target, TemporaryFile& temp) override {
    return inner_.CreateTemporary(target, temp);
  }
  SystemError Write(FileHandle file, const char* bytes, std::size_t size) override {
    return inner_.Write(file, bytes, size);
  }
  void StartWriteBack(FileHandle file, std::int64_t offset, std::int64_t length) override {
    inner_.StartWriteBack(file, offset, length);
  }
  void Reserve(FileHandle file, std::int64_t offset, std::int64_t length) override {
    inner_.Reserve(file, offset, length);
  }
  void ReleaseReserved(FileHandle file) override { inner_.ReleaseReserved(file); }
  void DropCached(std::u32string_view path, const FileInfo& old) override {
    inner_.DropCached(path, old);
  }
  SystemError Sync(FileHandle file) override { return inner_.Sync(file); }
  SystemError SetFinalOwnerAndMode(const TemporaryFile& temp, const FileInfo& old) override {
    return inner_.SetFinalOwnerAndMode(temp, old);
  }
  SystemError KeepTemporary(TemporaryFile& temp) override { return inner_.KeepTemporary(temp); }
  SystemError Replace(const TemporaryFile& temp, std::u32string_view target) override {
    return inner_.Replace(temp, target);
  }
  SystemError SyncFolder(std::u32string_view target) override { return inner_.SyncFolder(target); }

 protected:
  FileSystem& Inner() const { return inner_; }

 private:
  FileSystem& inner_;
};

}  // namespace recipe
