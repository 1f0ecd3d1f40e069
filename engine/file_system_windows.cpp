// The file system on Windows, through the wide (UTF-16) API, so that file names outside the ANSI
// code page work. Both / and \ separate folders. A path the user gave is handed on as it is while
// it is short, and in the \\?\ form, which knows no length limit, once it is long; every path this
// layer makes itself (the full path of a destination, its folder, its temporary files) is in the
// \\?\ form whatever its length, since a temporary file's name is some 30 units longer than its
// destination's. Files are read and written in binary: no line end or Ctrl+Z is touched. A
// destination's new content goes into a hidden file beside it that is marked for deletion from the
// start, so that the system removes it if the program dies; just before it replaces the destination
// it is given the old file's attributes and access control list and the mark is taken back, and
// then it is moved over the destination in one step while it is still open. A temporary file is
// held open from its creation until it has replaced the destination, so a later run can tell a
// stale one (it can be opened exclusively) from one in use.

#include "engine/file_system.hpp"
#include "engine/temporary_name.hpp"
#include "engine/utf16.hpp"

#include <windows.h>
// After windows.h, whose types it uses.
#include <aclapi.h>

#include <string>
#include <string_view>
#include <utility>

namespace recipe {
namespace {

// Names taken by someone else in the meantime are tried again this many times.
constexpr int kTempAttempts = 100;
// Past this many units a path given takes the \\?\ form.
constexpr std::size_t kShortPath = 240;

SystemError LastError() { return static_cast<SystemError>(::GetLastError()); }

HANDLE ToHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle FromHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A path the system takes as it is: one in the \\?\ form, or a device's (\\.\NUL).
bool IsExtendedOrDevice(std::wstring_view path) {
  return path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\") ||
         path.starts_with(L"\\??\\");
}

// The \\?\ form of a path: its full path, a relative one taken from the working folder and
// "." and ".." resolved as the system resolves them, a share's as \\?\UNC\server\share\...; a
// path in that form already, or a device's, stays as it is. 0, or the system's error when it
// cannot make a full path of it.
SystemError ExtendedPath(const std::wstring& path, std::wstring& extended) {
  if (IsExtendedOrDevice(path)) {
    extended = path;
    return 0;
  }
  const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) {
    const SystemError error = LastError();
    return error != 0 ? error : ERROR_INVALID_NAME;
  }
  std::wstring full(length, L'\0');
  full.resize(::GetFullPathNameW(path.c_str(), length, full.data(), nullptr));
  if (IsExtendedOrDevice(full)) {
    extended = std::move(full);
  } else if (full.starts_with(L"\\\\")) {
    extended = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    extended = L"\\\\?\\" + full;
  }
  return 0;
}

// A path the user gave as the wide API takes it: as it is while it is short, else in its \\?\ form;
// false when it has a character without a UTF-16 form.
bool WidePath(std::u32string_view path, std::wstring& wide) {
  wide.clear();
  if (!AppendUtf16(path, wide)) return false;
  if (wide.size() <= kShortPath) return true;
  std::wstring extended;
  // A path the system cannot make full fails as it is, with the system's own error.
  if (ExtendedPath(wide, extended) == 0) wide = std::move(extended);
  return true;
}

std::size_t LastSeparator(std::wstring_view path) { return path.find_last_of(L"/\\"); }

std::wstring FolderOf(std::wstring_view path) {
  const std::size_t slash = LastSeparator(path);
  return slash == std::wstring_view::npos ? std::wstring()
                                          : std::wstring(path.substr(0, slash + 1));
}

std::wstring NameOf(std::wstring_view path) {
  const std::size_t slash = LastSeparator(path);
  return std::wstring(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
}

// Deletes the temporary files a dead program left for this destination: those that nobody holds
// open, which an exclusive open with deletion on close finds. A file a running program holds
// cannot be opened so: it stays.
void RemoveStaleTemporaries(const std::wstring& folder, const std::wstring& name) {
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = folder + TemporaryPattern<wchar_t>(name);
  const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (IsTemporaryNameFor<wchar_t>(found.cFileName, name) &&
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      const HANDLE stale = ::CreateFileW((folder + found.cFileName).c_str(), DELETE, 0, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      if (stale != INVALID_HANDLE_VALUE) ::CloseHandle(stale);
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

// Attributes a replacement takes over from the file it replaces. Read-only files are refused
// before, and compression and encryption are not attributes one can set.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Gives file the access control list of the file at path: its own entries, and the folder's
// inherited ones unless it is protected from them.
SystemError CopyAccessControl(const std::wstring& path, HANDLE file) {
  const HANDLE old = ::CreateFileW(path.c_str(), READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // One whose list this user may not read keeps what the folder gives new files.
  if (old == INVALID_HANDLE_VALUE) return 0;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = ::GetSecurityInfo(old, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &dacl, nullptr, &descriptor);
  ::CloseHandle(old);
  if (error != ERROR_SUCCESS) return 0;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  const SECURITY_INFORMATION which =
      DACL_SECURITY_INFORMATION |
      ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                          : UNPROTECTED_DACL_SECURITY_INFORMATION);
  error = ::SetSecurityInfo(file, SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
  ::LocalFree(descriptor);
  return static_cast<SystemError>(error);
}

bool SetDeleteOnClose(HANDLE file, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

class WindowsFileSystem : public FileSystem {
 public:
  std::u32string ErrorText(SystemError error) const override {
    if (error < 0) return std::u32string(EngineReason(error));
    wchar_t text[512];
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, static_cast<DWORD>(error), 0, text,
                                    static_cast<DWORD>(std::size(text)), nullptr);
    // The system's texts end with a period and a line end; the box adds its own punctuation.
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' ||
                          text[length - 1] == L' ' || text[length - 1] == L'.')) {
      --length;
    }
    if (length == 0) return U"system error " + FromUtf16(std::wstring_view(std::to_wstring(error)));
    return FromUtf16(std::wstring_view(text, length));
  }

  SystemError InfoAt(std::u32string_view path, FileInfo& info) override {
    std::wstring wide;
    if (!WidePath(path, wide)) return kPathNotInCodePage;
    info = FileInfo();
    // No access asked for: only what the file is. Folders open with backup semantics.
    const HANDLE file = ::CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const SystemError error = LastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
          error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH) {
        return 0;
      }
      // A device that cannot be opened so (CON) is something, but no file.
      if (error == ERROR_INVALID_HANDLE || error == ERROR_INVALID_PARAMETER) {
        info.kind = FileInfo::Kind::kOther;
        return 0;
      }
      return error;
    }
    const SystemError error = Info(FromHandle(file), info);
    ::CloseHandle(file);
    return error;
  }

  SystemError FollowLinks(std::u32string_view path, std::u32string& target) override {
    std::wstring wide;
    if (!WidePath(path, wide)) return kPathNotInCodePage;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      const HANDLE file = ::CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        wchar_t final_path[32768];
        const DWORD length = ::GetFinalPathNameByHandleW(
            file, final_path, static_cast<DWORD>(std::size(final_path)), FILE_NAME_NORMALIZED);
        ::CloseHandle(file);
        if (length > 0 && length < std::size(final_path)) {
          target = FromUtf16(std::wstring_view(final_path, length));
          return 0;
        }
      }
    }
    // A full path: the temporary file then lies in the same folder however the path was spelt.
    std::wstring full;
    if (const SystemError error = ExtendedPath(wide, full); error != 0) return error;
    target = FromUtf16(std::wstring_view(full));
    return 0;
  }

  SystemError Locate(std::u32string_view path, FileInfo& folder, std::u32string& name) override {
    std::u32string target;
    if (const SystemError error = FollowLinks(path, target); error != 0) return error;
    std::wstring wide;
    if (!AppendUtf16(target, wide)) return kPathNotInCodePage;
    if (const SystemError error = InfoAt(FromUtf16(std::wstring_view(FolderOf(wide))), folder);
        error != 0) {
      return error;
    }
    // NTFS and FAT compare names without case, as the invariant upper case has them.
    std::wstring leaf = NameOf(wide);
    if (!leaf.empty()) {
      const int length =
          ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, leaf.c_str(),
                          static_cast<int>(leaf.size()), nullptr, 0, nullptr, nullptr, 0);
      std::wstring upper(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
      if (length > 0 && ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, leaf.c_str(),
                                        static_cast<int>(leaf.size()), upper.data(), length,
                                        nullptr, nullptr, 0) == length) {
        leaf = std::move(upper);
      }
    }
    name = FromUtf16(std::wstring_view(leaf));
    return 0;
  }

  SystemError CheckWritable(std::u32string_view path) override {
    std::wstring wide;
    if (!WidePath(path, wide)) return kPathNotInCodePage;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      return ERROR_ACCESS_DENIED;
    }
    // Opening for writing without changing anything asks what the access rights say.
    const HANDLE file =
        ::CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastError();
    ::CloseHandle(file);
    return 0;
  }

  // Windows decides by the folder's access control list when the file is made; nothing to check
  // beforehand that the creation would not report as well.
  SystemError CheckFolderWritable(std::u32string_view /*target*/,
                                  std::u32string& /*folder*/) override {
    return 0;
  }

  SystemError Remove(std::u32string_view path) override {
    std::wstring wide;
    if (!WidePath(path, wide)) return kPathNotInCodePage;
    return ::DeleteFileW(wide.c_str()) ? 0 : LastError();
  }

  SystemError OpenForReading(std::u32string_view path, FileHandle& file) override {
    std::wstring wide;
    if (!WidePath(path, wide)) return kPathNotInCodePage;
    const HANDLE opened = ::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return LastError();
    file = FromHandle(opened);
    return 0;
  }

  SystemError Info(FileHandle file, FileInfo& info) override {
    info = FileInfo();
    const HANDLE handle = ToHandle(file);
    // Devices (NUL, CON) and pipes are no regular files, whatever their attributes say.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
      info.kind = FileInfo::Kind::kOther;
      return 0;
    }
    BY_HANDLE_FILE_INFORMATION data{};
    if (!::GetFileInformationByHandle(handle, &data)) return LastError();
    info.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileInfo::Kind::kDirectory
                                                                        : FileInfo::Kind::kRegular;
    info.size =
        static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
    info.volume = data.dwVolumeSerialNumber;
    info.index = (std::uint64_t{data.nFileIndexHigh} << 32) | data.nFileIndexLow;
    info.mode = data.dwFileAttributes;
    info.modified =
        static_cast<std::int64_t>((std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) |
                                  data.ftLastWriteTime.dwLowDateTime);
    info.changed = info.modified;
    return 0;
  }

  SystemError Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
    DWORD read = 0;
    const DWORD most = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (!::ReadFile(ToHandle(file), buffer, most, &read, nullptr)) {
      const SystemError error = LastError();
      if (error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE) return error;
    }
    got = read;
    return 0;
  }

  SystemError Close(FileHandle file) override {
    return ::CloseHandle(ToHandle(file)) ? 0 : LastError();
  }

  SystemError CreateTemporary(std::u32string_view target, TemporaryFile& temp) override {
    std::wstring wide;
    if (!AppendUtf16(target, wide)) return kPathNotInCodePage;
    // The folder in the \\?\ form, so that every name made in it is.
    std::wstring full;
    if (const SystemError error = ExtendedPath(wide, full); error != 0) return error;
    const std::wstring folder = FolderOf(full);
    const std::wstring name = NameOf(full);
    if (name.empty()) return ERROR_PATH_NOT_FOUND;  // a path that names no file in its folder
    RemoveStaleTemporaries(folder, name);
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
      const std::wstring path = TemporaryName<wchar_t>(folder, name);
      // Delete sharing lets the file be moved over the destination while it is held open.
      const HANDLE file = ::CreateFileW(
          path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC,
          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        // Removed by the system if the program ends before KeepTemporary; a file system that
        // cannot do this leaves it to a later run's sweep.
        SetDeleteOnClose(file, true);
        temp = TemporaryFile{FromHandle(file), FromUtf16(std::wstring_view(path)),
                             std::u32string(target)};
        return 0;
      }
      const SystemError error = LastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
    }
    return ERROR_FILE_EXISTS;
  }

  SystemError Write(FileHandle file, const char* bytes, std::size_t size) override {
    while (size > 0) {
      const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
      DWORD written = 0;
      if (!::WriteFile(ToHandle(file), bytes, chunk, &written, nullptr)) return LastError();
      bytes += written;
      size -= written;
    }
    return 0;
  }

  void StartWriteBack(FileHandle, std::int64_t, std::int64_t) override {}
  void Reserve(FileHandle, std::int64_t, std::int64_t) override {}
  void ReleaseReserved(FileHandle) override {}
  void DropCached(std::u32string_view, const FileInfo&) override {}

  SystemError Sync(FileHandle file) override {
    return ::FlushFileBuffers(ToHandle(file)) ? 0 : LastError();
  }

  SystemError SetFinalOwnerAndMode(const TemporaryFile& temp, const FileInfo& old) override {
    const HANDLE file = ToHandle(temp.handle);
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;  // no longer hidden, unless the old one was
    if (old.kind == FileInfo::Kind::kRegular) {
      std::wstring target;
      if (!WidePath(temp.target, target)) return kPathNotInCodePage;
      if (const SystemError error = CopyAccessControl(target, file); error != 0) return error;
      if ((old.mode & kKeptAttributes) != 0) basic.FileAttributes = old.mode & kKeptAttributes;
    }
    return ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) ? 0
                                                                                   : LastError();
  }

  SystemError KeepTemporary(TemporaryFile& temp) override {
    return SetDeleteOnClose(ToHandle(temp.handle), false) ? 0 : LastError();
  }

  SystemError Replace(const TemporaryFile& temp, std::u32string_view target) override {
    std::wstring from;
    std::wstring to;
    if (!WidePath(temp.name, from) || !WidePath(target, to)) return kPathNotInCodePage;
    // One rename, made durable before it returns; the old file is gone only once the new one
    // stands in its place.
    if (::MoveFileExW(from.c_str(), to.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    return LastError();
  }

  // MOVEFILE_WRITE_THROUGH has made the move durable already.
  SystemError SyncFolder(std::u32string_view /*target*/) override { return 0; }
};

}  // namespace

FileSystem& FileSystem::Real() {
  static WindowsFileSystem real;
  return real;
}

}  // namespace recipe
