#pragma once

// The conversion run behind the "&GO!" button: load the item table, open the source, log its size
// and the start time, convert every non-empty item of the source into one destination line, hand
// the converted recipes' names to the host, log the finishing time and report the count. A line
// that cannot be converted is skipped with one log line; a file that cannot be opened, read or
// written stops the run with a box and leaves the old destination exactly as it was.

namespace recipe {

class CodePage;
class FileSystem;
class ItemTable;
class RunHost;

// One run in the code page given, through the file system given: the window passes the system's
// code page and FileSystem::Real().
void ConversionRun(RunHost& host, ItemTable& table, FileSystem& files, const CodePage& code_page);

}  // namespace recipe
