#include "engine/file_system.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace recipe {

int FileSystem::Open(const char* path, int flags, int mode) {
  return ::open(path, flags, static_cast<mode_t>(mode));
}

ssize_t FileSystem::Read(int fd, void* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}

ssize_t FileSystem::Write(int fd, const void* buffer, std::size_t size) {
  return ::write(fd, buffer, size);
}

int FileSystem::Sync(int fd) { return ::fsync(fd); }

int FileSystem::Close(int fd) { return ::close(fd); }

int FileSystem::Rename(const char* from, const char* to) { return std::rename(from, to); }

FileSystem& FileSystem::Real() {
  static FileSystem real;  // stateless: every call goes straight to the operating system
  return real;
}

}  // namespace recipe
