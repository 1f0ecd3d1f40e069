/*
 * Builds the engine's exceptions: the full UTF-32 text is stored for reports, while what() offers
 * only fixed or ASCII-narrowed text.
 */
#include "engine/engine_error.hpp"

#include <utility>

namespace recipe {

EngineError::EngineError(std::u32string message) : message_(std::move(message)) {}

// A literal needs no conversion or allocation, so nothing here can throw.
const char* EngineError::what() const noexcept { return "recipe conversion error"; }

namespace {
// The message as a what() text: its ASCII, anything else as '?'.
std::string Narrow(const std::u32string& message) {
  std::string narrow;
  // One '?' per code point, so U"é1" becomes "?1".
  for (const char32_t c : message) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}
}  // namespace

ProgrammingError::ProgrammingError(const std::u32string& message)
    : std::logic_error(Narrow(message)) {}

FileError::FileError(FileOperation operation, std::u32string path, std::u32string reason)
    : operation_(operation), path_(std::move(path)), reason_(std::move(reason)) {}

std::u32string FileError::BoxText() const {
  // Stands for kOpen, which has no test of its own below.
  const char32_t* verb = U"Cannot open ";
  if (operation_ == FileOperation::kRead) verb = U"Cannot read ";
  if (operation_ == FileOperation::kWrite) verb = U"Cannot write ";
  return verb + path_ + U": " + reason_;
}

const char* FileError::what() const noexcept { return "recipe file error"; }

}  // namespace recipe
