#pragma once

// Destination lines put together in memory, each followed by CR LF, before they are written out:
// the line conversion builds each line in place at the end, and the file layer writes whole
// buffers. Neither knows the other.

#include "engine/byte_block.hpp"

#include <cstddef>
#include <string_view>

namespace recipe {

// The storage stays when the buffer is cleared, so a buffer reused for many lines costs no
// allocation.
class LineBuffer {
 public:
  // Adds a line of at most `most` bytes: build gets where the line starts and returns where it
  // ends. When build throws, nothing of the line is added.
  template <typename Build>
  void AddBuiltLine(std::size_t most, Build&& build) {
    EndLineAt(build(Room(most)));
  }
  // The same in two steps: Room gives where a line of at most `most` bytes may be built, and
  // EndLineAt adds the line that ends at end. A line given up between the two adds nothing.
  char* Room(std::size_t most) {
    if (lines_.size + most + 2 > lines_.capacity) Grow(most + 2);
    return lines_.bytes.get() + lines_.size;
  }
  void EndLineAt(char* end) {
    *end++ = '\r';
    *end++ = '\n';
    lines_.size = static_cast<std::size_t>(end - lines_.bytes.get());
  }
  // Adds lines that are whole already, their CR LF included.
  void Append(std::string_view lines);
  std::string_view Bytes() const { return {lines_.bytes.get(), lines_.size}; }
  std::size_t Size() const { return lines_.size; }
  void Clear() { lines_.size = 0; }

 private:
  void Grow(std::size_t more);

  ByteBlock lines_;  // moved from, a buffer is left empty, with no room
};

}  // namespace recipe
