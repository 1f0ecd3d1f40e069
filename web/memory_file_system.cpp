/*
 * Serves the engine's file calls from two input slots and hands the written bytes to a sink.
 * Opening a name turns it into a handle, 1 or 2, the slot's index plus one; reads then go through
 * a block kept in that slot. Output has one handle of its own: CreateTemporary starts it, Write
 * gathers bytes, and Sync or Replace pushes out what is left. Calls about links, permissions and
 * folders have nothing to act on here and report success.
 */
#include "web/memory_file_system.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace recipe::web {

void MemoryFileSystem::SetInput(Role role, std::u32string name, std::int64_t size, ReadAt read_at) {
  Input& input = inputs_[static_cast<int>(role)];
  // A full reset also drops the opened mark: if both slots kept it, two inputs of one name would
  // both open as slot 0.
  input = Input();
  input.name = std::move(name);
  input.size = size;
  input.read_at = std::move(read_at);
  input.present = true;
}

void MemoryFileSystem::ClearInputs() {
  for (Input& input : inputs_) input = Input();
  last_opened_ = nullptr;
}

// With both inputs named "a.txt", the first open picks slot 0 and the second slot 1; after that a
// lookup gives slot 1, and a third open falls back on slot 0, the first match.
MemoryFileSystem::Input* MemoryFileSystem::Find(std::u32string_view path, bool opening) {
  Input* found = nullptr;
  for (Input& input : inputs_) {
    if (!input.present || input.name != path) continue;
    // Opening: the first not opened yet. Otherwise: the one opened last.
    if (opening ? !input.opened : &input == last_opened_) return &input;
    if (found == nullptr) found = &input;
  }
  return found;
}

MemoryFileSystem::Input* MemoryFileSystem::ByHandle(FileHandle file) {
  if (file != 1 && file != 2) return nullptr;
  return &inputs_[file - 1];
}

FileInfo MemoryFileSystem::InfoOf(const Input& input) const {
  FileInfo info;
  info.kind = FileInfo::Kind::kRegular;
  info.size = input.size;
  info.volume = 1;
  // Both inputs share volume 1, so the index alone tells them apart: 1 for the items, 2 for the
  // source.
  info.index = static_cast<std::uint64_t>(&input - inputs_) + 1;
  return info;
}

std::u32string MemoryFileSystem::ErrorText(SystemError error) const {
  const std::u32string_view engine = EngineReason(error);
  if (!engine.empty()) return std::u32string(engine);
  const std::string text = std::strerror(error);
  return std::u32string(text.begin(), text.end());
}

// A name that no input has is no error: info stays as default-constructed and the result is still
// 0.
SystemError MemoryFileSystem::InfoAt(std::u32string_view path, FileInfo& info) {
  info = FileInfo();
  if (const Input* input = Find(path, false)) {
    info = InfoOf(*input);
    // Named, a picked file is never the same file as another role's of the same name.
    info.stream = true;
  }
  return 0;
}

SystemError MemoryFileSystem::FollowLinks(std::u32string_view path, std::u32string& target) {
  target = path;
  return 0;
}

SystemError MemoryFileSystem::Locate(std::u32string_view path, FileInfo& folder,
                                     std::u32string& name) {
  folder = FileInfo();
  folder.kind = FileInfo::Kind::kDirectory;
  name = path;
  return 0;
}

SystemError MemoryFileSystem::CheckWritable(std::u32string_view /*path*/) { return 0; }

SystemError MemoryFileSystem::CheckFolderWritable(std::u32string_view /*target*/,
                                                  std::u32string& folder) {
  folder.clear();
  return 0;
}

SystemError MemoryFileSystem::Remove(std::u32string_view /*path*/) { return 0; }

SystemError MemoryFileSystem::OpenForReading(std::u32string_view path, FileHandle& file) {
  Input* input = Find(path, true);
  if (input == nullptr) return ENOENT;
  input->position = 0;
  // An empty block makes the next Read fetch from offset 0, even if the slot still holds bytes of
  // an earlier opening.
  input->block_size = 0;
  input->opened = true;
  last_opened_ = input;
  file = static_cast<FileHandle>(input - inputs_) + 1;
  return 0;
}

SystemError MemoryFileSystem::Info(FileHandle file, FileInfo& info) {
  const Input* input = ByHandle(file);
  if (input == nullptr) return EBADF;
  info = InfoOf(*input);
  return 0;
}

// A read stops at the end of the block, so got may be less than size before the file ends: at
// position 8388600, a request for 100 bytes gets 8, and the next call fetches a block from
// 8388608.
SystemError MemoryFileSystem::Read(FileHandle file, char* buffer, std::size_t size,
                                   std::size_t& got) {
  Input* input = ByHandle(file);
  if (input == nullptr) return EBADF;
  got = 0;
  const std::int64_t in_block = input->position - input->block_start;
  if (input->block == nullptr || in_block < 0 ||
      in_block >= static_cast<std::int64_t>(input->block_size)) {
    if (input->block == nullptr) input->block.reset(new char[kBlockBytes]);
    input->block_start = input->position;
    // Zeroed before the callback, so that a failed read leaves no old bytes counted as belonging
    // to the new start.
    input->block_size = 0;
    const SystemError error =
        input->read_at(input->position, input->block.get(), kBlockBytes, input->block_size);
    if (error != 0) return error;
  }
  const auto at = static_cast<std::size_t>(input->position - input->block_start);
  got = std::min(size, input->block_size - at);
  std::memcpy(buffer, input->block.get() + at, got);
  input->position += static_cast<std::int64_t>(got);
  return 0;
}

SystemError MemoryFileSystem::Close(FileHandle file) {
  if (Input* input = ByHandle(file)) {
    // Frees the block's 8 MiB; the opened mark stays, so a shared name goes on to the other input.
    input->block.reset();
    input->block_size = 0;
  }
  return 0;
}

SystemError MemoryFileSystem::CreateTemporary(std::u32string_view target, TemporaryFile& temp) {
  // Bytes left by a run that stopped early would otherwise lead the new destination.
  pending_.clear();
  sink_.Begin();
  temp = TemporaryFile{kDestination, {}, std::u32string(target)};
  return 0;
}

SystemError MemoryFileSystem::Write(FileHandle file, const char* bytes, std::size_t size) {
  if (file != kDestination) return EBADF;
  // Small writes are gathered into a piece of at most kPieceBytes, whose room is taken once;
  // large ones go out whole.
  if (pending_.size() + size > kPieceBytes) SendPending();
  // Nothing is pending here: a single waiting byte plus this size would have passed the limit
  // above. So the large write keeps its place in the order.
  if (size >= kPieceBytes) {
    sink_.Piece(std::string_view(bytes, size));
    return 0;
  }
  if (pending_.capacity() < kPieceBytes) pending_.reserve(kPieceBytes);
  pending_.append(bytes, size);
  return 0;
}

void MemoryFileSystem::SendPending() {
  // The sink has to take the bytes before Piece returns, as the buffer is cleared and used again.
  if (!pending_.empty()) sink_.Piece(pending_);
  pending_.clear();
}

void MemoryFileSystem::StartWriteBack(FileHandle /*file*/, std::int64_t /*offset*/,
                                      std::int64_t /*length*/) {}

SystemError MemoryFileSystem::Sync(FileHandle /*file*/) {
  SendPending();
  return 0;
}

SystemError MemoryFileSystem::SetFinalOwnerAndMode(const TemporaryFile& /*temp*/,
                                                   const FileInfo& /*old*/) {
  return 0;
}

SystemError MemoryFileSystem::KeepTemporary(TemporaryFile& /*temp*/) { return 0; }

SystemError MemoryFileSystem::Replace(const TemporaryFile& /*temp*/,
                                      std::u32string_view /*target*/) {
  // Complete tells the sink that every piece is sent, so bytes written since the last Sync go out
  // first.
  SendPending();
  sink_.Complete();
  return 0;
}

SystemError MemoryFileSystem::SyncFolder(std::u32string_view /*target*/) { return 0; }

}  // namespace recipe::web
