#pragma once

// Destination lines put together in memory, each followed by CR LF, before they are written out:
// the line conversion builds each line in place at the end, and the file layer writes whole
// buffers. Neither knows the other.

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

namespace recipe {

// The storage stays when the buffer is cleared, so a buffer reused for many lines costs no
// allocation.
class LineBuffer {
 public:
  LineBuffer() = default;
  // A buffer moved from is left empty, with no room.
  LineBuffer(LineBuffer&& other) noexcept
      : bytes_(std::move(other.bytes_)),
        capacity_(std::exchange(other.capacity_, 0)),
        size_(std::exchange(other.size_, 0)) {}
  LineBuffer& operator=(LineBuffer&& other) noexcept {
    bytes_ = std::move(other.bytes_);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }
  ~LineBuffer() = default;

  // Adds a line of at most `most` bytes: build gets where the line starts and returns where it
  // ends. When build throws, nothing of the line is added.
  template <typename Build>
  void AddBuiltLine(std::size_t most, Build&& build) {
    EndLineAt(build(Room(most)));
  }
  // The same in two steps: Room gives where a line of at most `most` bytes may be built, and
  // EndLineAt adds the line that ends at end. A line given up between the two adds nothing.
  char* Room(std::size_t most) {
    if (size_ + most + 2 > capacity_) Grow(most + 2);
    return bytes_.get() + size_;
  }
  void EndLineAt(char* end) {
    *end++ = '\r';
    *end++ = '\n';
    size_ = static_cast<std::size_t>(end - bytes_.get());
  }
  // Adds lines that are whole already, their CR LF included.
  void Append(std::string_view lines);
  std::string_view Bytes() const { return {bytes_.get(), size_}; }
  std::size_t Size() const { return size_; }
  void Clear() { size_ = 0; }

 private:
  void Grow(std::size_t more);

  // Its first size_ bytes are the lines; the rest is room, never read, so it is not filled.
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

}  // namespace recipe
