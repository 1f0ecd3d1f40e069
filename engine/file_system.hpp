#pragma once

// The operating system's file calls that a run makes to open, read, write, sync, close and rename
// its files, behind one interface. The program always uses Real(); tests put a stand-in in its
// place to make any one call fail with a chosen error and check that no failure costs the user a
// file. The calls follow POSIX: -1 and errno on failure.

#include <sys/types.h>

#include <cstddef>

namespace recipe {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int Open(const char* path, int flags, int mode);
  virtual ssize_t Read(int fd, void* buffer, std::size_t size);
  virtual ssize_t Write(int fd, const void* buffer, std::size_t size);
  virtual int Sync(int fd);
  virtual int Close(int fd);
  virtual int Rename(const char* from, const char* to);

  // The operating system itself.
  static FileSystem& Real();
};

}  // namespace recipe
