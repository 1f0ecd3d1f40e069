#pragma once

// A file system that makes one chosen call fail: the nth call of a kind (or the nth call of any
// kind), with a chosen errno. Every other call goes to the operating system. It remembers which
// call failed and the path of the file it concerned, so a test can tell which box must follow.

#include "engine/file_system.hpp"

#include <cerrno>
#include <map>
#include <string>

namespace recipe::test {

enum class FileCall { kAny, kOpen, kRead, kWrite, kSync, kClose, kRename };

class FaultyFileSystem : public FileSystem {
 public:
  FaultyFileSystem(FileCall call, int nth, int error) : call_(call), nth_(nth), error_(error) {}

  int Open(const char* path, int flags, int mode) override {
    if (Fails(FileCall::kOpen, path)) return -1;
    const int fd = FileSystem::Open(path, flags, mode);
    if (fd >= 0) paths_[fd] = path;
    return fd;
  }
  ssize_t Read(int fd, void* buffer, std::size_t size) override {
    return Fails(FileCall::kRead, paths_[fd]) ? -1 : FileSystem::Read(fd, buffer, size);
  }
  ssize_t Write(int fd, const void* buffer, std::size_t size) override {
    return Fails(FileCall::kWrite, paths_[fd]) ? -1 : FileSystem::Write(fd, buffer, size);
  }
  int Sync(int fd) override {
    return Fails(FileCall::kSync, paths_[fd]) ? -1 : FileSystem::Sync(fd);
  }
  int Close(int fd) override {
    const bool fails = Fails(FileCall::kClose, paths_[fd]);
    paths_.erase(fd);
    const int result = FileSystem::Close(fd);  // a failed close still releases it, as on Linux
    if (!fails) return result;
    errno = error_;
    return -1;
  }
  int Rename(const char* from, const char* to) override {
    return Fails(FileCall::kRename, from) ? -1 : FileSystem::Rename(from, to);
  }

  // Whether the chosen call came and failed, which kind it was and the file it concerned.
  bool Fired() const { return fired_; }
  FileCall FiredCall() const { return fired_call_; }
  const std::string& FiredPath() const { return fired_path_; }

 private:
  bool Fails(FileCall call, const std::string& path) {
    if (call_ != FileCall::kAny && call_ != call) return false;
    if (++calls_ != nth_) return false;
    fired_ = true;
    fired_call_ = call;
    fired_path_ = path;
    errno = error_;
    return true;
  }

  FileCall call_;
  int nth_;
  int error_;
  int calls_ = 0;
  bool fired_ = false;
  FileCall fired_call_ = FileCall::kAny;
  std::string fired_path_;
  std::map<int, std::string> paths_;
};

}  // namespace recipe::test
