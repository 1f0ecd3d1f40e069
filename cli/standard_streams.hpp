#pragma once

// The file system of recipe-convert: the system's own, but for the file name "-", which stands for
// standard input where a file is read (--items, --source) and for standard output where one is
// written (--dest, --log). Standard input is read as it comes, without a size known beforehand and
// without a check for changes; standard output is written as the run goes, with no temporary file
// and nothing to replace. Neither is ever the same file as another path, and neither is closed.

#include "engine/file_system.hpp"

#include <string_view>

namespace recipe::cli {

class StandardStreamsFileSystem : public ForwardingFileSystem {
 public:
  StandardStreamsFileSystem(FileSystem& inner, FileHandle input, FileHandle output)
      : ForwardingFileSystem(inner), input_(input), output_(output) {}

  static bool IsStream(std::u32string_view path) { return path == U"-"; }

  SystemError InfoAt(std::u32string_view path, FileInfo& info) override {
    if (!IsStream(path)) return Inner().InfoAt(path, info);
    info = FileInfo();
    info.kind = FileInfo::Kind::kRegular;
    info.stream = true;
    return 0;
  }
  SystemError FollowLinks(std::u32string_view path, std::u32string& target) override {
    if (!IsStream(path)) return Inner().FollowLinks(path, target);
    target = path;
    return 0;
  }
  // A stream is in no folder: it is never the same place as a file.
  SystemError Locate(std::u32string_view path, FileInfo& folder, std::u32string& name) override {
    return IsStream(path) ? kNotRegularFile : Inner().Locate(path, folder, name);
  }
  SystemError CheckWritable(std::u32string_view path) override {
    return IsStream(path) ? 0 : Inner().CheckWritable(path);
  }
  SystemError CheckFolderWritable(std::u32string_view target, std::u32string& folder) override {
    return IsStream(target) ? 0 : Inner().CheckFolderWritable(target, folder);
  }

  SystemError OpenForReading(std::u32string_view path, FileHandle& file) override {
    if (!IsStream(path)) return Inner().OpenForReading(path, file);
    file = input_;
    return 0;
  }
  // What the system knows of standard input, taken as a stream whatever it is (a pipe, a
  // terminal, a file).
  SystemError Info(FileHandle file, FileInfo& info) override {
    const SystemError error = Inner().Info(file, info);
    if (error == 0 && file == input_) {
      info.kind = FileInfo::Kind::kRegular;
      info.stream = true;
    }
    return error;
  }
  SystemError Close(FileHandle file) override {
    return file == input_ || file == output_ ? 0 : Inner().Close(file);
  }

  SystemError CreateTemporary(std::u32string_view target, TemporaryFile& temp) override {
    if (!IsStream(target)) return Inner().CreateTemporary(target, temp);
    temp = TemporaryFile{output_, {}, std::u32string(target)};
    return 0;
  }
  SystemError WriteGathered(FileHandle file, std::span<const std::string_view> pieces) override {
    return Inner().WriteGathered(file, pieces);
  }
  void StartWriteBack(FileHandle file, std::int64_t offset, std::int64_t length) override {
    if (file != output_) Inner().StartWriteBack(file, offset, length);
  }
  // Standard output, even where it is a file, is written from where it stands, and is not cut.
  void Reserve(FileHandle file, std::int64_t offset, std::int64_t length) override {
    if (file != output_) Inner().Reserve(file, offset, length);
  }
  void ReleaseReserved(FileHandle file) override {
    if (file != output_) Inner().ReleaseReserved(file);
  }
  void DropCached(std::u32string_view path, const FileInfo& old) override {
    if (!IsStream(path)) Inner().DropCached(path, old);
  }
  // Standard output is synced where it is a file; a pipe or a terminal has nothing to sync.
  SystemError Sync(FileHandle file) override {
    if (file != output_) return Inner().Sync(file);
    FileInfo info;
    return Inner().Info(file, info) == 0 && info.kind == FileInfo::Kind::kRegular
               ? Inner().Sync(file)
               : 0;
  }
  SystemError SetFinalOwnerAndMode(const TemporaryFile& temp, const FileInfo& old) override {
    return temp.handle == output_ ? 0 : Inner().SetFinalOwnerAndMode(temp, old);
  }
  SystemError KeepTemporary(TemporaryFile& temp) override {
    return temp.handle == output_ ? 0 : Inner().KeepTemporary(temp);
  }
  SystemError Replace(const TemporaryFile& temp, std::u32string_view target) override {
    return temp.handle == output_ ? 0 : Inner().Replace(temp, target);
  }
  SystemError SyncFolder(std::u32string_view target) override {
    return IsStream(target) ? 0 : Inner().SyncFolder(target);
  }

 private:
  FileHandle input_;
  FileHandle output_;
};

}  // namespace recipe::cli
