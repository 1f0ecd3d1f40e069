#pragma once

// The file system of a run in the page: the files the user picked, read through a callback a
// block at a time (so that a source is never held whole), and a destination that leaves in pieces
// as it is written. A file has a name and a role (the item data
// file, the source, the destination) and nothing else: no folders, owners or modes. Two roles are
// never the same file, whatever their names, so the destination is never refused as the source or
// the item file. A name that the two inputs share opens the one not opened yet (the item data
// file first, as a run opens them) and otherwise names the one opened last. The destination is
// always a new file: its pieces go to a sink, which hears when they replace the old destination,
// and a run that stops before then has only sent pieces that the sink throws away.

#include "engine/file_system.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace recipe::web {

// Where the destination's bytes go.
class DestinationSink {
 public:
  virtual ~DestinationSink() = default;
  // A new destination is being made: pieces sent before are no longer wanted.
  virtual void Begin() = 0;
  virtual void Piece(std::string_view bytes) = 0;
  // Every piece is sent: they now stand in the old destination's place.
  virtual void Complete() = 0;
};

class MemoryFileSystem : public FileSystem {
 public:
  enum class Role { kItems, kSource };

  explicit MemoryFileSystem(DestinationSink& sink) : sink_(sink) {}

  // Reads up to size bytes of a file from offset into out, got 0 at its end; 0 or the error.
  using ReadAt = std::function<SystemError(std::int64_t offset, char* out, std::size_t size,
                                           std::size_t& got)>;

  // The file of a role for the next run: its name, its size and how to read it.
  void SetInput(Role role, std::u32string name, std::int64_t size, ReadAt read_at);
  // The inputs go.
  void ClearInputs();

  std::u32string ErrorText(SystemError error) const override;
  SystemError InfoAt(std::u32string_view path, FileInfo& info) override;
  SystemError FollowLinks(std::u32string_view path, std::u32string& target) override;
  SystemError Locate(std::u32string_view path, FileInfo& folder, std::u32string& name) override;
  SystemError CheckWritable(std::u32string_view path) override;
  SystemError CheckFolderWritable(std::u32string_view target, std::u32string& folder) override;
  SystemError Remove(std::u32string_view path) override;
  SystemError OpenForReading(std::u32string_view path, FileHandle& file) override;
  SystemError Info(FileHandle file, FileInfo& info) override;
  SystemError Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override;
  SystemError Close(FileHandle file) override;
  SystemError CreateTemporary(std::u32string_view target, TemporaryFile& temp) override;
  SystemError Write(FileHandle file, const char* bytes, std::size_t size) override;
  void StartWriteBack(FileHandle file, std::int64_t offset, std::int64_t length) override;
  void Reserve(FileHandle /*file*/, std::int64_t /*offset*/, std::int64_t /*length*/) override {}
  void ReleaseReserved(FileHandle /*file*/) override {}
  void DropCached(std::u32string_view /*path*/, const FileInfo& /*old*/) override {}
  SystemError Sync(FileHandle file) override;
  SystemError SetFinalOwnerAndMode(const TemporaryFile& temp, const FileInfo& old) override;
  SystemError KeepTemporary(TemporaryFile& temp) override;
  SystemError Replace(const TemporaryFile& temp, std::u32string_view target) override;
  SystemError SyncFolder(std::u32string_view target) override;

  // The destination leaves in pieces of this size; a source is read in blocks of this size.
  static constexpr std::size_t kPieceBytes = std::size_t{16} << 20;
  static constexpr std::size_t kBlockBytes = std::size_t{8} << 20;

 private:
  struct Input {
    std::u32string name;
    std::int64_t size = 0;
    ReadAt read_at;
    std::int64_t position = 0;  // of the next byte the engine reads
    // The block last read, from block_start on.
    std::unique_ptr<char[]> block;
    std::int64_t block_start = 0;
    std::size_t block_size = 0;
    bool present = false;
    bool opened = false;
  };
  static constexpr FileHandle kDestination = 100;

  // The input of that name as the rule above picks it, for opening it or for looking at it; null
  // for none.
  Input* Find(std::u32string_view path, bool opening);
  Input* ByHandle(FileHandle file);
  FileInfo InfoOf(const Input& input) const;
  void SendPending();

  DestinationSink& sink_;
  Input inputs_[2];
  Input* last_opened_ = nullptr;
  std::string pending_;
};

}  // namespace recipe::web
