#include "engine/files.hpp"

#include "engine/engine_error.hpp"
#include "tests/engine/files_fixture.hpp"
#include "tests/support/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace recipe {
namespace {

namespace fs = std::filesystem;
using test::FilesTest;
using test::Item;
using test::ReadBytes;
using test::WriteBytes;

TEST_F(FilesTest, ReadItemSplitsAtCommasAndLineEnds) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<Item> items;
  } rows[] = {
      {"one comma gives two items", "a,b\r\n", {{U"a", 1}, {U"b", 1}}},
      {"a file ending in one empty line", "a\r\n\r\n", {{U"a", 1}, {U"", 2}}},
      {"no line end at the end", "a\r\nb", {{U"a", 1}, {U"b", 2}}},
      {"an empty file", "", {}},
      {"spaces before skipped, blanks after kept", "  a \t\r\n", {{U"a \t", 1}}},
      {"a TAB before is kept", "\ta\r\n", {{U"\ta", 1}}},
      {"a line of spaces is empty", "   \r\nx", {{U"", 1}, {U"x", 2}}},
      {"lone LF and lone CR end lines",
       "a\nb\rc\r\nd",
       {{U"a", 1}, {U"b", 2}, {U"c", 3}, {U"d", 4}}},
      {"CR CR is two line ends", "a\r\r\nb", {{U"a", 1}, {U"", 2}, {U"b", 3}}},
      {"a comma before the line end", "a,\r\nb", {{U"a", 1}, {U"", 1}, {U"b", 2}}},
      {"quoted: without quotes, rest dropped", "\"a,b\"junk,c\r\n", {{U"a,b", 1}, {U"c", 1}}},
      {"quoted across lines", "\"a\r\nb\nc\"\r\nd", {{U"a\r\nb\nc", 1}, {U"d", 4}}},
      {"quoted after spaces", "  \" x \"\r\n", {{U" x ", 1}}},
      {"a quote inside an item is kept", "a\"b\r\n", {{U"a\"b", 1}}},
      {"an unterminated quote runs to the end", "\"abc\r\ndef", {{U"abc\r\ndef", 1}}},
      {"NUL bytes are characters", std::string("a\0b\r\n", 5), {{std::u32string(U"a\0b", 3), 1}}},
      {"UTF-8 decoded",
       "\xc3\xa9p\xc3\xa9"
       "e,\xff\r\n",
       {{U"\u00e9p\u00e9e", 1}, {std::u32string(1, CodePage::kRawByteBase + 0xff), 1}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ReadAll(row.bytes), row.items);
  }
}

TEST_F(FilesTest, ReadItemFindsEachDelimiterWhereverItStands) {
  // Items of every length up to 100 bytes, each ended by a comma, CR LF, LF or CR in turn: the
  // search takes the bytes in blocks, and a delimiter may be any byte of a block or of the rest.
  const char* const ends[] = {",", "\r\n", "\n", "\r"};
  std::string bytes;
  std::vector<Item> items;
  std::int64_t line = 1;
  for (std::size_t length = 1; length <= 100; ++length) {
    const std::string end = ends[length % 4];
    bytes += std::string(length, 'x') + end;
    items.push_back({std::u32string(length, U'x'), line});
    if (end != ",") ++line;
  }
  EXPECT_EQ(ReadAll(bytes), items);
}

TEST_F(FilesTest, ReadItemTakesEveryOtherByteForPartOfTheItem) {
  // Every byte value but the three delimiters, inside items of 70 bytes at offsets from 1 to 69:
  // none of them may end an item, whichever block of the search holds it.
  const char* const ends[] = {",", "\r\n", "\n", "\r"};
  std::string bytes;
  std::vector<Item> items;
  std::int64_t line = 1;
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    if (byte == ',' || byte == '\r' || byte == '\n') continue;
    const std::size_t at = 1 + static_cast<std::size_t>(value) % 69;
    std::string item(70, 'x');
    item[at] = byte;
    const std::string end = ends[value % 4];
    bytes += item + end;
    std::u32string text(70, U'x');
    text[at] = value < 0x80 ? static_cast<char32_t>(value)
                            : static_cast<char32_t>(CodePage::kRawByteBase + value);
    items.push_back({text, line});
    if (end != ",") ++line;
  }
  EXPECT_EQ(ReadAll(bytes), items);
}

TEST_F(FilesTest, ReadItemCrossesBufferFills) {
  constexpr std::size_t kFill = std::size_t{1} << 20;
  // An item across the fill boundary, and a CR LF split by it.
  const std::string first(kFill - 1, 'x');
  std::vector<Item> items = ReadAll(first + "\r\nyz," + std::string(kFill / 2, 'w') + "\nend");
  ASSERT_EQ(items.size(), 4U);
  EXPECT_EQ(items[0], (Item{std::u32string(kFill - 1, U'x'), 1}));
  EXPECT_EQ(items[1], (Item{U"yz", 2}));
  EXPECT_EQ(items[2], (Item{std::u32string(kFill / 2, U'w'), 2}));
  EXPECT_EQ(items[3], (Item{U"end", 3}));
  // A multi-byte character and a quoted item across the boundary.
  items = ReadAll("zz," + std::string(kFill - 4, 'a') + "\xc3\xa9,\"" +
                  std::string(kFill / 2, 'q') + "\r\n\"z,b");
  ASSERT_EQ(items.size(), 4U);
  EXPECT_EQ(items[1].text, std::u32string(kFill - 4, U'a') + U"\u00e9");
  EXPECT_EQ(items[2].text, std::u32string(kFill / 2, U'q') + U"\r\n");
  EXPECT_EQ(items[3], (Item{U"b", 2}));
}

// An endless line was held in memory whole: a 280 MB line took 2.6 GB.
TEST_F(FilesTest, AnItemLongerThanOneMebibyteIsSkippedUnread) {
  constexpr std::size_t kMost = std::size_t{1} << 20;
  const std::string longest(kMost, 'a');
  const std::string too_long(3 * kMost, 'b');
  const std::string quoted_too_long = "\"" + std::string(kMost, 'c') + "\r\n\"rest";
  WriteBytes(folder_ / "input.txt",
             longest + "\r\n" + too_long + "\r\n" + quoted_too_long + ",after\r\nlast");
  InputFile file = InputFile::Open(PathOf("input.txt"), page_, files_);
  using Kind = ItemFault::Kind;
  const struct {
    std::size_t length;
    Kind fault;
    std::int64_t line;
  } expected[] = {{kMost, Kind::kNone, 1},
                  {0, Kind::kTooLong, 2},
                  // Too long as well, but the stray quote is the better reason.
                  {0, Kind::kQuoteRunsOver, 3},
                  {5, Kind::kNone, 4},
                  {4, Kind::kNone, 5}};
  for (const auto& item : expected) {
    SCOPED_TRACE(item.line);
    ASSERT_FALSE(file.AtEnd());
    EXPECT_EQ(ReadRawItem(file).size(), item.length);
    EXPECT_EQ(file.Fault().kind, item.fault);
    EXPECT_EQ(file.ItemLine(), item.line);
  }
  EXPECT_TRUE(file.AtEnd());
}

// A stray quote swallowed every line up to the next quote, or to the end of the file, and the
// swallowed recipes vanished without a word: such an item is read as before, but marked.
TEST_F(FilesTest, QuotedTextOverALineEndMarksItsItem) {
  using Kind = ItemFault::Kind;
  const struct {
    const char* name;
    const char* input;
    Kind fault;
    std::int64_t closing_line;
    const char32_t* reason;
  } rows[] = {
      {"closes on its own line", "\"a,b\"x\r\nnext", Kind::kNone, 0, U""},
      {"closes two lines later", "\"a\r\nb\nc\" dropped\r\nnext", Kind::kQuoteRunsOver, 3,
       U"the quoted text runs over a line end and closes on line 3"},
      {"never closes", "\"a\r\nb\r\nc\r\n", Kind::kQuoteNeverCloses, 0,
       U"the quoted text runs over a line end and never closes"},
      {"never closes, within its line", "x\r\n\"abc", Kind::kNone, 0, U""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteBytes(folder_ / "input.txt", row.input);
    InputFile file = InputFile::Open(PathOf("input.txt"), page_, files_);
    ItemFault first;
    std::vector<std::int64_t> lines;
    while (!file.AtEnd()) {
      ReadRawItem(file);
      if (file.Fault() && !first) first = file.Fault();
      lines.push_back(file.ItemLine());
    }
    EXPECT_EQ(first.kind, row.fault);
    EXPECT_EQ(first.closing_line, row.closing_line);
    EXPECT_EQ(first.Reason(), row.reason);
    // Later lines keep their numbers.
    if (row.fault == Kind::kQuoteRunsOver) {
      EXPECT_EQ(lines.back(), 4);
    }
  }
}

TEST_F(FilesTest, ReadItemFailsWhenNothingIsLeft) {
  WriteBytes(folder_ / "input.txt", "a");
  InputFile file = InputFile::Open(PathOf("input.txt"), page_, files_);
  EXPECT_EQ(ReadItem(file), U"a");
  EXPECT_TRUE(file.AtEnd());
  EXPECT_THROW(ReadItem(file), EngineError);
}

TEST_F(FilesTest, OpenFileLengthIsTheSizeInBytes) {
  WriteBytes(folder_ / "input.txt", "\xc3\xa9\r\n");
  EXPECT_EQ(OpenFileLength(InputFile::Open(PathOf("input.txt"), page_, files_)), 4);
  WriteBytes(folder_ / "empty.txt", "");
  InputFile empty = InputFile::Open(PathOf("empty.txt"), page_, files_);
  EXPECT_EQ(OpenFileLength(empty), 0);
  EXPECT_TRUE(empty.AtEnd());
}

TEST_F(FilesTest, WriteLineWritesNothingForACharacterWithoutBytes) {
  const CodePage ascii = *CodePage::Named("ANSI_X3.4-1968");
  OutputFile out = OutputFile::Create(PathOf("recipe.txt"), ascii, files_);
  WriteLine(out, U"first");
  EXPECT_THROW(WriteLine(out, U"caf\u00e9"), EngineError);
  WriteLine(out, U"second");
  out.Commit();
  EXPECT_EQ(ReadBytes(folder_ / "recipe.txt"), "first\r\nsecond\r\n");
}

TEST_F(FilesTest, SameFileComparesTheFilesNotTheTexts) {
  WriteBytes(folder_ / "a.txt", "x");
  WriteBytes(folder_ / "b.txt", "x");
  fs::create_hard_link(folder_ / "a.txt", folder_ / "hard.txt");
  EXPECT_TRUE(SameFile(PathOf("a.txt"), (folder_.path() / "." / "a.txt").u32string(), files_));
  EXPECT_TRUE(SameFile(PathOf("a.txt"), PathOf("hard.txt"), files_));
  EXPECT_FALSE(SameFile(PathOf("a.txt"), PathOf("b.txt"), files_));
  EXPECT_FALSE(SameFile(PathOf("a.txt"), PathOf("gone.txt"), files_));
}

// A log and a destination that do not exist yet are still one file when their names agree.
TEST_F(FilesTest, SamePlaceComparesWhereFilesWouldBe) {
  WriteBytes(folder_ / "a.txt", "x");
  fs::create_directory(folder_ / "sub");
  const std::u32string new_file = PathOf("new.txt");
  const struct {
    const char* name;
    std::u32string other;
    bool same;
  } rows[] = {
      {"the same name", new_file, true},
      {"another spelling", (folder_.path() / "sub" / ".." / "new.txt").u32string(), true},
      {"another name", PathOf("other.txt"), false},
      {"the same name in another folder", PathOf("sub/new.txt"), false},
      {"an existing file", PathOf("a.txt"), false},
      {"in a missing folder", PathOf("gone/new.txt"), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SamePlace(new_file, row.other, files_), row.same);
  }
  EXPECT_TRUE(SamePlace(PathOf("a.txt"), (folder_.path() / "." / "a.txt").u32string(), files_));
}

TEST_F(FilesTest, FileExistsOnlyForRegularFiles) {
  WriteBytes(folder_ / "a.txt", "x");
  WriteBytes(folder_ / ".hidden", "x");
  fs::create_directory(folder_ / "folder");
  const struct {
    const char* name;
    std::u32string path;
    bool exists;
  } rows[] = {
      {"a regular file", PathOf("a.txt"), true},
      {"a dot-file is an ordinary file", PathOf(".hidden"), true},
      {"a missing file", PathOf("b.txt"), false},
      {"a missing folder", PathOf("gone/b.txt"), false},
      {"a directory", PathOf("folder"), false},
      {"no wildcards", PathOf("*.txt"), false},
      {"the empty path", U"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FileExists(row.path, files_), row.exists);
  }
}

TEST_F(FilesTest, OutputReplacesTheDestinationOnlyOnCommit) {
  const fs::path dest = folder_ / "recipe.txt";
  WriteBytes(dest, "old line 1\r\nold line 2\r\nold line 3\r\n");
  {
    OutputFile out = OutputFile::Create(test::PathText(dest), page_, files_);
    WriteLine(out, U"new \u00e9");
    EXPECT_EQ(ReadBytes(dest), "old line 1\r\nold line 2\r\nold line 3\r\n");
    out.Commit();
  }
  EXPECT_EQ(ReadBytes(dest), "new \xc3\xa9\r\n");
  {
    OutputFile out = OutputFile::Create(test::PathText(dest), page_, files_);
    WriteLine(out, U"abandoned");
  }  // never committed: the old file stays and the temporary file goes
  EXPECT_EQ(ReadBytes(dest), "new \xc3\xa9\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, OutputRefusesWhatItCannotReplace) {
  fs::create_directory(folder_ / "folder");
  const struct {
    const char* name;
    std::u32string path;
  } rows[] = {
      {"a directory", PathOf("folder")},
      {"a missing folder", PathOf("missing/recipe.txt")},
      {"the empty path", U""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      OutputFile::Create(row.path, page_, files_);
      ADD_FAILURE() << "created";
    } catch (const FileError& error) {
      const std::u32string box = error.BoxText();
      const std::u32string prefix = U"Cannot write " + row.path + U": ";
      EXPECT_EQ(box.substr(0, prefix.size()), prefix);
      EXPECT_GT(box.size(), prefix.size());
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

// The calls of a destination's helper as the file system sees them.
class HelpedCalls : public ForwardingFileSystem {
 public:
  HelpedCalls() : ForwardingFileSystem(FileSystem::Real()) {}

  SystemError Write(FileHandle file, const char* bytes, std::size_t size) override {
    const std::lock_guard lock(mutex_);
    written_ += static_cast<std::int64_t>(size);
    return Inner().Write(file, bytes, size);
  }
  void StartWriteBack(FileHandle file, std::int64_t offset, std::int64_t length) override {
    const std::lock_guard lock(mutex_);
    // In order, each range once, never past what is written, never once the file is synced.
    if (synced_ || offset != started_ || length <= 0 || offset + length > written_) {
      misplaced = true;
    }
    started_ = offset + length;
    if (std::this_thread::get_id() == writer_) ++on_writer;
    Inner().StartWriteBack(file, offset, length);
  }
  void DropCached(std::u32string_view path, const FileInfo& old) override {
    const std::lock_guard lock(mutex_);
    dropped.emplace_back(path);
    Inner().DropCached(path, old);
  }
  SystemError Sync(FileHandle file) override {
    const std::lock_guard lock(mutex_);
    synced_ = true;
    return Inner().Sync(file);
  }

  bool misplaced = false;
  int on_writer = 0;
  std::vector<std::u32string> dropped;

 private:
  std::mutex mutex_;
  const std::thread::id writer_ = std::this_thread::get_id();
  std::int64_t written_ = 0;
  std::int64_t started_ = 0;
  bool synced_ = false;
};

// With its helper, the destination's write-back is started beside the writing, in order, never
// past what is written, and the old destination's cached pages are dropped; without it, the
// writing thread starts the write-back itself. The file comes out the same either way.
TEST_F(FilesTest, AnOutputsHelperTakesTheCallsThatNeedNotWaitOnTheWriting) {
  const fs::path dest = folder_ / "recipe.txt";
  const std::string block(std::size_t{1} << 20, 'x');
  for (const bool helped : {true, false}) {
    if (helped && !test::ThreadsAvailable()) continue;  // no thread can be started
    SCOPED_TRACE(helped ? "helped" : "alone");
    WriteBytes(dest, "old\r\n");
    HelpedCalls calls;
    {
      OutputFile out = OutputFile::Create(test::PathText(dest), page_, calls);
      if (helped) out.StartHelper();
      for (int i = 0; i < 24; ++i) out.WriteLines(block);
      out.Commit();
    }
    EXPECT_EQ(fs::file_size(dest), 24U * block.size());
    EXPECT_FALSE(calls.misplaced);
    if (helped) {
      EXPECT_EQ(calls.on_writer, 0);
      ASSERT_EQ(calls.dropped.size(), 1U);
      EXPECT_TRUE(SameFile(calls.dropped[0], test::PathText(dest), files_));  // its links resolved
    } else {
      EXPECT_EQ(calls.on_writer, 3);  // every 8 MiB
      EXPECT_TRUE(calls.dropped.empty());
    }
  }
}

}  // namespace
}  // namespace recipe
