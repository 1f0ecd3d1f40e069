/*
 * Registers the options with CLI11, lets it fill byte strings that already hold the default paths,
 * and turns the result into a ParsedArguments. Help, version and parse errors leave CLI11 as
 * exceptions and come back as an outcome with its text, so nothing is printed here and the caller
 * decides where the text goes. What CLI11 is not told to check, the code page name and two uses of
 * - for one stream, is tested after the parse. Paths are decoded last, once no refusal is
 * possible.
 */
#include "cli/options.hpp"

#include "session/defaults.hpp"

#include <CLI/CLI.hpp>

namespace recipe::cli {
namespace {

constexpr char kDescription[] =
    "Converts a client recipe file (C2) into the destination layout (C1), item IDs\n"
    "into item names, as the window's GO! does. The status log goes to standard\n"
    "error; the destination is replaced only when the whole run succeeds.\n";
// Fixed text, not built from the exit code constants: a change to a code has to be made here too.
constexpr char kExitStatus[] =
    "A FILE of - is standard input (--items, --source) or standard output (--dest,\n"
    "--log).\n"
    "Exit status: 0 every line converted; 1 lines were skipped or item lines not\n"
    "loaded; 2 usage error; 3 a file could not be found, opened, read or written, or\n"
    "was refused, or memory ran out (nothing was replaced); 4 the destination was\n"
    "replaced but the log could not be written; 130 interrupted by Ctrl+C.";

// Each character is cut to one char, which keeps its value only for ASCII; a default path with
// other characters would need a real encoding.
std::string Narrow(std::u32string_view path) {
  // The defaults are plain ASCII, the same bytes in every code page.
  return std::string(path.begin(), path.end());
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& arguments,
                               const CodePage& argument_code_page) {
  // CLI11 writes to a variable only when its option is given, so the value set here is the
  // default.
  std::string data_file_path = Narrow(kDefaultDataFilePath);
  std::string source_path = Narrow(kDefaultSourcePath);
  std::string dest_path = Narrow(kDefaultDestPath);
  std::string log_path;
  std::string code_page_name;
  ParsedArguments parsed;

  CLI::App app(kDescription, "recipe-convert");
  app.footer(kExitStatus);
  app.set_version_flag("--version", "recipe-convert " RECIPE_VERSION_TEXT);
  app.add_option("-i,--items", data_file_path, "Item data file (default item_pch.txt)")
      ->type_name("FILE");
  app.add_option("-s,--source", source_path, "Source recipe file (default recipe_client.txt)")
      ->type_name("FILE");
  app.add_option("-o,--dest", dest_path, "Destination recipe file (default recipe.txt)")
      ->type_name("FILE");
  app.add_flag("--check", parsed.options.check, "Read, convert and report; write nothing");
  // The option is kept because its count tells whether --log was given, and so whether log_path is
  // set at all.
  CLI::Option* const log =
      app.add_option("--log", log_path, "Write the whole status log to FILE too")
          ->type_name("FILE");
  app.add_flag("-q,--quiet", parsed.options.quiet,
               "Show only errors: lines skipped, items not loaded, failures");
  CLI::Option* const code_page = app.add_option("--code-page", code_page_name,
                                                "Files in this code page, not the locale's\n"
                                                "(UTF-8, CP1252, CP949, ...)")
                                     ->type_name("NAME");

  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  // CallForHelp and CallForVersion derive from ParseError, so their handlers must come first, or
  // --help would end as a usage error.
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    parsed.outcome = ParsedArguments::Outcome::kAnswer;
    parsed.text = argument_code_page.Decode(app.help());
    return parsed;
  } catch (const CLI::CallForVersion& version) {
    parsed.outcome = ParsedArguments::Outcome::kAnswer;
    parsed.text = argument_code_page.Decode(std::string(version.what()) + "\n");
    return parsed;
  } catch (const CLI::ParseError& error) {
    parsed.outcome = ParsedArguments::Outcome::kUsageError;
    parsed.text = argument_code_page.Decode(error.what());
    return parsed;
  }

  // Returns a copy of parsed; options may be partly filled by then, so only outcome and text count
  // after a refusal.
  auto refuse = [&](std::u32string text) {
    parsed.outcome = ParsedArguments::Outcome::kUsageError;
    parsed.text = std::move(text);
    return parsed;
  };
  if (code_page->count() > 0) {
    CodePage::Refusal refusal = CodePage::Refusal::kNone;
    // Named gives no page when it refuses, and the reason in refusal picks the message below. This
    // page is for the files; the arguments themselves are still decoded with argument_code_page.
    parsed.options.code_page = CodePage::Named(code_page_name, &refusal);
    const std::u32string name = argument_code_page.Decode(code_page_name);
    if (refusal == CodePage::Refusal::kUnknown) {
      return refuse(U"--code-page: this system knows no code page named " + name);
    }
    if (refusal == CodePage::Refusal::kUnsafe) {
      return refuse(U"--code-page: " + name +
                    U" cannot be read: in it the bytes of a comma, quote, space or line end can "
                    U"be part of other characters");
    }
  }
  // "-" is standard input for one input and standard output for one output.
  if (data_file_path == "-" && source_path == "-") {
    return refuse(U"--items and --source cannot both be - (standard input)");
  }
  // Defaults count as well: --log - is accepted while --dest is left at its default, which is a
  // file.
  if (log->count() > 0 && log_path == "-" && dest_path == "-") {
    return refuse(U"--dest and --log cannot both be - (standard output)");
  }
  parsed.options.data_file_path = argument_code_page.Decode(data_file_path);
  parsed.options.source_path = argument_code_page.Decode(source_path);
  parsed.options.dest_path = argument_code_page.Decode(dest_path);
  if (log->count() > 0) parsed.options.log_path = argument_code_page.Decode(log_path);
  return parsed;
}

}  // namespace recipe::cli
