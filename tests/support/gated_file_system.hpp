#pragma once

// A file system for the windows' tests: the system's files, where one chosen call of a run waits
// until the test lets it go on.

#include "engine/file_system.hpp"
#include "session/defaults.hpp"

#include <condition_variable>
#include <mutex>
#include <string_view>

namespace recipe::test {

// The system's files, where the nth call of one kind waits, once armed, until the test lets it go
// on: the run then stands still at a moment of the test's choosing, as long as the test needs.
class GatedFileSystem : public ForwardingFileSystem {
 public:
  enum class Call { kNone, kSourceRead, kSync, kReplace };

  GatedFileSystem() : ForwardingFileSystem(FileSystem::Real()) {}

  void Hold(Call call, int nth = 1) {
    const std::lock_guard lock(mutex_);
    call_ = call;
    nth_ = nth;
    seen_ = 0;
    held_ = false;
    released_ = false;
  }
  // A call is waiting.
  bool Holding() {
    const std::lock_guard lock(mutex_);
    return held_;
  }
  // The waiting call goes on, and so does every later one.
  void Release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  SystemError OpenForReading(std::u32string_view path, FileHandle& file) override {
    const SystemError error = Inner().OpenForReading(path, file);
    if (error == 0 && path == kDefaultSourcePath) {
      const std::lock_guard lock(mutex_);
      source_ = file;
    }
    return error;
  }
  SystemError Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
    if (IsSource(file)) Wait(Call::kSourceRead);
    return Inner().Read(file, buffer, size, got);
  }
  SystemError Close(FileHandle file) override {
    if (IsSource(file)) {
      const std::lock_guard lock(mutex_);
      source_ = kNoFile;  // the number may name another file next
    }
    return Inner().Close(file);
  }
  SystemError Sync(FileHandle file) override {
    Wait(Call::kSync);
    return Inner().Sync(file);
  }
  SystemError Replace(const TemporaryFile& temp, std::u32string_view target) override {
    Wait(Call::kReplace);
    return Inner().Replace(temp, target);
  }

 private:
  bool IsSource(FileHandle file) {
    const std::lock_guard lock(mutex_);
    return file == source_;
  }
  void Wait(Call call) {
    std::unique_lock lock(mutex_);
    if (call != call_ || released_ || ++seen_ != nth_) return;
    held_ = true;
    changed_.wait(lock, [&] { return released_; });
    held_ = false;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Call call_ = Call::kNone;
  int nth_ = 0;
  int seen_ = 0;
  bool held_ = false;
  bool released_ = false;
  FileHandle source_ = kNoFile;
};

}  // namespace recipe::test
