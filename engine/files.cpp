#include "engine/files.hpp"

#include "engine/engine_error.hpp"
#include "engine/simd.hpp"
#include "engine/text.hpp"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace recipe {
namespace {

constexpr std::size_t kBufferSize = OutputFile::kBufferSize;
// An item longer than this is not held in memory: the reader skips to its end.
constexpr std::size_t kMaxItemBytes = std::size_t{1} << 20;
constexpr std::int64_t kWritebackBytes = std::int64_t{8} << 20;
// Room on the disk is set aside ahead of the writes, each time as much as is written so far,
// from kFirstReserve up to kMostReserve: a large file is allocated in a few large pieces, a small
// one takes little more than it needs until the room left over is given back before the sync.
constexpr std::int64_t kFirstReserve = std::int64_t{4} << 20;
constexpr std::int64_t kMostReserve = std::int64_t{64} << 20;
// Lines handed over in pieces at least this long are written at once, not gathered first.
constexpr std::size_t kDirectWrite = std::size_t{64} << 10;

bool IsLineByte(char c) { return c == '\n' || c == '\r'; }
bool IsDelimiter(char c) { return c == ',' || c == '\n' || c == '\r'; }

// The first delimiter (comma, CR, LF) in [p, end), or end. Sixteen bytes at a time where the
// processor compares them at once (SSE2, which every x86-64 has); else eight at a time: a byte
// equal to c makes the word x ^ c hold a zero byte, and (v - 0x01..) & ~v & 0x80.. marks the lowest
// zero byte of v exactly.
const char* FindDelimiterBy16(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i found =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, cr)),
                     _mm_cmpeq_epi8(bytes, lf));
    const int mask = _mm_movemask_epi8(found);
    if (mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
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

#if defined(RECIPE_AVX2_DISPATCH)
// The same 64 bytes at a time, then 32, on a processor with AVX2; the last bytes as above. A byte
// is a delimiter when it equals the entry of kAt at its low four bits: ",", CR and LF each have a
// low half of their own; every other entry differs from its own index in its low half, so no byte
// matches it, and a byte with its high bit set is looked up as 0, which it is not.
[[gnu::target("avx2")]] inline __m256i DelimitersOf(__m256i bytes) {
  const __m256i kAt = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, '\n', 10, ',', '\r', 15, 14, 1,
                                       0, 3, 2, 5, 4, 7, 6, 9, 8, '\n', 10, ',', '\r', 15, 14);
  return _mm256_cmpeq_epi8(_mm256_shuffle_epi8(kAt, bytes), bytes);
}

[[gnu::target("avx2")]] const char* FindDelimiterBy32(const char* p, const char* end) {
  while (end - p >= 64) {
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        DelimitersOf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)))));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        DelimitersOf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)))));
    const std::uint64_t mask = low | (std::uint64_t{high} << 32);
    if (mask != 0) return p + std::countr_zero(mask);
    p += 64;
  }
  if (end - p >= 32) {
    const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        DelimitersOf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)))));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 32;
  }
  return FindDelimiterBy16(p, end);
}
#endif

const char* FindDelimiter(const char* p, const char* end) {
#if defined(RECIPE_AVX2_DISPATCH)
  if (kHasAvx2) return FindDelimiterBy32(p, end);
#endif
  return FindDelimiterBy16(p, end);
}

// The delimiter of the plain item that starts at begin, which the bytes up to end hold whole
// together with the byte after its delimiter; nullptr when the item there is not such a one.
const char* PlainItemEnd(const char* begin, const char* end) {
  if (begin == end || *begin == ' ' || *begin == '"') return nullptr;
  const char* const p = FindDelimiter(begin, end);
  // The byte after the delimiter tells whether a CR is followed by its LF.
  if (end - p < 2 || static_cast<std::size_t>(p - begin) > kMaxItemBytes) return nullptr;
  return p;
}

// Where the item after a plain item's delimiter starts, the delimiter taken as ConsumeDelimiter
// takes it but without a refill, since PlainItemEnd found the byte after it in the buffer: line
// counts a line end, a CR LF being one.
const char* PastDelimiter(const char* delimiter, std::int64_t& line) {
  const char* next = delimiter + 1;
  if (*delimiter != ',') {
    ++line;
    if (*delimiter == '\r' && *next == '\n') ++next;
  }
  return next;
}

}  // namespace

std::u32string ItemFault::Reason() const {
  switch (kind) {
    case Kind::kNone:
      break;
    case Kind::kTooLong:
      return std::u32string(kTooLongItem);
    case Kind::kQuoteRunsOver:
      return U"the quoted text runs over a line end and closes on line " + NumberText(closing_line);
    case Kind::kQuoteNeverCloses:
      return U"the quoted text runs over a line end and never closes";
  }
  return {};
}

bool FileExists(std::u32string_view path, FileSystem& files) {
  if (path.empty()) return false;
  FileInfo info;
  if (const SystemError error = files.InfoAt(path, info); error != 0) {
    throw FileError(FileOperation::kOpen, std::u32string(path), files.ErrorText(error));
  }
  return info.kind == FileInfo::Kind::kRegular;
}

bool SameFile(std::u32string_view first, std::u32string_view second, FileSystem& files) {
  FileInfo a;
  FileInfo b;
  return files.InfoAt(first, a) == 0 && files.InfoAt(second, b) == 0 &&
         a.kind != FileInfo::Kind::kMissing && b.kind != FileInfo::Kind::kMissing && !a.stream &&
         !b.stream && a.volume == b.volume && a.index == b.index;
}

bool SamePlace(std::u32string_view first, std::u32string_view second, FileSystem& files) {
  if (SameFile(first, second, files)) return true;
  FileInfo a;
  FileInfo b;
  std::u32string a_name;
  std::u32string b_name;
  return files.Locate(first, a, a_name) == 0 && files.Locate(second, b, b_name) == 0 &&
         a.kind == FileInfo::Kind::kDirectory && b.kind == FileInfo::Kind::kDirectory &&
         a.volume == b.volume && a.index == b.index && a_name == b_name;
}

// ---------------------------------------------------------------------------------------------
// InputFile

InputFile InputFile::Open(std::u32string path, const CodePage& code_page, FileSystem& files) {
  FileHandle file = kNoFile;
  SystemError error = files.OpenForReading(path, file);
  if (error != 0) throw FileError(FileOperation::kOpen, path, files.ErrorText(error));
  FileInfo info;
  error = files.Info(file, info);
  if (error == 0 && info.kind != FileInfo::Kind::kRegular) error = kNotRegularFile;
  if (error != 0) {
    files.Close(file);
    throw FileError(FileOperation::kOpen, path, files.ErrorText(error));
  }
  return InputFile(std::move(path), code_page, files, file, info);
}

InputFile::InputFile(std::u32string path, const CodePage& code_page, FileSystem& files,
                     FileHandle file, const FileInfo& opened)
    : path_(std::move(path)),
      code_page_(code_page),
      files_(&files),
      file_(file),
      opened_(opened),
      buffer_(new char[kBufferSize]) {}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)),
      code_page_(std::move(other.code_page_)),
      files_(other.files_),
      file_(std::exchange(other.file_, kNoFile)),
      opened_(other.opened_),
      read_(other.read_),
      buffer_(std::move(other.buffer_)),
      pos_(other.pos_),
      end_(other.end_),
      eof_(other.eof_),
      line_(other.line_),
      item_line_(other.item_line_),
      fault_(other.fault_),
      spill_(std::move(other.spill_)),
      item_(std::move(other.item_)),
      item_length_(other.item_length_) {}

InputFile::~InputFile() { Close(); }

void InputFile::Close() {
  // Nothing written, nothing to lose: a failing close of an input file is of no consequence.
  if (file_ != kNoFile) files_->Close(std::exchange(file_, kNoFile));
}

bool InputFile::Refill() {
  if (eof_ || file_ == kNoFile) return false;
  // The item last read may still be in use: keep its bytes before the buffer is overwritten.
  // It is in the buffer unless it was put together in spill_ or is already held.
  if (!raw_.empty() && raw_.data() != spill_.data() && raw_.data() != held_.data()) {
    held_.assign(raw_);
    raw_ = held_;
  }
  std::size_t got = 0;
  const SystemError error = files_->Read(file_, buffer_.get(), kBufferSize, got);
  if (error != 0) throw FileError(FileOperation::kRead, path_, files_->ErrorText(error));
  if (got == 0) {
    eof_ = true;
    return false;
  }
  pos_ = 0;
  end_ = got;
  read_ += static_cast<std::int64_t>(got);
  return true;
}

void InputFile::CheckUnchanged() {
  if (opened_.stream) return;
  auto fail = [&](SystemError error) {
    throw FileError(FileOperation::kRead, path_, files_->ErrorText(error));
  };
  // Read to the end as it was opened: as many bytes as it had then, not written to since (an edit
  // in place keeps the size, not the times), and the same file still under its name.
  FileInfo now;
  if (const SystemError error = files_->Info(file_, now); error != 0) fail(error);
  FileInfo named;
  if (const SystemError error = files_->InfoAt(path_, named); error != 0) fail(error);
  const bool same = now.size == opened_.size && read_ == opened_.size &&
                    now.modified == opened_.modified && now.changed == opened_.changed &&
                    named.kind == FileInfo::Kind::kRegular && named.volume == opened_.volume &&
                    named.index == opened_.index && named.size == opened_.size;
  if (!same) fail(kFileChanged);
}

void InputFile::Spill(const char* begin, const char* end) {
  if (too_long_) return;
  if (spill_.size() + static_cast<std::size_t>(end - begin) > kMaxItemBytes) {
    too_long_ = true;
    spill_.clear();
    return;
  }
  spill_.append(begin, end);
}

bool InputFile::AtEnd() { return pos_ == end_ && !Refill(); }

bool InputFile::TakePlainItem(std::string_view& item) {
  const char* const begin = buffer_.get() + pos_;
  const char* const p = PlainItemEnd(begin, buffer_.get() + end_);
  if (p == nullptr) return false;
  item_line_ = line_;
  fault_ = ItemFault();
  too_long_ = false;
  // Both from the one value: the caller's copy is not read back.
  const std::string_view taken(begin, static_cast<std::size_t>(p - begin));
  raw_ = taken;
  item = taken;
  pos_ = static_cast<std::size_t>(PastDelimiter(p, line_) - buffer_.get());
  return true;
}

std::string_view InputFile::TakePlainItems(std::size_t most_items, std::size_t most_bytes,
                                           std::vector<PlainItem>& items) {
  const char* const start = buffer_.get() + pos_;
  const char* const end = buffer_.get() + end_;
  const char* p = start;
  std::int64_t line = line_;
  std::size_t kept = 0;
  std::size_t kept_bytes = 0;
  while (kept < most_items && kept_bytes < most_bytes) {
    const char* const delimiter = PlainItemEnd(p, end);
    if (delimiter == nullptr) break;
    if (delimiter != p) {
      items.push_back(
          {static_cast<std::size_t>(p - start), static_cast<std::size_t>(delimiter - p), line});
      ++kept;
      kept_bytes += static_cast<std::size_t>(delimiter - p);
    }
    p = PastDelimiter(delimiter, line);
  }
  if (p == start) return {};
  if (kept != 0) item_line_ = items.back().line;
  fault_ = ItemFault();
  too_long_ = false;
  // The run is taken at once, before anything is read again: a refill need not keep it.
  raw_ = {};
  pos_ = static_cast<std::size_t>(p - buffer_.get());
  line_ = line;
  return std::string_view(start, static_cast<std::size_t>(p - start));
}

std::string_view InputFile::TakeUnquoted() {
  spill_.clear();
  bool spilled = false;
  while (true) {
    const char* const begin = buffer_.get() + pos_;
    const char* const end = buffer_.get() + end_;
    const char* p = FindDelimiter(begin, end);
    pos_ = static_cast<std::size_t>(p - buffer_.get());
    if (p != end && !spilled) return Held(begin, p);
    Spill(begin, p);
    if (p != end || !Refill()) return too_long_ ? std::string_view() : spill_;
    spilled = true;
  }
}

std::string_view InputFile::Held(const char* begin, const char* end) {
  if (static_cast<std::size_t>(end - begin) > kMaxItemBytes) {
    too_long_ = true;
    return {};
  }
  return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

std::string_view InputFile::TakeQuoted() {
  spill_.clear();
  bool spilled = false;
  bool after_cr = false;
  bool over_line_end = false;
  // The quoted text as it stands; a line end in it makes the item a fault, whatever its length.
  auto taken = [&](std::string_view text, bool closed) {
    if (over_line_end) {
      fault_ = closed ? ItemFault{ItemFault::Kind::kQuoteRunsOver, line_}
                      : ItemFault{ItemFault::Kind::kQuoteNeverCloses, 0};
    }
    return too_long_ ? std::string_view() : text;
  };
  while (true) {
    const char* const begin = buffer_.get() + pos_;
    const char* const end = buffer_.get() + end_;
    const char* p = begin;
    for (; p != end && *p != '"'; ++p) {
      // Line ends inside the quotes still count, so later line numbers stay right.
      if (IsLineByte(*p)) {
        over_line_end = true;
        if (!(*p == '\n' && after_cr)) ++line_;
      }
      after_cr = *p == '\r';
    }
    pos_ = static_cast<std::size_t>(p - buffer_.get());
    const bool closed = p != end;
    if (closed) ++pos_;  // the closing quote
    if (closed && !spilled) return taken(Held(begin, p), true);
    Spill(begin, p);
    if (closed || !Refill()) return taken(spill_, closed);
    spilled = true;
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
  file.too_long_ = false;
  file.fault_ = ItemFault();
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
  if (file.too_long_ && !file.fault_) file.fault_ = ItemFault{ItemFault::Kind::kTooLong, 0};
  // Looking past the item may refill the buffer; Refill keeps the item's bytes then.
  file.ConsumeDelimiter();
  return file.raw_;
}

std::u32string_view ReadItem(InputFile& file) { return file.DecodeItem(ReadRawItem(file)); }

// ---------------------------------------------------------------------------------------------
// OutputFile

OutputFile OutputFile::Create(std::u32string path, const CodePage& code_page, FileSystem& files) {
  auto fail = [&](SystemError error) {
    throw FileError(FileOperation::kWrite, path, files.ErrorText(error));
  };
  // A symbolic link is followed, even one that names no file yet: the file it names is written
  // and the link stays.
  std::u32string target;
  SystemError error = files.FollowLinks(path, target);
  if (error != 0) fail(error);
  FileInfo old;
  error = files.InfoAt(target, old);
  if (error != 0) fail(error);
  if (old.kind == FileInfo::Kind::kDirectory) fail(kIsFolder);
  if (old.kind == FileInfo::Kind::kOther) fail(kNotRegularFile);
  // A file this user may not write is not replaced behind their back.
  if (old.kind == FileInfo::Kind::kRegular && (error = files.CheckWritable(target)) != 0) {
    fail(error);
  }
  // The file may be writable and still not be replaced, when its folder is not: say which.
  std::u32string folder;
  if ((error = files.CheckFolderWritable(target, folder)) != 0) {
    FailFolder(path, folder, error, files);
  }
  TemporaryFile temp;
  error = files.CreateTemporary(target, temp);
  if (error != 0) fail(error);
  return OutputFile(std::move(path), code_page, files, std::move(temp), std::move(target), old);
}

OutputFile::OutputFile(std::u32string path, const CodePage& code_page, FileSystem& files,
                       TemporaryFile temp, std::u32string target, const FileInfo& old)
    : path_(std::move(path)),
      code_page_(code_page),
      files_(&files),
      temp_(std::move(temp)),
      target_(std::move(target)),
      old_(old) {}

// The thread of StartHelper. It holds what it needs of the file, not the file, which may be moved.
class OutputFile::Helper {
 public:
  Helper(FileSystem& files, FileHandle file, std::u32string target, const FileInfo& old) {
    thread_ = std::thread([this, &files, file, target = std::move(target), old] {
      if (old.kind == FileInfo::Kind::kRegular) {
        try {
          files.DropCached(target, old);
        } catch (...) {  // a hint: nothing is lost without it
        }
      }
      std::int64_t started = 0;
      while (true) {
        std::int64_t written = 0;
        {
          std::unique_lock lock(mutex_);
          ready_.wait(lock, [&] { return stop_ || written_ > started; });
          if (stop_) return;
          written = written_;
        }
        files.StartWriteBack(file, started, written - started);
        started = written;
      }
    });
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;
  ~Helper() { Stop(); }

  // The bytes before written are written: their write-back may start.
  void Written(std::int64_t written) {
    {
      const std::lock_guard lock(mutex_);
      written_ = written;
    }
    ready_.notify_one();
  }
  // Ranges not started by now are left to the sync.
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    ready_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::int64_t written_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

void OutputFile::StartHelper() {
  if (helper_ != nullptr) return;
  try {
    helper_ = std::make_unique<Helper>(*files_, temp_.handle, target_, old_);
  } catch (const std::system_error&) {
  }
}

void OutputFile::StopHelper() { helper_.reset(); }

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      code_page_(std::move(other.code_page_)),
      files_(other.files_),
      temp_(std::exchange(other.temp_, TemporaryFile())),
      target_(std::move(other.target_)),
      old_(other.old_),
      pending_(std::exchange(other.pending_, LineBuffer())),
      written_(other.written_),
      started_(other.started_),
      reserved_(other.reserved_),
      prepared_(other.prepared_),
      replaced_(other.replaced_),
      helper_(std::move(other.helper_)) {}

OutputFile::~OutputFile() {
  StopHelper();
  if (temp_.handle != kNoFile) files_->Close(temp_.handle);
  if (!replaced_ && !temp_.name.empty()) files_->Remove(temp_.name);
}

void OutputFile::Fail(SystemError error) const {
  throw FileError(FileOperation::kWrite, path_, files_->ErrorText(error));
}

void OutputFile::FailFolder(const std::u32string& path, const std::u32string& folder,
                            SystemError error, const FileSystem& files) {
  throw FileError(FileOperation::kWrite, path,
                  U"the folder " + folder + U" is not writable (" + files.ErrorText(error) + U")");
}

void OutputFile::Write(std::span<const std::string_view> pieces, std::size_t size) {
  const std::int64_t end = written_ + static_cast<std::int64_t>(size);
  if (end > reserved_) {
    const std::int64_t from = std::max(reserved_, written_);
    reserved_ = std::max(end, from + std::clamp(written_, kFirstReserve, kMostReserve));
    files_->Reserve(temp_.handle, from, reserved_ - from);
  }
  if (size != 0) {
    if (const SystemError error = files_->WriteGathered(temp_.handle, pieces); error != 0) {
      Fail(error);
    }
  }
  written_ += static_cast<std::int64_t>(size);
  // Start writing what is written so far out to the disk now, without waiting, so that the sync
  // at the end has little left to wait for. A hint only: the sync reports any failure.
  if (written_ - started_ >= kWritebackBytes) {
    if (helper_ != nullptr) {
      helper_->Written(written_);
    } else {
      files_->StartWriteBack(temp_.handle, started_, written_ - started_);
    }
    started_ = written_;
  }
}

void OutputFile::Flush() {
  const std::string_view bytes = pending_.Bytes();
  Write({&bytes, 1}, bytes.size());
  pending_.Clear();
}

void OutputFile::WriteLines(std::string_view lines) { WriteLines({&lines, 1}); }

void OutputFile::WriteLines(std::span<const std::string_view> runs) {
  std::size_t size = 0;
  for (const std::string_view run : runs) size += run.size();
  // A run's batches of lines are written as they are, without a copy; small pieces are gathered.
  if (size < kDirectWrite && pending_.Size() + size < kBufferSize) {
    for (const std::string_view run : runs) pending_.Append(run);
    return;
  }
  Flush();
  Write(runs, size);
}

void OutputFile::PrepareReplace() {
  StopHelper();
  Flush();
  if (reserved_ > written_) {
    files_->ReleaseReserved(temp_.handle);
    reserved_ = written_;
  }
  SystemError error = files_->Sync(temp_.handle);
  if (error == 0 && !prepared_) {
    // The final bits only now: until here nobody but this user could read the new content.
    error = files_->SetFinalOwnerAndMode(temp_, old_);
    if (error == 0) error = files_->KeepTemporary(temp_);
    prepared_ = error == 0;
  }
  if (error != 0) Fail(error);
}

SystemError OutputFile::Replace() {
  // Still open, so still marked as in use, until it stands in the destination's place.
  if (const SystemError error = files_->Replace(temp_, target_); error != 0) Fail(error);
  replaced_ = true;
  // Its content was synced before: a failing close of the new file loses nothing.
  files_->Close(std::exchange(temp_.handle, kNoFile));
  return files_->SyncFolder(target_);
}

SystemError OutputFile::Commit() {
  PrepareReplace();
  return Replace();
}

void WriteLine(OutputFile& file, std::u32string_view text) {
  file.encoded_.clear();
  file.code_page_.Encode(text, file.encoded_);
  file.pending_.AddBuiltLine(file.encoded_.size(), [&](char* out) {
    return std::copy(file.encoded_.begin(), file.encoded_.end(), out);
  });
  file.WriteOutIfFull();
}

}  // namespace recipe
