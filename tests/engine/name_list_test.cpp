#include "engine/name_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace recipe {
namespace {

TEST(NameList, KeepsEveryCharacterOfEveryName) {
  const std::u32string names[] = {
      U"craft_small_crate",
      U"",
      U"\u00e9p\u00e9e \u20ac",
      U"\U0001F600",
      U"raw \xdcff\xdc80 bytes",        // the reserved characters of undecodable bytes
      std::u32string(3'000'000, U'x'),  // longer than a chunk
      U"after the long one"};
  NameList list;
  for (const std::u32string& name : names) list.Add(name);
  ASSERT_EQ(list.Size(), std::size(names));
  for (std::size_t i = 0; i < list.Size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.At(i), names[i]);
  }
  EXPECT_EQ(list.Utf8At(2),
            "\xc3\xa9p\xc3\xa9"
            "e \xe2\x82\xac");
}

TEST(NameList, AppendsABatchInOrder) {
  NameList batch;
  batch.Add(U"a");
  batch.Add(U"b");
  NameList list;
  list.Append(std::move(batch));  // taken over whole
  NameList second;
  second.Add(U"c");
  list.Append(std::move(second));  // copied behind
  ASSERT_EQ(list.Size(), 3U);
  EXPECT_EQ(list.At(0), U"a");
  EXPECT_EQ(list.At(2), U"c");
  EXPECT_TRUE(batch.Empty());  // NOLINT: a moved-from list is empty
}

TEST(NameList, ACopyHoldsTheSameNamesInStorageOfItsOwn) {
  NameList list;
  list.AddUtf8("first");
  list.Add(U"\u00e9p\u00e9e");
  list.AddUtf8(std::string(20'000, 'x'));  // past the first chunk
  NameList copy = list;
  ASSERT_EQ(copy.Size(), 3U);
  for (std::size_t i = 0; i < copy.Size(); ++i) {
    EXPECT_EQ(copy.Utf8At(i), list.Utf8At(i)) << i;
    EXPECT_NE(copy.Utf8At(i).data(), list.Utf8At(i).data()) << i;
  }
  copy.AddUtf8("more");
  ASSERT_EQ(copy.Size(), 4U);
  EXPECT_EQ(copy.Utf8At(0), "first");
  EXPECT_EQ(copy.Utf8At(3), "more");
  EXPECT_EQ(list.Size(), 3U);
}

TEST(NameList, ANameThatFillsAChunkExactlyStaysInIt) {
  // The first chunk holds 16 KiB: sixteen names of 1 KiB fill it, the next one starts another.
  NameList list;
  for (int i = 0; i < 16; ++i) list.AddUtf8(std::string(1024, static_cast<char>('a' + i)));
  list.AddUtf8("z");
  list.AddUtf8("");
  ASSERT_EQ(list.Size(), 18U);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(list.Utf8At(i), std::string(1024, static_cast<char>('a' + i))) << i;
  }
  EXPECT_EQ(list.Utf8At(15).data() + 1024, list.Utf8At(0).data() + 16 * 1024);
  EXPECT_NE(list.Utf8At(16).data(), list.Utf8At(0).data() + 16 * 1024);  // in a chunk of its own
  EXPECT_EQ(list.Utf8At(16), "z");
  EXPECT_EQ(list.Utf8At(17), "");
}

TEST(NameList, AppendsBatchesOfSeveralChunksBehindEachOther) {
  // Names of 5 000 characters fill several chunks of a batch, and of the list they go to.
  auto name = [](std::size_t i) {
    return std::u32string(5000, static_cast<char32_t>(U'a' + i % 26)) + U"é";
  };
  NameList list;
  std::size_t added = 0;
  for (int round = 0; round < 3; ++round) {
    NameList batch;
    for (int i = 0; i < 700; ++i) batch.Add(name(added++));
    const std::string_view first = list.Empty() ? std::string_view() : list.Utf8At(0);
    list.Append(std::move(batch));
    // What the list held stays where it was.
    if (!first.empty()) {
      EXPECT_EQ(first.data(), list.Utf8At(0).data());
    }
  }
  ASSERT_EQ(list.Size(), added);
  for (std::size_t i = 0; i < added; ++i) ASSERT_EQ(list.At(i), name(i)) << i;
}

TEST(NameList, KeepsTheOrderOfBatchesWhateverTheirSizes) {
  // Batches of many sizes appended by one batch list used again and again, as a run appends them:
  // every name stays in its place, in the list and in a copy of it.
  auto name = [](std::size_t i) { return "n" + std::to_string(i); };
  NameList list;
  NameList batch;
  std::size_t added = 0;
  for (const std::size_t size : {4000U, 100U, 4095U, 4093U, 9000U, 3U}) {
    for (std::size_t i = 0; i < size; ++i) batch.AddUtf8(name(added++));
    list.Append(std::move(batch));
    EXPECT_TRUE(batch.Empty());  // NOLINT: appended from, the batch is empty and used again
    ASSERT_EQ(list.Size(), added);
  }
  for (std::size_t i = 0; i < added; ++i) ASSERT_EQ(list.Utf8At(i), name(i)) << i;
  const NameList copy = list;
  for (std::size_t i = 0; i < added; ++i) ASSERT_EQ(copy.Utf8At(i), name(i)) << i;
}

}  // namespace
}  // namespace recipe
