#include "engine/name_list.hpp"

#include "engine/utf8.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace recipe {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kFirstChunkBytes = std::size_t{16} << 10;

// The UTF-8 form of each character's code point at out (room for 4 a character); surrogates and
// the reserved characters too, so that nothing is lost.
char* PutUtf8(std::u32string_view text, char* out) {
  for (const char32_t c : text) out = recipe::PutUtf8(c, out);
  return out;
}

// The characters of bytes that PutUtf8 wrote.
std::u32string FromUtf8(std::string_view bytes) {
  std::u32string text;
  text.reserve(bytes.size());
  AppendUtf8Forms(bytes, text);
  return text;
}

}  // namespace

void NameList::Add(std::u32string_view name) {
  Chunk& chunk = ChunkWithRoom(name.size() * 4);
  const char* const end = PutUtf8(name, chunk.bytes.get() + chunk.size);
  const auto length = static_cast<std::size_t>(end - (chunk.bytes.get() + chunk.size));
  AddSpan(chunk.size, length);
  chunk.size += length;
}

void NameList::AddUtf8ToNewChunk(std::string_view bytes) {
  CopyIn(ChunkWithRoom(bytes.size()), bytes);
}

NameList::Chunk& NameList::ChunkWithRoom(std::size_t bytes) {
  if (chunks_.empty() || chunks_.back().capacity - chunks_.back().size < bytes) {
    // Chunks grow from small to kChunkBytes, so that a short list holds little memory.
    const std::size_t size =
        chunks_.empty() ? kFirstChunkBytes : std::min(2 * chunks_.back().capacity, kChunkBytes);
    chunks_.emplace_back(std::max(bytes, size));
  }
  return chunks_.back();
}

void NameList::Append(NameList&& other) {
  if (Empty()) {
    chunks_ = std::move(other.chunks_);
    spans_ = std::move(other.spans_);
  } else {
    // Each chunk of other is copied whole into room of this list's, and its spans follow it.
    struct Moved {
      std::uint32_t chunk;
      std::uint32_t base;
    };
    std::vector<Moved> moved;
    moved.reserve(other.chunks_.size());
    for (const Chunk& bytes : other.chunks_) {
      Chunk& chunk = ChunkWithRoom(bytes.size);
      moved.push_back(
          {static_cast<std::uint32_t>(chunks_.size() - 1), static_cast<std::uint32_t>(chunk.size)});
      if (bytes.size != 0)
        std::memcpy(chunk.bytes.get() + chunk.size, bytes.bytes.get(), bytes.size);
      chunk.size += bytes.size;
    }
    // The spans' room made at once: a deque that grows one span at a time checks its end each.
    const std::size_t first = spans_.size();
    spans_.resize(first + other.spans_.size());
    auto to = spans_.begin() + static_cast<std::ptrdiff_t>(first);
    for (const Span& span : other.spans_) {
      const Moved& into = moved[span.chunk];
      *to++ = {into.chunk, into.base + span.offset, span.length};
    }
  }
  other.chunks_.clear();
  other.spans_.clear();
}

void NameList::Clear() {
  if (chunks_.size() > 1) chunks_.erase(chunks_.begin() + 1, chunks_.end());
  if (!chunks_.empty()) chunks_.front().size = 0;
  spans_.clear();
}

std::string_view NameList::Utf8At(std::size_t index) const {
  const Span& span = spans_[index];
  return {chunks_[span.chunk].bytes.get() + span.offset, span.length};
}

std::u32string NameList::At(std::size_t index) const { return FromUtf8(Utf8At(index)); }

std::size_t NameList::MemoryBytes() const {
  std::size_t bytes = chunks_.capacity() * sizeof(Chunk) + spans_.size() * sizeof(Span);
  for (const Chunk& chunk : chunks_) bytes += chunk.capacity;
  return bytes;
}

}  // namespace recipe
