#pragma once

// A compact, append-only list of recipe names, for lists of millions. The names are kept as UTF-8
// (every character, the reserved ones for undecodable bytes included, round-trips) in chunks of
// 1 MiB, so a name costs its bytes and a small span rather than an allocation of its own, and
// growing never copies what is already stored. The run fills one list and hands it to the window,
// which appends it to its own in one batch.

#include "engine/byte_block.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace recipe {

class NameList {
 public:
  void Add(std::u32string_view name);
  // The same for a name given as UTF-8 (an ASCII name as its bytes). Most names of a run come so,
  // one a line: one that fits in the last chunk is copied in place, with no call but the copy's.
  void AddUtf8(std::string_view bytes) {
    if (!chunks_.empty() && chunks_.back().capacity - chunks_.back().size >= bytes.size()) {
      CopyIn(chunks_.back(), bytes);
    } else {
      AddUtf8ToNewChunk(bytes);
    }
  }
  // Appends every name of other; takes other's storage when this list is empty.
  void Append(NameList&& other);
  // Removes every name; the first chunk's storage stays for the next names.
  void Clear();

  std::size_t Size() const { return spans_.size(); }
  bool Empty() const { return spans_.empty(); }
  // The name at index (0-based).
  std::u32string At(std::size_t index) const;
  // The same name as UTF-8, valid as long as the list; a reserved character (a byte without a
  // character) appears as the four-byte form of its code point past U+10FFFF, which UTF-8 readers
  // show as replacement characters.
  std::string_view Utf8At(std::size_t index) const;
  // The bytes the list holds on the heap.
  std::size_t MemoryBytes() const;

 private:
  struct Span {
    std::uint32_t chunk;
    std::uint32_t offset;
    std::uint32_t length;
  };
  // A chunk's bytes never move once allocated, so that a name stays where it is as the list grows.
  using Chunk = ByteBlock;

  // The last chunk, or a new one when it lacks room for bytes more.
  Chunk& ChunkWithRoom(std::size_t bytes);
  void AddUtf8ToNewChunk(std::string_view bytes);
  // Copies a name into the last chunk, which has room for it.
  void CopyIn(Chunk& chunk, std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(chunk.bytes.get() + chunk.size, bytes.data(), bytes.size());
    AddSpan(chunk.size, bytes.size());
    chunk.size += bytes.size();
  }
  // A name of the last chunk.
  void AddSpan(std::size_t offset, std::size_t length) {
    // Each field stored in place: a span put together first and then copied is read back whole
    // from stores of its parts, which the processor cannot forward.
    Span& span = spans_.emplace_back();
    span.chunk = static_cast<std::uint32_t>(chunks_.size() - 1);
    span.offset = static_cast<std::uint32_t>(offset);
    span.length = static_cast<std::uint32_t>(length);
  }

  std::vector<Chunk> chunks_;
  std::deque<Span> spans_;
};

}  // namespace recipe
