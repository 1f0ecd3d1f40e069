#include "engine/files.hpp"

#include "engine/engine_error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <random>
#include <system_error>
#include <utility>

namespace recipe {
namespace {

constexpr std::size_t kBufferSize = OutputFile::kBufferSize;
constexpr int kTempAttempts = 100;
constexpr std::int64_t kWritebackBytes = std::int64_t{8} << 20;

std::u32string Reason(int error, const CodePage& code_page) {
  return code_page.Decode(std::generic_category().message(error));
}

const std::u32string kUnencodablePath = U"the path cannot be written in the system code page";
const std::u32string kNotRegular = U"not a regular file";

// The path's bytes, or false when the code page cannot hold one of its characters.
bool NativePath(std::u32string_view path, const CodePage& code_page, std::string& native) {
  native.clear();
  return code_page.TryEncode(path, native);
}

bool IsLineByte(char c) { return c == '\n' || c == '\r'; }
bool IsDelimiter(char c) { return c == ',' || c == '\n' || c == '\r'; }

// The first delimiter (comma, CR, LF) in [p, end), or end. Eight bytes at a time: a byte equal to
// c makes the word x ^ c hold a zero byte, and (v - 0x01..) & ~v & 0x80.. marks the lowest zero
// byte of v exactly.
const char* FindDelimiter(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    auto zero_bytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    while (end - p >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, 8);
      const std::uint64_t found = zero_bytes(word ^ (kOnes * ',')) |
                                  zero_bytes(word ^ (kOnes * '\r')) |
                                  zero_bytes(word ^ (kOnes * '\n'));
      if (found != 0) return p + std::countr_zero(found) / 8;
      p += 8;
    }
  }
  while (p != end && !IsDelimiter(*p)) ++p;
  return p;
}

std::string RandomSuffix() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device device;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string suffix(12, '0');
  for (char& c : suffix) c = kDigits[digit(device)];
  return suffix;
}

}  // namespace

bool FileExists(std::u32string_view path, const CodePage& code_page) {
  std::string native;
  if (path.empty() || !NativePath(path, code_page, native)) return false;
  struct stat info {};
  return ::stat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool SameFile(std::u32string_view first, std::u32string_view second, const CodePage& code_page) {
  std::string a;
  std::string b;
  if (!NativePath(first, code_page, a) || !NativePath(second, code_page, b)) return false;
  struct stat info_a {};
  struct stat info_b {};
  return ::stat(a.c_str(), &info_a) == 0 && ::stat(b.c_str(), &info_b) == 0 &&
         info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
}

std::u32string TimeText(const CodePage& code_page) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[128];
  const std::size_t length = std::strftime(text, sizeof text, "%X", &local);
  return code_page.Decode(std::string_view(text, length));
}

// ---------------------------------------------------------------------------------------------
// InputFile

InputFile InputFile::Open(std::u32string path, const CodePage& code_page, FileSystem& files) {
  std::string native;
  if (!NativePath(path, code_page, native)) {
    throw FileError(FileOperation::kOpen, std::move(path), kUnencodablePath);
  }
  // Non-blocking, so that a FIFO put in the file's place after the existence test cannot hang the
  // open; only regular files are read.
  const int fd = files.Open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) {
    const int error = errno;
    throw FileError(FileOperation::kOpen, std::move(path), Reason(error, code_page));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    files.Close(fd);
    throw FileError(FileOperation::kOpen, std::move(path), Reason(error, code_page));
  }
  if (!S_ISREG(info.st_mode)) {
    files.Close(fd);
    throw FileError(FileOperation::kOpen, std::move(path), kNotRegular);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return InputFile(std::move(path), code_page, files, fd, static_cast<std::int64_t>(info.st_size));
}

InputFile::InputFile(std::u32string path, const CodePage& code_page, FileSystem& files, int fd,
                     std::int64_t length)
    : path_(std::move(path)),
      code_page_(code_page),
      files_(&files),
      fd_(fd),
      length_(length),
      buffer_(new char[kBufferSize]) {}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)),
      code_page_(std::move(other.code_page_)),
      files_(other.files_),
      fd_(std::exchange(other.fd_, -1)),
      length_(other.length_),
      buffer_(std::move(other.buffer_)),
      pos_(other.pos_),
      end_(other.end_),
      eof_(other.eof_),
      line_(other.line_),
      item_line_(other.item_line_),
      spill_(std::move(other.spill_)),
      item_(std::move(other.item_)),
      item_length_(other.item_length_) {}

InputFile::~InputFile() { Close(); }

void InputFile::Close() {
  // Nothing written, nothing to lose: a failing close of an input file is of no consequence.
  if (fd_ >= 0) files_->Close(std::exchange(fd_, -1));
}

bool InputFile::Refill() {
  if (eof_ || fd_ < 0) return false;
  // The item last read may still be in use: keep its bytes before the buffer is overwritten.
  // It is in the buffer unless it was put together in spill_ or is already held.
  if (!raw_.empty() && raw_.data() != spill_.data() && raw_.data() != held_.data()) {
    held_.assign(raw_);
    raw_ = held_;
  }
  ssize_t got = 0;
  do {
    got = files_->Read(fd_, buffer_.get(), kBufferSize);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    const int error = errno;
    throw FileError(FileOperation::kRead, path_, Reason(error, code_page_));
  }
  if (got == 0) {
    eof_ = true;
    return false;
  }
  pos_ = 0;
  end_ = static_cast<std::size_t>(got);
  return true;
}

bool InputFile::AtEnd() { return pos_ == end_ && !Refill(); }

std::string_view InputFile::TakeUnquoted() {
  spill_.clear();
  while (true) {
    const char* const begin = buffer_.get() + pos_;
    const char* const end = buffer_.get() + end_;
    const char* p = FindDelimiter(begin, end);
    pos_ = static_cast<std::size_t>(p - buffer_.get());
    if (p != end) {
      if (spill_.empty()) return std::string_view(begin, static_cast<std::size_t>(p - begin));
      spill_.append(begin, p);
      return spill_;
    }
    spill_.append(begin, p);
    if (!Refill()) return spill_;
  }
}

std::string_view InputFile::TakeQuoted() {
  spill_.clear();
  bool after_cr = false;
  while (true) {
    const char* const begin = buffer_.get() + pos_;
    const char* const end = buffer_.get() + end_;
    const char* p = begin;
    for (; p != end && *p != '"'; ++p) {
      // Line ends inside the quotes still count, so later line numbers stay right.
      if (IsLineByte(*p) && !(*p == '\n' && after_cr)) ++line_;
      after_cr = *p == '\r';
    }
    pos_ = static_cast<std::size_t>(p - buffer_.get());
    if (p != end) {
      ++pos_;  // the closing quote
      if (spill_.empty()) return std::string_view(begin, static_cast<std::size_t>(p - begin));
      spill_.append(begin, p);
      return spill_;
    }
    spill_.append(begin, p);
    if (!Refill()) return spill_;
  }
}

void InputFile::SkipToDelimiter() {
  while (pos_ < end_ || Refill()) {
    if (IsDelimiter(buffer_[pos_])) return;
    ++pos_;
  }
}

void InputFile::ConsumeDelimiter() {
  if (pos_ == end_) return;  // the end of the file ends the item
  const char delimiter = buffer_[pos_++];
  if (delimiter == ',') return;
  ++line_;
  if (delimiter == '\r' && (pos_ < end_ || Refill()) && buffer_[pos_] == '\n') ++pos_;
}

std::u32string_view InputFile::DecodeItem(std::string_view bytes) {
  // The item buffer only grows, so a line costs no allocation and no clearing.
  if (item_.size() < bytes.size()) item_.resize(bytes.size());
  item_length_ =
      static_cast<std::size_t>(code_page_.DecodeInto(bytes, item_.data()) - item_.data());
  return std::u32string_view(item_.data(), item_length_);
}

std::string_view ReadRawItem(InputFile& file) {
  file.raw_ = {};
  if (file.AtEnd()) throw EngineError(U"nothing left to read in " + file.path_);
  while ((file.pos_ < file.end_ || file.Refill()) && file.buffer_[file.pos_] == ' ') ++file.pos_;
  file.item_line_ = file.line_;
  if (file.pos_ < file.end_ && file.buffer_[file.pos_] == '"') {
    ++file.pos_;
    file.raw_ = file.TakeQuoted();
    file.SkipToDelimiter();
  } else {
    file.raw_ = file.TakeUnquoted();
  }
  // Looking past the item may refill the buffer; Refill keeps the item's bytes then.
  file.ConsumeDelimiter();
  return file.raw_;
}

std::u32string_view ReadItem(InputFile& file) { return file.DecodeItem(ReadRawItem(file)); }

// ---------------------------------------------------------------------------------------------
// OutputFile

OutputFile OutputFile::Create(std::u32string path, const CodePage& code_page, FileSystem& files) {
  std::string native;
  if (!NativePath(path, code_page, native)) {
    throw FileError(FileOperation::kWrite, std::move(path), kUnencodablePath);
  }
  auto fail = [&](const std::u32string& reason) {
    throw FileError(FileOperation::kWrite, std::move(path), reason);
  };
  if (native.empty()) fail(Reason(ENOENT, code_page));

  // A symbolic link is followed: the file it names is replaced and the link stays.
  std::string target = native;
  struct stat info {};
  if (::lstat(native.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (char* resolved = ::realpath(native.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  int mode = -1;
  if (::stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) fail(Reason(EISDIR, code_page));
    if (!S_ISREG(info.st_mode)) fail(kNotRegular);
    mode = static_cast<int>(info.st_mode & 07777);
  } else if (errno != ENOENT) {
    fail(Reason(errno, code_page));
  }

  const std::size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string temp = folder + "." + name + "." + RandomSuffix() + ".tmp";
    const int fd = files.Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      return OutputFile(std::move(path), code_page, files, fd, std::move(target), std::move(temp),
                        mode);
    }
    if (errno != EEXIST) fail(Reason(errno, code_page));
  }
  fail(Reason(EEXIST, code_page));
  return OutputFile(std::u32string(), code_page, files, -1, {}, {}, -1);  // not reached
}

OutputFile::OutputFile(std::u32string path, const CodePage& code_page, FileSystem& files, int fd,
                       std::string target, std::string temp, int mode)
    : path_(std::move(path)),
      code_page_(code_page),
      files_(&files),
      fd_(fd),
      target_(std::move(target)),
      temp_(std::move(temp)),
      mode_(mode) {
  buffer_.resize(kBufferSize + 64 * 1024);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      code_page_(std::move(other.code_page_)),
      files_(other.files_),
      fd_(std::exchange(other.fd_, -1)),
      target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, std::string())),
      mode_(other.mode_),
      buffer_(std::move(other.buffer_)),
      pending_(std::exchange(other.pending_, 0)),
      written_(other.written_),
      started_(other.started_),
      committed_(other.committed_) {}

OutputFile::~OutputFile() {
  if (fd_ >= 0) files_->Close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void OutputFile::Fail(int error) const {
  throw FileError(FileOperation::kWrite, path_, Reason(error, code_page_));
}

void OutputFile::Flush() {
  std::size_t done = 0;
  while (done < pending_) {
    const ssize_t put = files_->Write(fd_, buffer_.data() + done, pending_ - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    done += static_cast<std::size_t>(put);
  }
  written_ += static_cast<std::int64_t>(pending_);
  pending_ = 0;
#if defined(__linux__)
  // Start writing what is written so far out to the disk now, without waiting, so that the sync
  // at the end has little left to wait for. A hint only: the sync reports any failure.
  if (written_ - started_ >= kWritebackBytes) {
    ::sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
    started_ = written_;
  }
#endif
}

char* OutputFile::Room(std::size_t size) {
  if (pending_ + size > buffer_.size()) {
    Flush();
    if (size > buffer_.size()) buffer_.resize(size);  // a line longer than the whole buffer
  }
  return buffer_.data() + pending_;
}

void OutputFile::Commit() {
  Flush();
  if (files_->Sync(fd_) != 0) Fail(errno);
  if (mode_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(mode_)) != 0) Fail(errno);
  const int fd = std::exchange(fd_, -1);
  if (files_->Close(fd) != 0) Fail(errno);
  if (files_->Rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno);
  committed_ = true;
  // Make the rename itself durable; the new file is already in place, so a failure here is moot.
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
}

void WriteLine(OutputFile& file, std::u32string_view text) {
  const CodePage& code_page = file.code_page_;
  if (code_page.AsciiCompatible()) {
    file.WriteBuiltLine(text.size() * code_page.MaxBytesPerChar(), [&](char* out) {
      char* const end = code_page.EncodeInto(text, out);
      if (end == nullptr) code_page.FailEncode(text);
      return end;
    });
  } else {
    file.encoded_.clear();
    code_page.Encode(text, file.encoded_);
    file.WriteBuiltLine(file.encoded_.size(), [&](char* out) {
      return std::copy(file.encoded_.begin(), file.encoded_.end(), out);
    });
  }
}

}  // namespace recipe
