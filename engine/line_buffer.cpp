/*
 * Adds finished lines to the buffer and enlarges its storage when they do not fit.
 */
#include "engine/line_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace recipe {

void LineBuffer::Append(std::string_view lines) {
  if (lines_.size + lines.size() > lines_.capacity) Grow(lines.size());
  std::copy(lines.begin(), lines.end(), lines_.bytes.get() + lines_.size);
  lines_.size += lines.size();
}

void LineBuffer::Grow(std::size_t more) {
  // Doubling keeps repeated growth rare; a request larger than the doubled capacity gets exactly
  // the room it needs.
  ByteBlock grown(std::max({lines_.capacity * 2, lines_.size + more, std::size_t{64} << 10}));
  if (lines_.size != 0) std::memcpy(grown.bytes.get(), lines_.bytes.get(), lines_.size);
  grown.size = lines_.size;
  lines_ = std::move(grown);
}

}  // namespace recipe
