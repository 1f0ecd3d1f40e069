#pragma once

// The command line of recipe-convert, parsed with CLI11: the three paths (the window's defaults
// unless given), --check, --log, --quiet and --code-page; --help and --version answer on their
// own. Arguments arrive as bytes in the console's argument code page and leave as the engine's
// characters.

#include "engine/code_page.hpp"

#include <optional>
#include <string>
#include <vector>

namespace recipe::cli {

struct Options {
  std::u32string data_file_path;
  std::u32string source_path;
  std::u32string dest_path;
  std::optional<std::u32string> log_path;
  std::optional<CodePage> code_page;  // none: the system's
  bool check = false;
  bool quiet = false;
};

struct ParsedArguments {
  enum class Outcome {
    kRun,         // options holds what to do
    kAnswer,      // --help or --version: text goes to standard output
    kUsageError,  // text says what is wrong, in one line
  };
  Outcome outcome = Outcome::kRun;
  Options options;
  std::u32string text;
};

ParsedArguments ParseArguments(const std::vector<std::string>& arguments,
                               const CodePage& argument_code_page);

}  // namespace recipe::cli
