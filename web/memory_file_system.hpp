#pragma once

// The file system of a run in the page: the files the user picked, held in memory, and a
// destination that leaves in pieces as it is written. A file has a name and a role (the item data
// file, the source, the destination) and nothing else: no folders, owners or modes. Two roles are
// never the same file, whatever their names, so the destination is never refused as the source or
// the item file. A name that the two inputs share opens the one not opened yet (the item data
// file first, as a run opens them) and otherwise names the one opened last. The destination is
// always a new file: its pieces go to a sink, which hears when they replace the old destination,
// and a run that stops before then has only sent pieces that the sink throws away.

#include "engine/file_system.hpp"

#include <cstddef>
#include <cstdlib>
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

  // The bytes of the file in a role, taken over (allocated with malloc), under its name; null
  // bytes for none in that role.
  void SetInput(Role role, std::u32string name, char* bytes, std::size_t size);
  // The inputs go, their memory freed.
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
  SystemError Sync(FileHandle file) override;
  SystemError SetFinalOwnerAndMode(const TemporaryFile& temp, const FileInfo& old) override;
  SystemError KeepTemporary(TemporaryFile& temp) override;
  SystemError Replace(const TemporaryFile& temp, std::u32string_view target) override;
  SystemError SyncFolder(std::u32string_view target) override;

  // The destination leaves in pieces of this size.
  static constexpr std::size_t kPieceBytes = std::size_t{4} << 20;

 private:
  struct Input {
    struct Free {
      void operator()(char* data) const { std::free(data); }
    };
    std::u32string name;
    std::unique_ptr<char, Free> bytes;
    std::size_t size = 0;
    std::size_t position = 0;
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
