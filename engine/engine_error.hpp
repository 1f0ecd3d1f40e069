#pragma once

// The engine's failures. An EngineError says that a text or number primitive could not give a
// result for the data at hand (a missing delimiter, text that is not a number); the operation that
// handles one recipe line or one item catches it, reports its message and moves on. A FileError
// says that the file layer could not open, read or write a file; the run catches it, reports it
// and stops, so a failing disk never passes for a bad line. A ProgrammingError says that the
// program itself asked a primitive for something it has no answer to (a start position below 1):
// nothing catches it, so it never passes for a bad line either.

#include <exception>
#include <stdexcept>
#include <string>

namespace recipe {

class EngineError : public std::exception {
 public:
  explicit EngineError(std::u32string message);

  // Names what failed and quotes the offending text, e.g. level value "1x" is not a number.
  const std::u32string& Message() const noexcept { return message_; }
  const char* what() const noexcept override;

 private:
  std::u32string message_;
};

class ProgrammingError : public std::logic_error {
 public:
  explicit ProgrammingError(const std::u32string& message);
};

enum class FileOperation { kOpen, kRead, kWrite };

class FileError : public std::exception {
 public:
  FileError(FileOperation operation, std::u32string path, std::u32string reason);

  // "Cannot open " (or "Cannot read ", "Cannot write ") + path + ": " + reason.
  std::u32string BoxText() const;
  const char* what() const noexcept override;
  FileOperation Operation() const { return operation_; }
  const std::u32string& Path() const { return path_; }
  const std::u32string& Reason() const { return reason_; }

 private:
  FileOperation operation_;
  std::u32string path_;
  std::u32string reason_;
};

}  // namespace recipe
