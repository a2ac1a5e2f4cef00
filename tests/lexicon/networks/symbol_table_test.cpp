/*
 * Tests the table that gives each symbol name a small index and finds names and indices from each
 * other. Indices start at 1 in the order of adding; 0 is the answer for a name that is not there.
 * The first tests work in memory with growth, copying and merging. The later ones build a stored
 * record, write it to a temporary file and read it back, first intact and then cut or damaged. A
 * refused record must give a null table and a message, so the tests check both.
 */
#include "lexicon/networks/symbol_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/be_writer.h"
#include "support/capture.h"
#include "support/encipher.h"
#include "support/temp_dir.h"

using mivra_test::BeWriter;
using mivra_test::OutputCapture;
using mivra_test::TempDir;

namespace {

// prefix + number (written so that no compiler sees a one-letter literal grown in place).
std::string Numbered(const char *prefix, int i) {
  std::string text = prefix;
  text += std::to_string(i);
  return text;
}

// The result is longer than the text, because the cipher adds bytes of its own. Callers must
// therefore store the size of the result and not that of the text.
std::vector<std::uint8_t> Enciphered(const std::string &text) {
  return mivra_test::EncipherBytes(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A stored table: its name, the next index and one enciphered entry per name.
BeWriter Record(const std::string &name, const std::vector<std::string> &symbols) {
  BeWriter w;
  // The stored number is the next free index, one more than the count: two names are stored as 3.
  w.String32(name).I32(static_cast<std::int32_t>(symbols.size() + 1));
  for (const std::string &s : symbols) {
    const std::vector<std::uint8_t> cipher = Enciphered(s);
    w.U32(static_cast<std::uint32_t>(cipher.size())).Bytes(cipher);
  }
  return w;
}

// Reads one table from the bytes; what follows the record is left to `after`.
SYMBOL_TABLE *ReadFromBytes(const TempDir &dir, const BeWriter &bytes, std::string *err = nullptr,
                            long *after = nullptr) {
  const std::string path = dir.File("table.bin");
  bytes.WriteFile(path);
  std::FILE *file = std::fopen(path.c_str(), "rb");
  // This is an EXPECT because the ASSERT macros return without a value and so cannot be used in a
  // function that returns a pointer.
  EXPECT_NE(file, nullptr);
  // Only the read itself is captured, so the text in err comes from read_symbol_table and what it
  // calls.
  OutputCapture capture;
  SYMBOL_TABLE *table = read_symbol_table(file);
  capture.Stop();
  if (err != nullptr) *err = capture.err();
  // The position has to be taken before the file is closed. It tells the caller how far the read
  // went.
  if (after != nullptr) *after = std::ftell(file);
  std::fclose(file);
  // The caller owns the table and frees it; the result is null when the record was refused.
  return table;
}

TEST(SymbolTable, FreshTableHasNoSymbols) {
  SYMBOL_TABLE *table = make_symbol_table("words", 4);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(get_num_symbols(table), 0);
  // An index without a symbol, including 0 and a negative one, gives an empty string and not null,
  // so callers can print the result directly.
  EXPECT_STREQ(get_symbol_name(table, 0), "");
  EXPECT_STREQ(get_symbol_name(table, 1), "");
  EXPECT_STREQ(get_symbol_name(table, -1), "");
  EXPECT_EQ(get_symbol(table, "a"), 0);
  free_symbol_table(table);
}

TEST(SymbolTable, IndicesAreDenseAndStableAcrossGrowth) {
  // A starting capacity of 0 is the special case here, since growth by doubling alone would never
  // leave it.
  for (int capacity : {0, 1, 3}) {
    SYMBOL_TABLE *table = make_symbol_table("words", capacity);
    for (int i = 1; i <= 1000; ++i) ASSERT_EQ(add_symbol(table, Numbered("w", i).c_str()), i);
    EXPECT_EQ(add_symbol(table, "w17"), 17);  // again: the same index, no growth
    EXPECT_EQ(get_num_symbols(table), 1000);
    for (int i = 1; i <= 1000; ++i) {
      const std::string name = Numbered("w", i);
      EXPECT_EQ(get_symbol(table, name.c_str()), i);
      EXPECT_EQ(get_symbol_name(table, i), name);
    }
    EXPECT_STREQ(get_symbol_name(table, 1001), "");
    // Slot 0 is not used for a symbol, so 1000 symbols need at least 1001 slots.
    EXPECT_GE(table->capacity, 1001);
    free_symbol_table(table);
  }
}

TEST(SymbolTable, CopyKeepsEveryIndex) {
  SYMBOL_TABLE *table = make_symbol_table("models", 2);
  for (const char *name : {"ah", "b", "k", "-pau-"}) add_symbol(table, name);
  SYMBOL_TABLE *copy = copy_symbol_table(table);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->name, "models");
  ASSERT_EQ(get_num_symbols(copy), 4);
  for (int i = 1; i <= 4; ++i) EXPECT_STREQ(get_symbol_name(copy, i), get_symbol_name(table, i));
  EXPECT_EQ(get_symbol(copy, "-pau-"), 4);
  // The copy is independent of the original.
  EXPECT_EQ(add_symbol(copy, "z"), 5);
  // Adding to the copy must leave the original alone, or the two tables would share their storage.
  EXPECT_EQ(get_symbol(table, "z"), 0);
  free_symbol_table(table);
  free_symbol_table(copy);

  SYMBOL_TABLE *empty = make_symbol_table("empty", 0);
  SYMBOL_TABLE *empty_copy = copy_symbol_table(empty);
  EXPECT_STREQ(empty_copy->name, "empty");
  EXPECT_EQ(get_num_symbols(empty_copy), 0);
  EXPECT_EQ(add_symbol(empty_copy, "first"), 1);
  free_symbol_table(empty);
  free_symbol_table(empty_copy);
}

TEST(SymbolTable, MergeMapsSourceIndicesIntoTheDestination) {
  SYMBOL_TABLE *destination = make_symbol_table("dst", 4);
  SYMBOL_TABLE *source = make_symbol_table("src", 4);
  add_symbol(destination, "a");
  add_symbol(destination, "b");
  add_symbol(source, "b");
  add_symbol(source, "c");
  // The map is indexed by source index, so it needs one element more than the source has symbols.
  // Element 0 belongs to no symbol, and the -7 shows that the merge does not write it.
  int map[3] = {-7, 0, 0};
  merge_symbol_table(destination, source, map);
  EXPECT_EQ(map[0], -7);
  // In the source "b" is 1, but the destination already has it as 2, so the map sends 1 to 2. The
  // name "c" is new there and gets the next index, 3.
  EXPECT_EQ(map[1], 2);
  EXPECT_EQ(map[2], 3);
  EXPECT_EQ(get_num_symbols(destination), 3);
  // Merging again adds nothing and gives the same map.
  merge_symbol_table(destination, source, map);
  EXPECT_EQ(get_num_symbols(destination), 3);
  EXPECT_EQ(map[1], 2);
  EXPECT_EQ(map[2], 3);
  free_symbol_table(destination);
  free_symbol_table(source);
}

TEST(SymbolTable, StoredRecordReadsBackWithTheSameIndices) {
  TempDir dir;
  // The names include bytes above 127, which must survive as unsigned values, and one of 776
  // characters, the longest that the reader has to take.
  const std::vector<std::string> names = {"hello", "-pau-", "caf\xc3\xa9", "semi;colon", std::string(776, 'x'), ""};
  BeWriter bytes = Record("word symbols", names);
  bytes.U32(0xDEADBEEF);  // what follows the record stays unread
  long after = 0;
  SYMBOL_TABLE *table = ReadFromBytes(dir, bytes, nullptr, &after);
  ASSERT_NE(table, nullptr);
  // The reader must stop exactly at the end of the record, four bytes before the end of the file,
  // because other data may follow a table.
  EXPECT_EQ(after, static_cast<long>(bytes.size()) - 4);
  EXPECT_STREQ(table->name, "word symbols");
  ASSERT_EQ(get_num_symbols(table), static_cast<int>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(get_symbol_name(table, static_cast<int>(i + 1)), names[i]) << i;
  }
  EXPECT_EQ(get_symbol(table, "-pau-"), 2);
  // Adding goes on after the stored names, so the reader must also have restored the next index:
  // six names are followed by 7.
  EXPECT_EQ(add_symbol(table, "new"), static_cast<int>(names.size()) + 1);
  free_symbol_table(table);
}

TEST(SymbolTable, StoredRecordWithoutEntries) {
  TempDir dir;
  // The value 1 is the regular empty table. Values below it make no sense as a next index but are
  // read as empty too, and the table then starts at 1 as usual.
  for (int next : {1, 0, -5}) {
    BeWriter bytes;
    bytes.String32("t").I32(next);
    SYMBOL_TABLE *table = ReadFromBytes(dir, bytes);
    ASSERT_NE(table, nullptr) << next;
    EXPECT_EQ(table->next, 1);
    EXPECT_EQ(get_num_symbols(table), 0);
    free_symbol_table(table);
  }
}

TEST(SymbolTable, DamagedRecordsAreRefused) {
  TempDir dir;
  const BeWriter whole = Record("words", {"alpha", "beta"});
  struct Case {
    const char *what;
    BeWriter bytes;
    const char *message;
  };
  std::vector<Case> cases;
  // Every cut inside the record is a short read.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    BeWriter w;
    w.Bytes(std::vector<std::uint8_t>(whole.data().begin(), whole.data().begin() + static_cast<long>(cut)));
    cases.push_back({"cut", w, "NON-FATAL ERROR: read_symbol_table: failed mi_fread()\n"});
  }
  {
    BeWriter w;
    // The name is there in full, so it is the length of 1000 that is refused and not a short read.
    w.U32(1000).Bytes(std::string(1000, 'n')).I32(1);
    cases.push_back({"long name", w, "NON-FATAL ERROR: read_symbol_table: Bad length (1000) of symbol table name\n"});
  }
  {
    BeWriter w;
    w.I32(-1);
    cases.push_back({"negative name", w, "NON-FATAL ERROR: read_symbol_table: Bad length (-1) of symbol table name\n"});
  }
  {
    // A count far beyond what the file holds allocates nothing.
    BeWriter w;
    // One entry of a single byte follows and is accepted; the read of the second entry then hits
    // the end of the file. The reader must not reserve room for two billion symbols first.
    w.String32("words").I32(0x7FFFFFFF).U32(1).U8(0);
    cases.push_back({"huge count", w, "NON-FATAL ERROR: read_symbol_table: failed mi_fread()\n"});
  }
  {
    BeWriter w;
    // The next index of 2 announces one entry. Its 875 bytes are what a text of 777 characters
    // would need, one character over the limit.
    w.String32("words").I32(2).U32(875).Bytes(std::string(875, 'c'));
    cases.push_back({"entry too long", w, "NON-FATAL ERROR: read_symbol_table: Failed to decrypt string\n"});
  }
  {
    BeWriter w;
    // A negative length gives the same message as an entry that cannot be deciphered, not the one
    // for a bad name length.
    w.String32("words").I32(2).I32(-3);
    cases.push_back({"negative entry", w, "NON-FATAL ERROR: read_symbol_table: Failed to decrypt string\n"});
  }
  for (Case &c : cases) {
    std::string err;
    SYMBOL_TABLE *table = ReadFromBytes(dir, c.bytes, &err);
    EXPECT_EQ(table, nullptr) << c.what << " " << c.bytes.size();
    // The whole text is compared, so a damaged record must produce exactly one message.
    EXPECT_EQ(err, c.message) << c.what << " " << c.bytes.size();
    // A refused record leaves a null pointer here, which free_symbol_table has to accept.
    free_symbol_table(table);
  }
}

TEST(SymbolTable, EntryThatDoesNotDecryptIsRefused) {
  TempDir dir;
  // Eight characters give nine bytes, with the flag byte last at index 8.
  std::vector<std::uint8_t> cipher = Enciphered("abcdefgh");
  // Flip the flag byte: some bytes then fall outside 0..255 when deciphered.
  bool refused = false;
  // Some flips only turn the entry into a different text, which the reader cannot notice. The loop
  // therefore tries them in turn until one is refused.
  for (int flip = 1; flip < 256 && !refused; ++flip) {
    std::vector<std::uint8_t> damaged = cipher;
    damaged[8] = static_cast<std::uint8_t>(damaged[8] ^ flip);
    BeWriter w;
    w.String32("words").I32(2).U32(static_cast<std::uint32_t>(damaged.size())).Bytes(damaged);
    std::string err;
    SYMBOL_TABLE *table = ReadFromBytes(dir, w, &err);
    if (table == nullptr) {
      refused = true;
      // Searching within the text instead of comparing it leaves room for other messages around
      // this one.
      EXPECT_NE(err.find("NON-FATAL ERROR: read_symbol_table: Failed to decrypt string\n"), std::string::npos);
    }
    free_symbol_table(table);
  }
  EXPECT_TRUE(refused);
}

}  // namespace
