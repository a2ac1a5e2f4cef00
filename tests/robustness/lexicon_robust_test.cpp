// Mutated outside input into the lexicon readers: text and binary (plain and enciphered)
// dictionaries, phone maps and word grammar list files.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client/mivra.h"
#include "lexicon/dictionary/dict_word.h"
#include "lexicon/dictionary/dictionary.h"
#include "lexicon/dictionary/phone_map.h"
#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "robustness/mutator.h"
#include "support/capture.h"
#include "support/dictionary_writer.h"
#include "support/encipher.h"
#include "support/temp_dir.h"
#include "utilities/hash_table.h"
#include "utilities/messages.h"

namespace {

using mivra_robust::Fuzz;
using mivra_test::BinaryDictionaryBytes;
using mivra_test::TempDir;

// Every word of an accepted dictionary is whole: a name, and pronunciations that read back.
void CheckDictionary(Dictionary *dictionary, std::size_t file_size, const std::string &where) {
  // A word needs at least one byte in the file, so a larger count means that words were made up.
  // An ASSERT here returns from this helper only, and the caller goes on.
  ASSERT_LE(static_cast<std::size_t>(dictionary->table->count), file_size + 1) << where;
  // Visits the table's slots directly, with a null key marking an empty one, and then looks each
  // key up again through the dictionary's own function. A word that is stored but cannot be found
  // fails the test.
  for (int k = 0; k < dictionary->table->size; ++k) {
    const char *key = dictionary->table->keys[k];
    if (key == nullptr) continue;
    DictWord *word = DictionaryGetBinaryWordFromAscii(dictionary, key);
    ASSERT_NE(word, nullptr) << where;
    ASSERT_STREQ(word->name, key) << where;
    ASSERT_GE(word->num_prons, 1) << where;
    ASSERT_LE(word->num_prons, word->capacity) << where;
    char buffer[2048];
    // Each pronunciation has to convert back to text in the fixed buffer, which fails if a phone
    // number read from the file leads nowhere.
    for (int p = 0; p < word->num_prons; ++p) ASSERT_EQ(DictWordGetAsciiPron(word, p, buffer, sizeof buffer), 1) << where;
  }
}

// Turns messages off for its lifetime and sets level 3 when it goes out of scope, which also
// happens when a failed ASSERT leaves the test early.
class QuietMessages {
 public:
  QuietMessages() { set_message_level(0); }
  ~QuietMessages() { set_message_level(3); }
};

TEST(Robustness, DictionaryFiles) {
  TempDir dir;
  dir.Write("inc.txt", "inc ih n k\n");
  // The numbers in the entries count from 1: "hello" with 1, 2, 3, 4 is h eh l ow, and "we" with
  // 6, 2 is w eh.
  const std::vector<std::string> phones = {"h", "eh", "l", "ow", "-", "w"};
  // 300 phones give numbers that no longer fit in one byte. The entry "big" uses 300, the last
  // phone, beside 255 and 1.
  std::vector<std::string> many(300, "p");
  const std::vector<mivra_test::BinaryDictionaryEntry> entries = {{"hello", {1, 2, 3, 4}}, {"-pau-", {5}},
                                                                   {"we", {6, 2}}, {";c", {1}}};
  const std::vector<std::string> valid = {
      "; comment\nhello h eh l ow\nhello h ax l ow\n  world\tw er l d\r\n#include " + dir.File("inc.txt") + "\n",
      BinaryDictionaryBytes(phones, entries),
      mivra_test::EncipherText(BinaryDictionaryBytes(phones, entries, true), 40),
      BinaryDictionaryBytes(many, {{"big", {300, 255, 1}}}),
  };
  const std::string path = dir.File("fuzz.dict");
  QuietMessages quiet;
  Fuzz("dictionary file", valid, [&](const std::string &input, const std::string &where) {
    dir.Write("fuzz.dict", input);
    Dictionary *dictionary = DictionaryNewFromFile(path.c_str(), nullptr);
    // A valid input must load, while any other may be refused, which ends the round on the null
    // check below. Without this a reader that refused everything would pass.
    if (mivra_robust::IsValidInput()) {
      ASSERT_NE(dictionary, nullptr) << where;
    }
    if (dictionary == nullptr) return;
    // The extra 16 allows for the word from inc.txt, whose bytes are not part of input.
    CheckDictionary(dictionary, input.size() + 16, where);
    DictionaryFree(dictionary);
  }, 300);
}

TEST(Robustness, PhoneMapFiles) {
  TempDir dir;
  const std::vector<std::string> valid = {"ax ah\nr er r\n", "a\tb c d\r\ne f\n"};
  const std::string path = dir.File("fuzz.map");
  QuietMessages quiet;
  Fuzz("phone map file", valid, [&](const std::string &input, const std::string &where) {
    dir.Write("fuzz.map", input);
    DictPhoneMap *map = DictPhoneMapNewFromFile(path.c_str());
    if (mivra_robust::IsValidInput()) {
      ASSERT_NE(map, nullptr) << where;
    }
    if (map == nullptr) return;
    ASSERT_LE(map->count, map->capacity) << where;
    for (int k = 0; k < map->count; ++k) {
      // An accepted entry has a phone and at least one other that it maps to, so a line with a
      // single phone must not leave an empty entry behind.
      ASSERT_GE(map->entries[k].num_mapped, 1) << where;
      ASSERT_NE(map->entries[k].phone, nullptr) << where;
    }
    DictPhoneMapFree(map);
  });
}

TEST(Robustness, WordGrammarListFiles) {
  TempDir dir;
  const std::vector<std::string> valid = {
      "a \"p q\" 0.500000 <NULL>\nb\\\\c \"\" 1.000000 \"say \\\"x\\\"\"\n",
      "x y 1 z\r\n\r\n@GRAMMAR-STRING:START@\r\n\r\nx | y\r\n\r\n@GRAMMAR-STRING:END@\r\n",
  };
  const std::string path = dir.File("fuzz.wgil");
  QuietMessages quiet;
  Fuzz("word grammar list file", valid, [&](const std::string &input, const std::string &where) {
    dir.Write("fuzz.wgil", input);
    WordGrammarInfoList *list = WGILNewFromFile(path.c_str());
    if (mivra_robust::IsValidInput()) {
      ASSERT_NE(list, nullptr) << where;
    }
    if (list == nullptr) return;
    ASSERT_LE(static_cast<std::size_t>(WGILGetNumItems(list)), input.size()) << where;
    // Loaded lists are in sorted order, so no neighbour may compare greater than the next.
    // Starting at 1 leaves out empty and single-item lists.
    for (int k = 1; k < WGILGetNumItems(list); ++k) {
      // The comparator takes pointers to item pointers, so both are first put in an array whose
      // elements have addresses.
      WordGrammarInfo *items[2] = {WGILGetItem(list, k - 1), WGILGetItem(list, k)};
      ASSERT_LE(WGICompare(&items[0], &items[1]), 0) << where;
    }
    // What was accepted saves, and loads back equal.
    const std::string again = dir.File("again.wgil");
    // A refused save is no failure. Only a file that was written has to load again with the same
    // number of items.
    if (WGILSaveToFile(list, again.c_str())) {
      WordGrammarInfoList *reloaded = WGILNewFromFile(again.c_str());
      ASSERT_NE(reloaded, nullptr) << where;
      ASSERT_EQ(WGILGetNumItems(reloaded), WGILGetNumItems(list)) << where;
      // Probabilities keep six decimals, so the items compare by their text form.
      char before[1024], after[1024];
      for (int k = 0; k < WGILGetNumItems(list); ++k) {
        ASSERT_EQ(WGIConvertToString(WGILGetItem(list, k), before, sizeof before), 1) << where;
        ASSERT_EQ(WGIConvertToString(WGILGetItem(reloaded, k), after, sizeof after), 1) << where;
        // A line feed inside a text cannot survive the line-based file.
        if (std::strchr(before, '\n') == nullptr) {
          ASSERT_STREQ(before, after) << where;
        }
      }
      WGILDelete(reloaded);
    }
    WGILDelete(list);
  });
}

TEST(Robustness, WordGrammarItemTexts) {
  const std::vector<std::string> valid = {"hello \"h eh l ow\" 0.500000 <NULL>", "\"\" <NULL> 1e-3 \"a \\\\ b\""};
  QuietMessages quiet;
  Fuzz("word grammar item text", valid, [&](const std::string &input, const std::string &where) {
    // The item reader takes a C string, so the text ends at the first zero byte of the mutated
    // input.
    const std::string text = input.c_str();
    WordGrammarInfo *item = WGINewPublicWrapper(nullptr);
    if (WGISetFromStringPublicWrapper(item, text.c_str())) {
      char line[4096];
      // A text form that does not fit the buffer ends the round trip here. One that fits must be
      // read back and give the same name, whatever quotes or backslashes it holds.
      if (WGIConvertToStringPublicWrapper(item, line, sizeof line)) {
        ASSERT_TRUE(mivra_robust::TerminatedWithin(line, sizeof line)) << where;
        WordGrammarInfo *parsed = WGINewPublicWrapper(nullptr);
        ASSERT_EQ(WGISetFromStringPublicWrapper(parsed, line), 1) << where << "\n" << line;
        ASSERT_STREQ(WGIGetNamePublicWrapper(parsed), WGIGetNamePublicWrapper(item)) << where;
        WGIDeletePublicWrapper(parsed);
      }
    }
    // Reached whether the text was accepted or not, so each round frees its item.
    WGIDeletePublicWrapper(item);
  });
}

TEST(Robustness, LexiconPathsThatAreNotRegularFiles) {
  // This test does not go through Fuzz, so it installs the harness itself.
  mivra_robust::InstallHarness();
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "sub");
  QuietMessages quiet;
  // /dev/zero never ends, so a reader that went on to the end of the file would not return. The
  // empty path is included because it opens nothing.
  for (const std::string &path : {dir.File("sub"), dir.File("missing"), std::string("/dev/null"),
                                  std::string("/dev/zero"), std::string("")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(DictionaryNewFromFile(path.c_str(), nullptr), nullptr);
    EXPECT_EQ(DictPhoneMapNewFromFile(path.c_str()), nullptr);
    EXPECT_EQ(WGILNewFromFilePublicWrapper(path.c_str()), nullptr);
    // An include of such a path is a failed include, not a hang.
    const std::string top = dir.Write("top.txt", "#include " + path + "\nw w\n");
    Dictionary *dictionary = DictionaryNewFromFile(top.c_str(), nullptr);
    // The failed include does not cost the outer file: a dictionary still comes back and has to be
    // freed.
    ASSERT_NE(dictionary, nullptr);
    DictionaryFree(dictionary);
  }
  EXPECT_EQ(DictionaryNewFromFile(nullptr, nullptr), nullptr);
  EXPECT_EQ(WGILNewFromFilePublicWrapper(nullptr), nullptr);
}

}  // namespace
