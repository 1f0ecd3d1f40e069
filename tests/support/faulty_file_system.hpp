#pragma once

// A file system that makes one chosen call fail: the nth call of a kind (or the nth call of any
// kind but the two lookups, which are chosen only by name), with a chosen error. Every other call
// goes to the system's own file system, or to the one given. It remembers
// which call failed and the path of the file it concerned, so a test can tell which box must
// follow. A run reads and writes on threads of its own, so the bookkeeping takes a lock.

#include "engine/file_system.hpp"

#include <map>
#include <mutex>
#include <string>

namespace recipe::test {

enum class FileCall {
  kAny,
  kOpen,  // opening a file for reading, or creating the temporary file
  kRead,
  kWrite,
  kSync,
  kOwner,  // giving the new file the old one's owner and permission bits
  kKeep,   // giving the temporary file its name
  kClose,
  kReplace,     // putting it in the destination's place
  kSyncFolder,  // making that durable
  kInfo,        // what the system knows of an open file
  kLookUp,      // what is at a path
};

class FaultyFileSystem : public ForwardingFileSystem {
 public:
  FaultyFileSystem(FileCall call, int nth, SystemError error,
                   FileSystem& inner = FileSystem::Real())
      : ForwardingFileSystem(inner), call_(call), nth_(nth), error_(error) {}

  SystemError InfoAt(std::u32string_view path, FileInfo& info) override {
    return Fails(FileCall::kLookUp, path) ? error_ : Inner().InfoAt(path, info);
  }
  SystemError Info(FileHandle file, FileInfo& info) override {
    return Fails(FileCall::kInfo, PathOf(file)) ? error_ : Inner().Info(file, info);
  }

  SystemError OpenForReading(std::u32string_view path, FileHandle& file) override {
    if (Fails(FileCall::kOpen, path)) return error_;
    const SystemError error = Inner().OpenForReading(path, file);
    if (error == 0) Remember(file, path);
    return error;
  }
  SystemError Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
    return Fails(FileCall::kRead, PathOf(file)) ? error_ : Inner().Read(file, buffer, size, got);
  }
  SystemError Close(FileHandle file) override {
    const bool fails = Fails(FileCall::kClose, PathOf(file));
    Forget(file);
    const SystemError error = Inner().Close(file);  // a failed close still releases it, as on Linux
    return fails ? error_ : error;
  }

  SystemError CreateTemporary(std::u32string_view target, TemporaryFile& temp) override {
    if (Fails(FileCall::kOpen, target)) return error_;
    const SystemError error = Inner().CreateTemporary(target, temp);
    if (error == 0) Remember(temp.handle, target);
    return error;
  }
  SystemError Write(FileHandle file, const char* bytes, std::size_t size) override {
    return Fails(FileCall::kWrite, PathOf(file)) ? error_ : Inner().Write(file, bytes, size);
  }
  SystemError Sync(FileHandle file) override {
    return Fails(FileCall::kSync, PathOf(file)) ? error_ : Inner().Sync(file);
  }
  SystemError SetFinalOwnerAndMode(const TemporaryFile& temp, const FileInfo& old) override {
    return Fails(FileCall::kOwner, temp.target) ? error_ : Inner().SetFinalOwnerAndMode(temp, old);
  }
  SystemError KeepTemporary(TemporaryFile& temp) override {
    return Fails(FileCall::kKeep, temp.target) ? error_ : Inner().KeepTemporary(temp);
  }
  SystemError Replace(const TemporaryFile& temp, std::u32string_view target) override {
    return Fails(FileCall::kReplace, target) ? error_ : Inner().Replace(temp, target);
  }
  SystemError SyncFolder(std::u32string_view target) override {
    return Fails(FileCall::kSyncFolder, target) ? error_ : Inner().SyncFolder(target);
  }

  // Whether the chosen call came and failed, which kind it was and the file it concerned.
  bool Fired() const { return fired_; }
  FileCall FiredCall() const { return fired_call_; }
  const std::u32string& FiredPath() const { return fired_path_; }

 private:
  void Remember(FileHandle file, std::u32string_view path) {
    const std::lock_guard lock(mutex_);
    paths_[file] = path;
  }
  void Forget(FileHandle file) {
    const std::lock_guard lock(mutex_);
    paths_.erase(file);
  }
  std::u32string PathOf(FileHandle file) {
    const std::lock_guard lock(mutex_);
    return paths_[file];
  }
  bool Fails(FileCall call, std::u32string_view path) {
    const std::lock_guard lock(mutex_);
    if (call_ != FileCall::kAny && call_ != call) return false;
    if (call_ == FileCall::kAny && (call == FileCall::kInfo || call == FileCall::kLookUp)) {
      return false;
    }
    if (++calls_ != nth_) return false;
    fired_ = true;
    fired_call_ = call;
    fired_path_ = path;
    return true;
  }

  FileCall call_;
  int nth_;
  SystemError error_;
  int calls_ = 0;
  bool fired_ = false;
  FileCall fired_call_ = FileCall::kAny;
  std::u32string fired_path_;
  std::map<FileHandle, std::u32string> paths_;
  std::mutex mutex_;
};

}  // namespace recipe::test
