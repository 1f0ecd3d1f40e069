// The file system on Windows, through the wide (UTF-16) API, so that file names outside the ANSI
// code page work. Both / and \ separate folders; a long path is given the \\?\ prefix. Files are
// read and written in binary: no line end or Ctrl+Z is touched. A destination's new content goes
// into a hidden file beside it that is marked for deletion from the start, so that the system
// removes it if the program dies; the mark is taken back just before the file replaces the
// destination (ReplaceFileW, which keeps the destination's attributes and access rights, or
// MoveFileExW when there is none). A temporary file is held open without delete sharing while its
// program runs, so a later run can tell a stale one (it can be deleted) from one in use.

#include "engine/file_system.hpp"
#include "engine/utf16.hpp"

#include <windows.h>

#include <random>
#include <string>

namespace recipe {
namespace {

constexpr std::wstring_view kTempMark = L".converting-";
constexpr std::wstring_view kTempSuffix = L".tmp";
constexpr std::size_t kTempDigits = 12;
constexpr int kTempAttempts = 100;
// Past this many units a path takes the \\?\ form, which knows no length limit.
constexpr std::size_t kShortPath = 240;

SystemError LastError() { return static_cast<SystemError>(::GetLastError()); }

HANDLE ToHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle FromHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The path as the wide API takes it; false when it has a character without a UTF-16 form.
bool WidePath(std::u32string_view path, std::wstring& wide) {
  wide.clear();
  if (!AppendUtf16(path, wide)) return false;
  if (wide.size() <= kShortPath || wide.rfind(L"\\\\?\\", 0) == 0) return true;
  const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) return true;
  std::wstring full(length, L'\0');
  full.resize(::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr));
  wide = full.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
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

std::wstring RandomDigits() {
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::random_device device;
  std::uniform_int_distribution<int> digit(0, 15);
  std::wstring digits(kTempDigits, L'0');
  for (wchar_t& c : digits) c = kDigits[digit(device)];
  return digits;
}

// A new name of this program's temporary files for the file name in folder.
std::wstring TemporaryName(const std::wstring& folder, const std::wstring& name) {
  return folder + L"." + name + std::wstring(kTempMark) + RandomDigits() +
         std::wstring(kTempSuffix);
}

bool IsTempNameFor(std::wstring_view candidate, std::wstring_view name) {
  if (candidate.size() != 1 + name.size() + kTempMark.size() + kTempDigits + kTempSuffix.size() ||
      candidate[0] != L'.' || candidate.substr(1, name.size()) != name) {
    return false;
  }
  std::wstring_view rest = candidate.substr(1 + name.size());
  if (rest.substr(0, kTempMark.size()) != kTempMark) return false;
  rest.remove_prefix(kTempMark.size());
  for (const wchar_t c : rest.substr(0, kTempDigits)) {
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) return false;
  }
  return rest.substr(kTempDigits) == kTempSuffix;
}

// Deletes the temporary files a dead program left for this destination. A file a running program
// holds cannot be deleted, since it is open without delete sharing: it stays.
void RemoveStaleTemporaries(const std::wstring& folder, const std::wstring& name) {
  WIN32_FIND_DATAW found{};
  const std::wstring pattern =
      folder + L"." + name + std::wstring(kTempMark) + L"*" + std::wstring(kTempSuffix);
  const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (IsTempNameFor(found.cFileName, name) &&
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      ::DeleteFileW((folder + found.cFileName).c_str());
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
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
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                     error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH
                 ? 0
                 : error;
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
    const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return LastError();
    std::wstring full(length, L'\0');
    full.resize(::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr));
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
    if (!WidePath(target, wide)) return kPathNotInCodePage;
    const std::wstring folder = FolderOf(wide);
    const std::wstring name = NameOf(wide);
    if (name.empty()) return ERROR_PATH_NOT_FOUND;  // a path that names no file in its folder
    RemoveStaleTemporaries(folder, name);
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
      const std::wstring path = TemporaryName(folder, name);
      const HANDLE file =
          ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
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

  SystemError Sync(FileHandle file) override {
    return ::FlushFileBuffers(ToHandle(file)) ? 0 : LastError();
  }

  // ReplaceFileW gives the new file the old one's attributes and access rights.
  SystemError CopyOwnerAndMode(FileHandle, const FileInfo&) override { return 0; }

  SystemError KeepTemporary(TemporaryFile& temp) override {
    const HANDLE file = ToHandle(temp.handle);
    if (!SetDeleteOnClose(file, false)) return LastError();
    // The destination is not hidden because its temporary file was.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) {
      return LastError();
    }
    return 0;
  }

  SystemError Replace(const TemporaryFile& temp, std::u32string_view target) override {
    std::wstring from;
    std::wstring to;
    if (!WidePath(temp.name, from) || !WidePath(target, to)) return kPathNotInCodePage;
    if (::GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) {
      // The old file steps aside under a backup name of this program's naming, so that no failure
      // halfway through costs it (without a backup name, ReplaceFileW may fail with the old file
      // gone); a program killed before the backup is removed leaves it to a later run's sweep.
      const std::wstring backup = TemporaryName(FolderOf(to), NameOf(to));
      if (::ReplaceFileW(to.c_str(), from.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                         nullptr, nullptr)) {
        ::DeleteFileW(backup.c_str());
        return 0;
      }
      if (::GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        // The old file is the backup now and the new one kept its name: move the new one in, or
        // put the old one back.
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
          ::DeleteFileW(backup.c_str());
          return 0;
        }
        const SystemError error = LastError();
        ::MoveFileExW(backup.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
        return error;
      }
      // Anything else leaves both files under their own names.
    }
    // No destination yet, or one that ReplaceFileW could not take: a plain replacing move.
    if (::MoveFileExW(from.c_str(), to.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    return LastError();
  }
};

}  // namespace

FileSystem& FileSystem::Real() {
  static WindowsFileSystem real;
  return real;
}

}  // namespace recipe
