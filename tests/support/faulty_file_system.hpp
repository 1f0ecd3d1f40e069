#pragma once

// A file system that makes one chosen call fail: the nth call of a kind (or the nth call of any
// kind), with a chosen errno. Every other call goes to the operating system.

#include "engine/file_system.hpp"

#include <cerrno>

namespace recipe::test {

enum class FileCall { kAny, kOpen, kRead, kWrite, kSync, kClose, kRename };

class FaultyFileSystem : public FileSystem {
 public:
  FaultyFileSystem(FileCall call, int nth, int error) : call_(call), nth_(nth), error_(error) {}

  int Open(const char* path, int flags, int mode) override {
    return Fails(FileCall::kOpen) ? -1 : FileSystem::Open(path, flags, mode);
  }
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    return Fails(FileCall::kRead) ? -1 : FileSystem::Read(fd, buffer, size);
  }
  ssize_t Write(int fd, const void* buffer, std::size_t size) override {
    return Fails(FileCall::kWrite) ? -1 : FileSystem::Write(fd, buffer, size);
  }
  int Sync(int fd) override { return Fails(FileCall::kSync) ? -1 : FileSystem::Sync(fd); }
  int Close(int fd) override {
    if (!Fails(FileCall::kClose)) return FileSystem::Close(fd);
    FileSystem::Close(fd);  // a failed close still releases the descriptor, as on Linux
    errno = error_;
    return -1;
  }
  int Rename(const char* from, const char* to) override {
    return Fails(FileCall::kRename) ? -1 : FileSystem::Rename(from, to);
  }

  // Whether the chosen call came and failed.
  bool Fired() const { return fired_; }
  int Calls() const { return calls_; }

 private:
  bool Fails(FileCall call) {
    if (call_ != FileCall::kAny && call_ != call) return false;
    if (++calls_ != nth_) return false;
    fired_ = true;
    errno = error_;
    return true;
  }

  FileCall call_;
  int nth_;
  int error_;
  int calls_ = 0;
  bool fired_ = false;
};

}  // namespace recipe::test
