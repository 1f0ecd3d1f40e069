/*
 * Turns the engine's own negative error codes into words that live in string literals.
 */
#include "engine/file_system.hpp"

namespace recipe {

std::u32string_view EngineReason(SystemError error) {
  switch (error) {
    case kNotRegularFile:
      return U"not a regular file";
    case kPathNotInCodePage:
      return U"the path cannot be written in the system code page";
    case kFileChanged:
      return U"the file changed while it was read";
    case kIsFolder:
      return U"Is a directory";
    // Zero and unlisted negative codes also give an empty view.
    default:
      return {};
  }
}

}  // namespace recipe
