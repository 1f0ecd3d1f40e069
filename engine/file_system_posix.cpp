// The file system on POSIX systems. Paths are encoded in the locale's code page as it was when
// the file system was first used. A destination's new content goes into an unnamed file in its
// folder (O_TMPFILE) where the file system has them, so that nothing is left if the program dies;
// it is linked under a temporary name only just before it is renamed over the destination.
// Elsewhere the temporary file has its name from the start, and SIGINT, SIGTERM and SIGHUP remove
// it before the program ends; a name is known to the signal handler before the file has it. Either
// way a named temporary file is locked (flock) until it has replaced the destination, so a later
// run can tell a stale one, left by a program that was killed, from one in use, and removes only
// its own user's stale ones. Temporary files are made readable by their owner only, and get their
// final permission bits just before they are named.
//
// The program follows a destination's symbolic links itself, to make the temporary file beside
// the file they lead to; it follows them only where the kernel's protection of sticky,
// world-writable folders (fs.protected_symlinks) would: not a link that another user planted in
// such a folder.

#include "engine/file_system_posix.hpp"

#include "engine/code_page.hpp"
#include "engine/temporary_name.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <system_error>

namespace recipe {
namespace {

// Names taken by someone else in the meantime are tried again this many times.
constexpr int kTempAttempts = 100;

// The folder part of a path, with its slash ("" for a bare name), and the name after it.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes the stale temporary files of a destination: those of this user whose program no longer
// holds their lock. A file in use is left alone, and so is another user's file and anything not
// named as this program names them.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
  const std::string open_folder = folder.empty() ? "." : folder;
  DIR* const entries = ::opendir(open_folder.c_str());
  if (entries == nullptr) return;
  const int folder_fd = ::dirfd(entries);
  while (const dirent* entry = ::readdir(entries)) {
    if (!IsTemporaryNameFor<char>(entry->d_name, name)) continue;
    const int fd =
        ::openat(folder_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(folder_fd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(entries);
}

// ---------------------------------------------------------------------------------------------
// The named temporary files of this process, removed by a handler of SIGINT, SIGTERM and SIGHUP
// before the signal ends the program. Only async-signal-safe work happens in the handler: it reads
// fixed slots and calls unlink.

constexpr std::size_t kSlots = 16;

struct TempSlot {
  std::atomic<bool> used{false};
  char path[PATH_MAX] = {};
};

std::array<TempSlot, kSlots> g_temp_slots;

extern "C" void RemoveTemporariesAndDie(int signal_number) {
  for (TempSlot& slot : g_temp_slots) {
    if (slot.used.load()) ::unlink(slot.path);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// The handler takes only signals that would end the program without it; a program that handles
// one itself (to cancel a run, say) removes its files by ending the run.
void InstallHandlers() {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction removing {};
    removing.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&removing.sa_mask);
    ::sigaction(signal_number, &removing, nullptr);
  }
}

// The handler may run after the working folder has changed: it gets the path from the root.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char folder[PATH_MAX];
  return ::getcwd(folder, sizeof folder) != nullptr ? std::string(folder) + "/" + path : path;
}

void Register(const std::string& relative) {
  const std::string path = Absolute(relative);
  if (path.size() >= PATH_MAX) return;
  InstallHandlers();
  for (TempSlot& slot : g_temp_slots) {
    if (slot.used.load()) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.used.store(true);
    return;
  }
}

void Unregister(const std::string& relative) {
  const std::string path = Absolute(relative);
  for (TempSlot& slot : g_temp_slots) {
    if (slot.used.load() && path == slot.path) slot.used.store(false);
  }
}

// ---------------------------------------------------------------------------------------------

int Errno() { return errno; }

// False for a link that the kernel would not follow on behalf of this user: one in a sticky
// folder that everybody may write, owned neither by this user nor by the folder's owner.
bool MayFollow(const std::string& link_path, const struct stat& link) {
  if (link.st_uid == ::geteuid()) return true;
  const std::string folder = FolderOf(link_path);
  struct stat status {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &status) != 0) return false;
  const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
  return !shared || status.st_uid == link.st_uid;
}

// Follows the symbolic links of a path as open() does: each link's target, relative to the
// link's folder, up to the system's limit of links in a row. EACCES for a link that the kernel
// would refuse to follow.
SystemError FollowNative(std::string& native) {
  for (int links = 0; links < 40; ++links) {
    struct stat status {};
    if (::lstat(native.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    if (!MayFollow(native, status)) return EACCES;
    std::string link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : PATH_MAX),
                     '\0');
    const ssize_t length = ::readlink(native.c_str(), link.data(), link.size());
    if (length < 0) return Errno();
    link.resize(static_cast<std::size_t>(length));
    native = !link.empty() && link[0] == '/' ? link : FolderOf(native) + link;
  }
  return 0;
}

FileInfo InfoOf(const struct stat& status) {
  FileInfo info;
  info.kind = S_ISREG(status.st_mode)   ? FileInfo::Kind::kRegular
              : S_ISDIR(status.st_mode) ? FileInfo::Kind::kDirectory
                                        : FileInfo::Kind::kOther;
  info.size = static_cast<std::int64_t>(status.st_size);
  info.volume = static_cast<std::uint64_t>(status.st_dev);
  info.index = static_cast<std::uint64_t>(status.st_ino);
  info.mode = static_cast<std::uint32_t>(status.st_mode & 07777);
  info.owner = static_cast<std::int64_t>(status.st_uid);
  info.group = static_cast<std::int64_t>(status.st_gid);
  constexpr std::int64_t kNanoseconds = 1000000000;
  info.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * kNanoseconds +
                  static_cast<std::int64_t>(status.st_mtim.tv_nsec);
  info.changed = static_cast<std::int64_t>(status.st_ctim.tv_sec) * kNanoseconds +
                 static_cast<std::int64_t>(status.st_ctim.tv_nsec);
  return info;
}

// The bits a new file gets from this process: 0666 less the file mode creation mask. /proc tells
// the mask without changing it; elsewhere it is set and set back at once.
mode_t NewFileMode() {
  mode_t mask = 0;
  bool known = false;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (!known && std::fgets(line, sizeof line, status) != nullptr) {
      unsigned int value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        known = true;
      }
    }
    std::fclose(status);
  }
  if (!known) {
    mask = ::umask(077);
    ::umask(mask);
  }
  return static_cast<mode_t>(0666 & ~mask);
}

// A folder as a full path, without a slash at its end ("" stands for the working folder).
std::string FullFolder(const std::string& folder) {
  std::string full = folder;
  if (full.empty() || full[0] != '/') {
    char working[PATH_MAX];
    if (::getcwd(working, sizeof working) != nullptr) {
      full = full.empty() ? std::string(working) : std::string(working) + "/" + full;
    }
  }
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  return full.empty() ? "." : full;
}

int ToFd(FileHandle file) { return static_cast<int>(file); }

class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(bool unnamed_files)
      : path_page_(CodePage::System()), unnamed_files_(unnamed_files) {}

  std::u32string ErrorText(SystemError error) const override {
    if (error < 0) return std::u32string(EngineReason(error));
    return path_page_.Decode(std::generic_category().message(error));
  }

  SystemError InfoAt(std::u32string_view path, FileInfo& info) override {
    std::string native;
    if (!Native(path, native)) return kPathNotInCodePage;
    struct stat status {};
    if (::stat(native.c_str(), &status) != 0) {
      const int error = Errno();
      info = FileInfo();
      return error == ENOENT || error == ENOTDIR ? 0 : error;
    }
    info = InfoOf(status);
    return 0;
  }

  SystemError FollowLinks(std::u32string_view path, std::u32string& target) override {
    std::string native;
    if (!Native(path, native)) return kPathNotInCodePage;
    if (const SystemError error = FollowNative(native); error != 0) return error;
    target = path_page_.Decode(native);
    return 0;
  }

  SystemError Locate(std::u32string_view path, FileInfo& folder, std::u32string& name) override {
    std::string native;
    if (!Native(path, native)) return kPathNotInCodePage;
    if (const SystemError error = FollowNative(native); error != 0) return error;
    const std::string folder_path = FolderOf(native);
    struct stat status {};
    if (::stat(folder_path.empty() ? "." : folder_path.c_str(), &status) != 0) return Errno();
    folder = InfoOf(status);
    name = path_page_.Decode(NameOf(native));
    return 0;
  }

  SystemError CheckWritable(std::u32string_view path) override {
    std::string native;
    if (!Native(path, native)) return kPathNotInCodePage;
    return ::faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : Errno();
  }

  SystemError CheckFolderWritable(std::u32string_view target, std::u32string& folder) override {
    std::string native;
    if (!Native(target, native)) return kPathNotInCodePage;
    const std::string native_folder = FolderOf(native);
    folder = path_page_.Decode(FullFolder(native_folder));
    if (::faccessat(AT_FDCWD, native_folder.empty() ? "." : native_folder.c_str(), W_OK | X_OK,
                    AT_EACCESS) == 0) {
      return 0;
    }
    // Only a folder that is there and refuses; anything else is for making the file to report.
    const int error = Errno();
    return error == EACCES || error == EPERM || error == EROFS ? error : 0;
  }

  SystemError Remove(std::u32string_view path) override {
    std::string native;
    if (!Native(path, native)) return kPathNotInCodePage;
    const int result = ::unlink(native.c_str());
    const int error = result == 0 ? 0 : Errno();
    Unregister(native);
    return error;
  }

  SystemError OpenForReading(std::u32string_view path, FileHandle& file) override {
    std::string native;
    if (!Native(path, native)) return kPathNotInCodePage;
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer; reading a regular file
    // is not affected by it.
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Errno();
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    file = fd;
    return 0;
  }

  SystemError Info(FileHandle file, FileInfo& info) override {
    struct stat status {};
    if (::fstat(ToFd(file), &status) != 0) return Errno();
    info = InfoOf(status);
    return 0;
  }

  SystemError Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
    ssize_t result = 0;
    do {
      result = ::read(ToFd(file), buffer, size);
    } while (result < 0 && errno == EINTR);
    if (result < 0) return Errno();
    got = static_cast<std::size_t>(result);
    return 0;
  }

  SystemError Close(FileHandle file) override { return ::close(ToFd(file)) == 0 ? 0 : Errno(); }

  SystemError CreateTemporary(std::u32string_view target, TemporaryFile& temp) override {
    std::string native;
    if (!Native(target, native)) return kPathNotInCodePage;
    const std::string folder = FolderOf(native);
    const std::string name = NameOf(native);
    if (name.empty()) return ENOENT;  // a path that names no file in its folder
    RemoveStaleTemporaries(folder, name);
#if defined(O_TMPFILE)
    if (unnamed_files_) {
      const int unnamed =
          ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
      if (unnamed >= 0) {
        ::flock(unnamed, LOCK_EX | LOCK_NB);  // held once the file gets its name
        temp = TemporaryFile{unnamed, {}, std::u32string(target)};
        return 0;
      }
      // Only a file system without unnamed files falls back; any other failure is the answer.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Errno();
    }
#endif
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
      const std::string path = TemporaryName<char>(folder, name);
      // Known to the signal handler before it exists, so that no moment leaves it behind.
      Register(path);
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) {
        const int error = Errno();
        Unregister(path);
        if (error != EEXIST) return error;
        continue;
      }
      // Another run's sweep may take the new file for a stale one before it is locked: then
      // it is that sweep's to remove, and this run takes another name.
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        Unregister(path);
        continue;
      }
      struct stat opened {};
      if (::fstat(fd, &opened) != 0) {
        const int error = Errno();
        ::close(fd);
        ::unlink(path.c_str());  // made by this open, whatever else failed
        Unregister(path);
        return error;
      }
      struct stat named {};
      if (::stat(path.c_str(), &named) != 0 || opened.st_dev != named.st_dev ||
          opened.st_ino != named.st_ino) {
        // Removed or replaced by someone else already: what is under the name is not ours.
        ::close(fd);
        Unregister(path);
        continue;
      }
      temp = TemporaryFile{fd, path_page_.Decode(path), std::u32string(target)};
      return 0;
    }
    return EEXIST;
  }

  SystemError Write(FileHandle file, const char* bytes, std::size_t size) override {
    while (size > 0) {
      const ssize_t put = ::write(ToFd(file), bytes, size);
      if (put < 0) {
        if (errno == EINTR) continue;
        return Errno();
      }
      bytes += put;
      size -= static_cast<std::size_t>(put);
    }
    return 0;
  }

  SystemError WriteGathered(FileHandle file, std::span<const std::string_view> pieces) override {
    // Up to this many pieces a call; POSIX lets a call take at least 16.
    constexpr std::size_t kMostPieces = 64;
    std::array<iovec, kMostPieces> vector{};
    while (!pieces.empty()) {
      const std::size_t count = std::min(pieces.size(), kMostPieces);
      for (std::size_t i = 0; i < count; ++i) {
        vector[i] = {const_cast<char*>(pieces[i].data()), pieces[i].size()};
      }
      pieces = pieces.subspan(count);
      // A call may write less than it was given: what is left is given again.
      iovec* next = vector.data();
      iovec* const end = next + count;
      while (next != end) {
        if (next->iov_len == 0) {
          ++next;
          continue;
        }
        const ssize_t put = ::writev(ToFd(file), next, static_cast<int>(end - next));
        if (put < 0) {
          if (errno == EINTR) continue;
          return Errno();
        }
        auto left = static_cast<std::size_t>(put);
        for (; next != end && left >= next->iov_len; ++next) left -= next->iov_len;
        if (next != end) {
          next->iov_base = static_cast<char*>(next->iov_base) + left;
          next->iov_len -= left;
        }
      }
    }
    return 0;
  }

  void StartWriteBack(FileHandle file, std::int64_t offset, std::int64_t length) override {
#if defined(__linux__)
    ::sync_file_range(ToFd(file), offset, length, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
    (void)offset;
    (void)length;
#endif
  }

  // Without a size change (FALLOC_FL_KEEP_SIZE): the room is taken as unwritten blocks past the
  // end, which read as nothing, and the file stays as long as what is written to it.
  // posix_fallocate is not used: where the system cannot set room aside, it writes zeros.
  void Reserve(FileHandle file, std::int64_t offset, std::int64_t length) override {
#if defined(__linux__)
    ::fallocate(ToFd(file), FALLOC_FL_KEEP_SIZE, offset, length);
#else
    (void)file;
    (void)offset;
    (void)length;
#endif
  }

  // Cutting a file to the size it has frees the blocks past its end and changes nothing else.
  void ReleaseReserved(FileHandle file) override {
#if defined(__linux__)
    struct stat info {};
    if (::fstat(ToFd(file), &info) == 0 && S_ISREG(info.st_mode)) {
      while (::ftruncate(ToFd(file), info.st_size) != 0 && errno == EINTR) {
      }
    }
#else
    (void)file;
#endif
  }

  // The file is opened only to read: no link is followed any more (path has its links resolved),
  // nothing waits for a writer, and a file other than the one the run looked at is left alone.
  void DropCached(std::u32string_view path, const FileInfo& old) override {
    std::string native;
    if (!Native(path, native)) return;
    const int fd =
        ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_dev) == old.volume &&
        static_cast<std::uint64_t>(info.st_ino) == old.index) {
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
    ::close(fd);
  }

  SystemError Sync(FileHandle file) override { return ::fsync(ToFd(file)) == 0 ? 0 : Errno(); }

  SystemError SetFinalOwnerAndMode(const TemporaryFile& temp, const FileInfo& old) override {
    const int fd = ToFd(temp.handle);
    if (old.kind == FileInfo::Kind::kMissing) {
      return ::fchmod(fd, NewFileMode()) == 0 ? 0 : Errno();
    }
    // The owner first: changing it clears the set-user-ID bits that the mode then restores. A
    // user may give a file only to themselves, and only to a group of their own.
    struct stat status {};
    if (::fstat(fd, &status) != 0) return Errno();
    if (static_cast<std::int64_t>(status.st_uid) != old.owner ||
        static_cast<std::int64_t>(status.st_gid) != old.group) {
      // Whatever cannot be given stays this user's, as with any file they write.
      if (::fchown(fd, static_cast<uid_t>(old.owner), static_cast<gid_t>(old.group)) != 0 &&
          ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(old.group)) != 0) {
        // Neither: the file stays wholly this user's.
      }
      if (::fstat(fd, &status) != 0) return Errno();
    }
    // As cp -p does: a program is not made set-user-ID for a new owner, nor set-group-ID for a
    // group it does not have.
    auto mode = static_cast<mode_t>(old.mode);
    if (static_cast<std::int64_t>(status.st_uid) != old.owner) {
      mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID));
    } else if (static_cast<std::int64_t>(status.st_gid) != old.group) {
      mode &= static_cast<mode_t>(~S_ISGID);
    }
    return ::fchmod(fd, mode) == 0 ? 0 : Errno();
  }

  SystemError KeepTemporary(TemporaryFile& temp) override {
    if (!temp.name.empty()) return 0;
    std::string target;
    if (!Native(temp.target, target)) return kPathNotInCodePage;
    const int fd = ToFd(temp.handle);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
      const std::string path = TemporaryName<char>(FolderOf(target), NameOf(target));
      // Known to the signal handler before the file has it, so that no moment leaves it behind.
      Register(path);
      int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
#if defined(AT_EMPTY_PATH)
      // Without /proc the handle itself is linked, which the kernel allows privileged processes.
      if (linked != 0 && errno == ENOENT)
        linked = ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
#endif
      if (linked == 0) {
        temp.name = path_page_.Decode(path);
        return 0;
      }
      const int error = Errno();
      Unregister(path);
      if (error != EEXIST) return error;
    }
    return EEXIST;
  }

  SystemError Replace(const TemporaryFile& temp, std::u32string_view target) override {
    std::string from;
    std::string to;
    if (!Native(temp.name, from) || !Native(target, to)) return kPathNotInCodePage;
    if (std::rename(from.c_str(), to.c_str()) != 0) return Errno();
    Unregister(from);
    return 0;
  }

  SystemError SyncFolder(std::u32string_view target) override {
    std::string to;
    if (!Native(target, to)) return kPathNotInCodePage;
    const std::string folder = FolderOf(to);
    const int folder_fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) return Errno();
    const int synced = ::fsync(folder_fd);
    const int error = synced == 0 ? 0 : Errno();
    ::close(folder_fd);
    // Some file systems cannot sync a folder at all; they have nothing to lose by it either.
    return error == EINVAL || error == ENOTSUP ? 0 : error;
  }

 private:
  bool Native(std::u32string_view path, std::string& native) const {
    native.clear();
    return path_page_.TryEncode(path, native);
  }

  CodePage path_page_;
  bool unnamed_files_;  // temporary files are unnamed where the file system has them
};

}  // namespace

FileSystem& FileSystem::Real() {
  static PosixFileSystem real(true);
  return real;
}

FileSystem& NamedTemporariesFileSystem() {
  static PosixFileSystem named(false);
  return named;
}

}  // namespace recipe
