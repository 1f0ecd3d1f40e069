#pragma once

// The body of a run: every item of the source converted into a destination line, in order, with
// the log lines, the recipe names and the count of lines that could not be converted. It runs on
// one thread or on several: one reader takes the items of the source (with their line numbers,
// following the item reader, for which quoted items span lines), workers convert batches of them,
// and the caller's thread writes the batches out in order and hands their log lines to the
// observer, with a bounded number of batches in flight. Either way the destination, the log and
// the names are the same, byte for byte. Only the caller's thread calls the observer.

#include "engine/name_list.hpp"

#include <cstdint>

namespace recipe {

class EncodedItemNames;
class InputFile;
class OutputFile;
class RunObserver;

struct ConvertedSource {
  NameList names;  // kept only when asked for
  std::int64_t converted = 0;
  std::int64_t skipped = 0;
  bool cancelled = false;  // the observer asked to stop; the destination must not be replaced
};

// How a source is converted, and what is kept of its lines beside the destination.
struct SourceOptions {
  int threads = 1;         // workers, three at most, beside a reader; 1: the caller's thread alone
  bool keep_names = true;  // the recipe names, in converted.names (they are counted either way)
  bool log_names = true;   // the log lines of the names that lines leave unresolved
};

// Converts the rest of source into destination as options say. FileError when the source cannot
// be read or changes while it is read, or the destination cannot be written; the destination is
// then not committed.
void ConvertSource(InputFile& source, OutputFile& destination, const EncodedItemNames& names,
                   RunObserver& observer, const SourceOptions& options, ConvertedSource& converted);

}  // namespace recipe
