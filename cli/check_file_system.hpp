#pragma once

// The file system of --check: the system's own for everything the run reads and looks up, and
// nothing at all for the new destination. Making, writing, syncing, keeping, closing and putting
// in place the temporary file succeed without doing anything, on a handle that names no file, so
// a run goes through every step and every check it would make (the destination's kind and
// whether it and its folder may be written among them) and reports as it would, but never creates a
// file.

#include "engine/file_system.hpp"

#include <limits>

namespace recipe::cli {

class CheckFileSystem : public ForwardingFileSystem {
 public:
  explicit CheckFileSystem(FileSystem& real = FileSystem::Real()) : ForwardingFileSystem(real) {}

  SystemError Close(FileHandle file) override {
    return file == kUnwrittenFile ? 0 : Inner().Close(file);
  }

  SystemError CreateTemporary(std::u32string_view target, TemporaryFile& temp) override {
    temp = TemporaryFile{kUnwrittenFile, {}, std::u32string(target)};
    return 0;
  }
  SystemError Write(FileHandle /*file*/, const char* /*bytes*/, std::size_t /*size*/) override {
    return 0;
  }
  void StartWriteBack(FileHandle /*file*/, std::int64_t /*offset*/,
                      std::int64_t /*length*/) override {}
  void Reserve(FileHandle /*file*/, std::int64_t /*offset*/, std::int64_t /*length*/) override {}
  void ReleaseReserved(FileHandle /*file*/) override {}
  // Nothing is replaced.
  void DropCached(std::u32string_view /*path*/, const FileInfo& /*old*/) override {}
  SystemError Sync(FileHandle /*file*/) override { return 0; }
  SystemError SetFinalOwnerAndMode(const TemporaryFile& /*temp*/,
                                   const FileInfo& /*old*/) override {
    return 0;
  }
  // The file keeps no name, so nothing is ever removed or renamed for it.
  SystemError KeepTemporary(TemporaryFile& /*temp*/) override { return 0; }
  SystemError Replace(const TemporaryFile& /*temp*/, std::u32string_view /*target*/) override {
    return 0;
  }
  SystemError SyncFolder(std::u32string_view /*target*/) override { return 0; }

  // The handle of the temporary file that is never made: no system hands it out.
  static constexpr FileHandle kUnwrittenFile = std::numeric_limits<FileHandle>::min();
};

}  // namespace recipe::cli
