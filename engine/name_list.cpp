#include "engine/name_list.hpp"

#include <algorithm>
#include <utility>

namespace recipe {
namespace {

constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr std::size_t kFirstChunkBytes = std::size_t{16} << 10;

// UTF-8 of each character's code point at out (room for 4 a character); surrogates too, so that
// nothing is lost.
char* PutUtf8(std::u32string_view text, char* out) {
  for (const char32_t c : text) {
    const auto value = static_cast<std::uint32_t>(c);
    if (value < 0x80) {
      *out++ = static_cast<char>(value);
    } else if (value < 0x800) {
      *out++ = static_cast<char>(0xC0 | (value >> 6));
      *out++ = static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
      *out++ = static_cast<char>(0xE0 | (value >> 12));
      *out++ = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (value & 0x3F));
    } else {
      *out++ = static_cast<char>(0xF0 | ((value >> 18) & 0x07));
      *out++ = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (value & 0x3F));
    }
  }
  return out;
}

// The inverse of PutUtf8, for bytes it wrote.
std::u32string FromUtf8(std::string_view bytes) {
  std::u32string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      value = (value << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    text.push_back(static_cast<char32_t>(value));
    i += length;
  }
  return text;
}

}  // namespace

void NameList::Add(std::u32string_view name) {
  std::string& chunk = ChunkWithRoom(name.size() * 4);
  const std::size_t offset = chunk.size();
  chunk.resize(offset + name.size() * 4);
  const char* const end = PutUtf8(name, chunk.data() + offset);
  chunk.resize(static_cast<std::size_t>(end - chunk.data()));
  AddSpan(offset, chunk.size() - offset);
}

void NameList::AddUtf8(std::string_view bytes) {
  std::string& chunk = ChunkWithRoom(bytes.size());
  const std::size_t offset = chunk.size();
  chunk.append(bytes);
  AddSpan(offset, bytes.size());
}

std::string& NameList::ChunkWithRoom(std::size_t bytes) {
  if (chunks_.empty() || chunks_.back().size() + bytes > chunks_.back().capacity()) {
    // Chunks grow from small to kChunkBytes, so that a short list holds little memory.
    const std::size_t size =
        chunks_.empty() ? kFirstChunkBytes : std::min(2 * chunks_.back().capacity(), kChunkBytes);
    chunks_.emplace_back().reserve(std::max(bytes, size));
  }
  return chunks_.back();
}

void NameList::AddSpan(std::size_t offset, std::size_t length) {
  spans_.push_back({static_cast<std::uint32_t>(chunks_.size() - 1),
                    static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length)});
}

void NameList::Append(NameList&& other) {
  if (Empty()) {
    chunks_ = std::move(other.chunks_);
    spans_ = std::move(other.spans_);
  } else {
    for (std::size_t i = 0; i < other.Size(); ++i) AddUtf8(other.Utf8At(i));
  }
  other.chunks_.clear();
  other.spans_.clear();
}

void NameList::Clear() {
  if (chunks_.size() > 1) chunks_.resize(1);
  if (!chunks_.empty()) chunks_.front().clear();
  spans_.clear();
}

std::string_view NameList::Utf8At(std::size_t index) const {
  const Span& span = spans_[index];
  return std::string_view(chunks_[span.chunk]).substr(span.offset, span.length);
}

std::u32string NameList::At(std::size_t index) const { return FromUtf8(Utf8At(index)); }

std::size_t NameList::MemoryBytes() const {
  std::size_t bytes = chunks_.capacity() * sizeof(std::string) + spans_.size() * sizeof(Span);
  for (const std::string& chunk : chunks_) bytes += chunk.capacity();
  return bytes;
}

}  // namespace recipe
