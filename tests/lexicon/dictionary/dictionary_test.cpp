// The pronunciation dictionary: text files with includes, binary files plain and enciphered,
// merging, overriding, checking, phone maps, pause pronunciations and word pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lexicon/dictionary/dict_pron.h"
#include "lexicon/dictionary/dict_word.h"
#include "lexicon/dictionary/dictionary.h"
#include "support/capture.h"
#include "support/dictionary_contents.h"
#include "support/dictionary_writer.h"
#include "support/encipher.h"
#include "support/temp_dir.h"
#include "support/word_list.h"
#include "utilities/hash_table.h"

using mivra_test::BinaryDictionaryBytes;
using mivra_test::BinaryDictionaryEntry;
using mivra_test::OutputCapture;
using mivra_test::TempDir;
using mivra_test::WordList;

namespace {

using Contents = mivra_test::DictionaryContents;

// Loads dictionaries from text and binary files, changes them by merging, overriding and phone
// mapping, and compares what they then hold. Contents are read out as a map from each word to its
// pronunciations in stored order, so an expectation depends on the order of pronunciations but not
// on that of the words. Input files are made on the spot in a temporary directory, and binary ones
// are assembled byte by byte by support code so that they can also be damaged. Messages are
// captured around the calls and checked once the capture is stopped. Each test frees the
// dictionaries and words it creates.
Contents Read(Dictionary *dictionary) { return mivra_test::ReadDictionaryContents(dictionary); }

// The lines of a written dictionary, as a set: the writer follows the table's order.
std::multiset<std::string> LineSet(const std::string &text) {
  // A multiset keeps repeated lines, so a pronunciation written twice would not pass as equal.
  std::multiset<std::string> lines;
  for (const std::string &line : mivra_test::SplitLines(text)) lines.insert(line);
  return lines;
}

// Loads a file with its messages silenced until the function returns; the caller owns the result
// and has to check it for null. Without a vocabulary all words are kept.
Dictionary *Load(const std::string &path, WordSet *vocabulary = nullptr) {
  OutputCapture quiet;
  return DictionaryNewFromFile(path.c_str(), vocabulary);
}

// The one expected result for the text, the binary and the enciphered form of the sample. "hello"
// lists its pronunciations in order of first appearance.
const Contents kSample = {
    {"hello", {"h eh l ow", "h ax l ow"}},
    {"world", {"w er l d"}},
    {"-pau-", {"-"}},
    {"AT", {"ae t"}},
};
// Contains what the reader must cope with: a comment, an empty line, leading blanks, a tab,
// doubled blanks and a carriage return. The third "hello" line repeats the first and must not add
// a pronunciation.
const char *kSampleText =
    "; a comment\n"
    "hello h eh l ow\n"
    "\n"
    "  world\tw er  l d\r\n"
    "hello h ax l ow\n"
    "hello h eh l ow\n"
    "-pau- -\n"
    "AT ae t\n";

// Entries refer to these phones by position, counting from 1: {6, 7, 3, 8} is "w er l d".
const std::vector<std::string> kSamplePhones = {"h", "eh", "l", "ow", "ax", "w", "er", "d", "-", "ae", "t"};
// "hello" appears twice with another word in between, so the loader has to collect pronunciations
// over separate entries.
const std::vector<BinaryDictionaryEntry> kSampleEntries = {
    {"hello", {1, 2, 3, 4}}, {"world", {6, 7, 3, 8}}, {"hello", {1, 5, 3, 4}},
    {"-pau-", {9}},          {"AT", {10, 11}},
};

TEST(Dictionary, TextFileAccumulatesDistinctPronunciations) {
  TempDir dir;
  Dictionary *dictionary = Load(dir.Write("d.txt", kSampleText));
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(Read(dictionary), kSample);
  DictionaryFree(dictionary);
}

TEST(Dictionary, BinaryFilesPlainAndEncipheredLoadEqualToText) {
  TempDir dir;
  const std::string plain = BinaryDictionaryBytes(kSamplePhones, kSampleEntries);
  // An enciphered file takes two steps: the bytes are first built with the flag set and then
  // enciphered as a whole. The flag alone does not encipher anything.
  const std::string enciphered = mivra_test::EncipherText(BinaryDictionaryBytes(kSamplePhones, kSampleEntries, true));
  for (const std::string &bytes : {plain, enciphered}) {
    OutputCapture capture;
    Dictionary *dictionary = DictionaryNewFromFile(dir.Write("d.bin", bytes).c_str(), nullptr);
    capture.Stop();
    // The captured messages are attached to the failure, since a null result alone would not tell
    // which step refused the file.
    ASSERT_NE(dictionary, nullptr) << capture.err();
    EXPECT_EQ(Read(dictionary), kSample);
    EXPECT_NE(capture.err().find("dictionary is binary (BinaryDictionary3.0)\n"), std::string::npos);
    DictionaryFree(dictionary);
  }
}

TEST(Dictionary, BinaryPhoneNumbersAboveTheByteRangeUseTheEscape) {
  TempDir dir;
  std::vector<std::string> phones;
  // Phone number k is named "p" plus k, so a number that is decoded wrongly shows directly in the
  // pronunciation read back.
  for (int k = 1; k <= 300; ++k) {
    phones.emplace_back("p");
    phones.back() += std::to_string(k);
  }
  // 300 doesn't fit in one byte, while 254 and 255 sit at the upper edge of the byte range. The 1
  // at the end shows that reading is still in step after the larger numbers.
  const std::vector<BinaryDictionaryEntry> entries = {{"big", {300, 254, 255, 1}}};
  for (bool enciphered : {false, true}) {
    std::string bytes = BinaryDictionaryBytes(phones, entries, enciphered);
    if (enciphered) bytes = mivra_test::EncipherText(bytes);
    Dictionary *dictionary = Load(dir.Write("d.bin", bytes));
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(Read(dictionary), (Contents{{"big", {"p300 p254 p255 p1"}}}));
    DictionaryFree(dictionary);
  }
}

TEST(Dictionary, BinaryEntryStartingWithSemicolonIsAComment) {
  TempDir dir;
  Dictionary *dictionary =
      Load(dir.Write("d.bin", BinaryDictionaryBytes({"a", "b"}, {{";x", {1}}, {"y", {2, 1}}})));
  ASSERT_NE(dictionary, nullptr);
  // The entry ";x" disappears together with its phone, and the next entry is still read from its
  // proper start: {2, 1} gives "b a".
  EXPECT_EQ(Read(dictionary), (Contents{{"y", {"b a"}}}));
  DictionaryFree(dictionary);
}

TEST(Dictionary, DamagedBinaryFilesAreRefusedWithTheirMessage) {
  TempDir dir;
  const std::vector<std::string> phones = {"a", "b"};
  // With no entries the file ends with the phone table, so dropping one byte damages phone 2, the
  // last one.
  std::string truncated_table = BinaryDictionaryBytes(phones, {});
  truncated_table.pop_back();
  std::string huge_count = BinaryDictionaryBytes(phones, {});
  // The header "BinaryDictionary3.0\n" takes 20 bytes, so the count starts at offset 20, high byte
  // first. The count 2 becomes 0x7F000002; the two real phones are read and the file ends at the
  // third. The loader must find this out by reading, not by trusting the count.
  huge_count[20] = 0x7F;  // the phone count's high byte
  std::string truncated_entry = BinaryDictionaryBytes(phones, {{"x", {1, 2}}});
  truncated_entry.pop_back();
  // 300 is also out of range for two phones, but the cut falls within the number, so the end of
  // the file has to be noticed before any range check.
  std::string truncated_escape = BinaryDictionaryBytes(phones, {{"x", {300}}});
  truncated_escape.resize(truncated_escape.size() - 3);
  // Pairs damaged bytes with the message they must cause. Phone numbers are valid from 1 to the
  // number of phones, so 3 and -7 both fail with two phones. The length limit applies to the entry
  // as text: 990 letters plus 5 phones, each with a blank before it, make 1000 characters, one
  // more than the 999 allowed. The name of 5000 letters exceeds the limit by itself.
  struct Case {
    std::string bytes;
    const char *message;
  } cases[] = {
      {BinaryDictionaryBytes(phones, {{"x", {1}}}, false, "BinaryDictionary1.0"), "Version 1.0 no longer supported\n"},
      {BinaryDictionaryBytes(phones, {{"x", {1}}}, false, "BinaryDictionary2.0"), "Version 2.0 no longer supported\n"},
      {"BinaryDictionary3.0\n\0\0", "error reading info->NumPhones\n"},
      {BinaryDictionaryBytes(phones, {}).replace(20, 4, "\xFF\xFF\xFF\xFF"), "error reading info->NumPhones\n"},
      {truncated_table, "premature EOF reading phone symbol (2)\n"},
      {huge_count, "premature EOF reading phone symbol (3)\n"},
      {BinaryDictionaryBytes(phones, {{"x", {3}}}), "Fatal error; phone 3 out of range 1...2\n"},
      {BinaryDictionaryBytes(phones, {{"x", {1}}, {"y", {-7}}}), "Fatal error; phone -7 out of range 1...2\n"},
      {truncated_entry, "premature EOF reading the entry of \"x\"\n"},
      {truncated_escape, "premature EOF reading the entry of \"x\"\n"},
      {BinaryDictionaryBytes(phones, {{std::string(990, 'w'), {1, 2, 1, 2, 1}}}),
       "binary dictionary entry longer than 999 characters\n"},
      {BinaryDictionaryBytes(phones, {{std::string(5000, 'w'), {1}}}),
       "binary dictionary entry longer than 999 characters\n"},
  };
  for (const Case &c : cases) {
    OutputCapture capture;
    Dictionary *dictionary = DictionaryNewFromFile(dir.Write("bad.bin", c.bytes).c_str(), nullptr);
    capture.Stop();
    EXPECT_EQ(dictionary, nullptr) << c.message;
    EXPECT_NE(capture.err().find(c.message), std::string::npos) << c.message << "\n" << capture.err();
    // A wrongly accepted file doesn't end the test at the check above, so the dictionary is
    // released here; on the expected path the pointer is null.
    DictionaryFree(dictionary);
  }
}

TEST(Dictionary, EncipheredTextDictionaryIsRefused) {
  TempDir dir;
  OutputCapture capture;
  // The bytes are an enciphered text dictionary without the binary header. Encipherment is
  // accepted for binary dictionaries only, and the message has to name it as the reason.
  Dictionary *dictionary = DictionaryNewFromFile(dir.Write("d.txt", mivra_test::EncipherText(kSampleText)).c_str(), nullptr);
  capture.Stop();
  EXPECT_EQ(dictionary, nullptr);
  EXPECT_NE(capture.err().find("is enciphered"), std::string::npos) << capture.err();
}

TEST(Dictionary, VeryLongFirstLineIsCutAndItsRestReadAsTheNextLine) {
  TempDir dir;
  // Cut after 998 characters; the rest of the line is a line of its own.
  const std::string line = "w " + std::string(996, 'a') + " tail t\n";
  Dictionary *dictionary = Load(dir.Write("d.txt", line));
  ASSERT_NE(dictionary, nullptr);
  // "w " and 996 letters are exactly the 998 characters of the first piece. What is left, " tail
  // t", is a complete entry, so the file loads with two words.
  EXPECT_EQ(Read(dictionary), (Contents{{"w", {std::string(996, 'a')}}, {"tail", {"t"}}}));
  DictionaryFree(dictionary);
  // A tail of one word has no pronunciation, which fails the file.
  OutputCapture capture;
  // The first piece takes 996 of the 1100 letters; the other 104 form a line with a word but no
  // phones.
  EXPECT_EQ(DictionaryNewFromFile(dir.Write("e.txt", "w " + std::string(1100, 'a') + "\n").c_str(), nullptr), nullptr);
}

TEST(Dictionary, LineWithoutPhonesFailsTheFileButEarlierWordsStay) {
  TempDir dir;
  const std::string path = dir.Write("d.txt", "one w ah n\nfoo\ntwo t uw\n");
  // The file is read into a dictionary made here because loading by name returns null on failure,
  // which would hide the words read before the bad line.
  Dictionary *dictionary = DictionaryNew(10);
  int level = 0;
  OutputCapture capture;
  EXPECT_EQ(ReadDictionaryFile(path.c_str(), dictionary, nullptr, &level), 0);
  capture.Stop();
  // The include level must be back at 0 after a failure too, or later reads with the same counter
  // would reach the nesting limit too early.
  EXPECT_EQ(level, 0);
  // Reading stops at the bad line: "one" stays, and "two" on the third line is never added.
  EXPECT_EQ(Read(dictionary), (Contents{{"one", {"w ah n"}}}));
  EXPECT_NE(capture.err().find("Couldn't get pronunciation from 2th line (\"foo\")\nin dictionary \"" + path + "\".\n"),
            std::string::npos);
  EXPECT_NE(capture.err().find("Couldn't process line 2 in dictionary \"" + path + "\".\n"), std::string::npos);
  DictionaryFree(dictionary);
}

TEST(Dictionary, IncludesInEveryFormAndIllegalDirectives) {
  TempDir dir;
  dir.Write("a.txt", "alpha ae l f ax\n");
  dir.Write("b.txt", "bravo b r aa v ow\n");
  dir.Write("c.txt", "charlie ch aa r l iy\n");
  const std::string top = dir.Write("top.txt", "#include " + dir.File("a.txt") + "\n#include <" + dir.File("b.txt") +
                                                   ">\n  #include \"" + dir.File("c.txt") + "\"\n#define x\n" +
                                                   "#include " + dir.File("absent.txt") + "\nzulu z uw l uw\n");
  OutputCapture capture;
  Dictionary *dictionary = DictionaryNewFromFile(top.c_str(), nullptr);
  capture.Stop();
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(Read(dictionary), (Contents{{"alpha", {"ae l f ax"}},
                                        {"bravo", {"b r aa v ow"}},
                                        {"charlie", {"ch aa r l iy"}},
                                        {"zulu", {"z uw l uw"}}}));
  EXPECT_NE(capture.err().find("Ignoring illegal directive: \"#define x\" at line 4 in dictionary \"" + top + "\".\n"),
            std::string::npos);
  EXPECT_NE(capture.err().find("Couldn't read dictionary \"" + dir.File("absent.txt") +
                               "\" included from line 5 in dictionary \"" + top + "\".\n"),
            std::string::npos);
  DictionaryFree(dictionary);
}

TEST(Dictionary, SelfIncludeStopsAtTheSeventeenthNesting) {
  TempDir dir;
  // The path is needed before the file exists, because the file's own text has to name it.
  const std::string path = dir.File("self.txt");
  dir.Write("self.txt", "#include " + path + "\nword w er d\n");
  OutputCapture capture;
  Dictionary *dictionary = DictionaryNewFromFile(path.c_str(), nullptr);
  capture.Stop();
  ASSERT_NE(dictionary, nullptr);
  // The refused include fails only its own line. Each open level then goes on to its "word" line,
  // and the repeats collapse into one pronunciation.
  EXPECT_EQ(Read(dictionary), (Contents{{"word", {"w er d"}}}));
  const std::string &err = capture.err();
  std::size_t refusals = 0, opened = 0;
  for (std::size_t at = err.find("Too many include levels! (16 max)\n"); at != std::string::npos;
       at = err.find("Too many include levels! (16 max)\n", at + 1)) {
    ++refusals;
  }
  for (std::size_t at = err.find("reading ALL pronunciations from"); at != std::string::npos;
       at = err.find("reading ALL pronunciations from", at + 1)) {
    ++opened;
  }
  // There is one refusal and not a cascade: only the innermost file tries to go past the limit.
  EXPECT_EQ(refusals, 1u);
  EXPECT_EQ(opened, 17u);  // the top file and 16 nested includes
  DictionaryFree(dictionary);
}

TEST(Dictionary, VocabularyFiltersReadingAndCheckFindsMissingWords) {
  TempDir dir;
  std::string text;
  for (int k = 0; k < 10; ++k) text += std::string("w") + std::to_string(k) + " p" + std::to_string(k) + "\n";
  // The vocabulary is applied while reading, so the other eight words never enter the dictionary.
  WordList two = {"w3", "w7"};
  Dictionary *dictionary = Load(dir.Write("d.txt", text), &two);
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(Read(dictionary), (Contents{{"w3", {"p3"}}, {"w7", {"p7"}}}));

  int missing = -1;
  // The stale entry and the count of -1 show that the check overwrites both outputs even when
  // nothing is missing.
  std::vector<std::string> list = {"stale"};
  ASSERT_EQ(DictionaryCheckWords(dictionary, &two, nullptr, &missing, &list), 1);
  EXPECT_EQ(missing, 0);
  EXPECT_TRUE(list.empty());

  // "zz" comes before "aa" here on purpose: the list and the file must both come out sorted.
  WordList wider = {"w3", "zz", "aa", "w7"};
  const std::string missing_file = dir.File("missing.txt");
  ASSERT_EQ(DictionaryCheckWords(dictionary, &wider, missing_file.c_str(), &missing, &list), 1);
  EXPECT_EQ(missing, 2);
  EXPECT_EQ(list, (std::vector<std::string>{"aa", "zz"}));
  EXPECT_EQ(mivra_test::ReadFile(missing_file), "aa\nzz\n");

  OutputCapture capture;
  // The directory doesn't exist, so the file can't be opened. The call fails and the list is left
  // empty, but the count of 2 has still been set.
  EXPECT_EQ(DictionaryCheckWords(dictionary, &wider, (dir.File("no-such-dir") + "/m").c_str(), &missing, &list), 0);
  EXPECT_EQ(missing, 2);
  EXPECT_TRUE(list.empty());
  // Without a vocabulary there is nothing to check, which counts as success. Without a place for
  // the count, or without a dictionary, the call fails.
  EXPECT_EQ(DictionaryCheckWords(dictionary, nullptr, nullptr, &missing, nullptr), 1);
  EXPECT_EQ(DictionaryCheckWords(dictionary, &wider, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(DictionaryCheckWords(nullptr, &wider, nullptr, &missing, nullptr), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("Couldn't write missing words file.\n"), std::string::npos);
  EXPECT_NE(capture.err().find("NULL vocabulary was input, so there is nothing to check.\n"), std::string::npos);
  EXPECT_NE(capture.err().find("NULL value for num_missing_words was input.\n"), std::string::npos);
  DictionaryFree(dictionary);
}

// Provides two dictionaries that overlap in "shared" only. The source has one pronunciation of it
// that is new to the destination, "z", and one that is known, "a", so merging and overriding give
// different results. "mine" exists in the destination alone, "theirs" and "filtered" in the source
// alone.
class TwoDictionaries : public ::testing::Test {
 protected:
  void SetUp() override {
    OutputCapture quiet;
    destination_ = DictionaryNew(10);
    source_ = DictionaryNew(10);
    for (const char *pron : {"a", "b", "c"}) DictionaryAddAsciiWordAndPron(destination_, "shared", pron);
    DictionaryAddAsciiWordAndPron(destination_, "mine", "m");
    DictionaryAddAsciiWordAndPron(source_, "shared", "z");
    DictionaryAddAsciiWordAndPron(source_, "shared", "a");
    DictionaryAddAsciiWordAndPron(source_, "theirs", "t");
    DictionaryAddAsciiWordAndPron(source_, "filtered", "f");
  }
  void TearDown() override {
    DictionaryFree(destination_);
    DictionaryFree(source_);
  }
  Dictionary *destination_ = nullptr;
  Dictionary *source_ = nullptr;
};

TEST_F(TwoDictionaries, MergeAddsPronunciationsAndWords) {
  // "filtered" is left out, so it must not reach the destination although the source has it.
  WordList vocabulary = {"shared", "theirs", "mine"};
  ASSERT_EQ(DictionaryMerge(destination_, source_, &vocabulary), 1);
  EXPECT_EQ(Read(destination_),
            (Contents{{"shared", {"a", "b", "c", "z"}}, {"mine", {"m"}}, {"theirs", {"t"}}}));
  // The source is left as it was.
  EXPECT_EQ(Read(source_).size(), 3u);
}

TEST_F(TwoDictionaries, OverrideReplacesPronunciations) {
  ASSERT_EQ(DictionaryOverride(destination_, source_, nullptr), 1);
  // "shared" takes over the source's list and its order, so "b" and "c" are gone and "z" comes
  // before "a". "mine" has no counterpart in the source and stays. With no vocabulary "filtered"
  // comes in as well.
  EXPECT_EQ(Read(destination_),
            (Contents{{"shared", {"z", "a"}}, {"mine", {"m"}}, {"theirs", {"t"}}, {"filtered", {"f"}}}));
}

TEST_F(TwoDictionaries, OverrideWithOnePronunciationLeavesExactlyIt) {
  Dictionary *one = DictionaryNew(2);
  DictionaryAddAsciiWordAndPron(one, "shared", "o n e");
  ASSERT_EQ(DictionaryOverride(destination_, one, nullptr), 1);
  // Three pronunciations shrink to one, so any left over from the longer old list would show.
  EXPECT_EQ(Read(destination_)["shared"], (std::vector<std::string>{"o n e"}));
  // With itself as the source a dictionary keeps its words.
  ASSERT_EQ(DictionaryOverride(one, one, nullptr), 1);
  // Both sides are the same word object here, so clearing the destination before taking the
  // source's pronunciations would leave "shared" with none.
  EXPECT_EQ(Read(one), (Contents{{"shared", {"o n e"}}}));
  DictionaryFree(one);
}

TEST_F(TwoDictionaries, MissingArguments) {
  OutputCapture capture;
  EXPECT_EQ(DictionaryMerge(nullptr, source_, nullptr), 0);
  // As with single words, a missing source is reported but counts as success, while a missing
  // destination fails.
  EXPECT_EQ(DictionaryMerge(destination_, nullptr, nullptr), 1);
  EXPECT_EQ(DictionaryOverride(nullptr, source_, nullptr), 0);
  EXPECT_EQ(DictionaryAddAsciiWordAndPron(destination_, "w", "  "), 0);
  EXPECT_EQ(DictionaryAddBinaryWord(destination_, nullptr), nullptr);
  capture.Stop();
  EXPECT_NE(capture.err().find("NULL dictionary to merge into was input.\n"), std::string::npos);
  EXPECT_NE(capture.err().find("NULL dictionary to merge from was input.\n"), std::string::npos);
  EXPECT_NE(capture.err().find("Couldn't get pronunciation structure.\n"), std::string::npos);
  // The blank pronunciation is refused without leaving an entry for "w" that has no
  // pronunciations.
  EXPECT_EQ(Read(destination_).count("w"), 0u);
}

TEST_F(TwoDictionaries, AddBinaryWordCopiesOrMergesAndRefusesLongNames) {
  DictWord *word = DictWordNew("mine", 2);
  DictPron *pron = DictPronAsciiToBinary("m ay n");
  DictWordAddBinaryPron(word, pron);
  // "mine" is already present, so its stored word takes in the new pronunciation after the old
  // one, and that stored word is returned, not the caller's.
  DictWord *stored = DictionaryAddBinaryWord(destination_, word);
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored, word);
  EXPECT_EQ(stored, DictionaryGetBinaryWordFromAscii(destination_, "mine"));
  EXPECT_EQ(Read(destination_)["mine"], (std::vector<std::string>{"m", "m ay n"}));

  DictWord *fresh = DictWordNew("fresh", 2);
  DictWordAddBinaryPron(fresh, pron);
  // For an unknown name the dictionary stores a copy, which is why the caller's word can be freed
  // before the contents are read.
  DictWord *copy = DictionaryAddBinaryWord(destination_, fresh);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, fresh);
  DictWordFree(fresh);  // the caller keeps its word
  EXPECT_EQ(Read(destination_)["fresh"], (std::vector<std::string>{"m ay n"}));

  // A word can be created with a name of 1024 characters, but the dictionary refuses to take it in
  // and returns null.
  DictWord *long_name = DictWordNew(std::string(1024, 'l').c_str(), 2);
  OutputCapture capture;
  EXPECT_EQ(DictionaryAddBinaryWord(destination_, long_name), nullptr);
  capture.Stop();
  EXPECT_NE(capture.err().find("Couldn't get source word name.\n"), std::string::npos);
  DictWordFree(long_name);
  DictWordFree(word);
  DictPronFree(pron);
}

TEST(Dictionary, WrittenDictionaryReadsBackEqual) {
  TempDir dir;
  Dictionary *dictionary = Load(dir.Write("d.txt", kSampleText));
  ASSERT_NE(dictionary, nullptr);
  const std::string out = dir.File("out.txt");
  OutputCapture capture;
  ASSERT_EQ(DictionaryWriteAscii(dictionary, out.c_str()), 1);
  capture.Stop();
  EXPECT_NE(capture.err().find(out + "\n"), std::string::npos);
  // The repeated "hello" line and the comment of the input are gone, and each remaining
  // pronunciation has its own line with single blanks.
  EXPECT_EQ(LineSet(mivra_test::ReadFile(out)),
            LineSet("hello h eh l ow\nhello h ax l ow\nworld w er l d\n-pau- -\nAT ae t\n"));
  Dictionary *again = Load(out);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Read(again), kSample);

  OutputCapture to_stdout;
  // The name "stdout" selects standard output instead of creating a file of that name.
  ASSERT_EQ(DictionaryWriteAscii(dictionary, "stdout"), 1);
  to_stdout.Stop();
  EXPECT_EQ(LineSet(to_stdout.out()), LineSet(mivra_test::ReadFile(out)));
  OutputCapture failed;
  EXPECT_EQ(DictionaryWriteAscii(dictionary, (dir.File("no-such-dir") + "/x").c_str()), 0);
  failed.Stop();
  EXPECT_NE(failed.err().find("failed fopen("), std::string::npos);
  DictionaryFree(dictionary);
  DictionaryFree(again);
}

TEST(Dictionary, PhoneMapAppliesToEveryWord) {
  TempDir dir;
  // "ax b" and "ah b" are distinct when loaded and become the same once "ax" is mapped to "ah", so
  // "a" ends with one pronunciation.
  Dictionary *dictionary = Load(dir.Write("d.txt", "a ax b\na ah b\nc k ax r\n"));
  ASSERT_NE(dictionary, nullptr);
  OutputCapture capture;
  ASSERT_EQ(DictionaryApplyPhoneMap(dictionary, dir.Write("map", "ax ah\nr er r\n").c_str()), 1);
  // A map line needs a replacement after its first phone. The call fails when the map is loaded,
  // so the dictionary keeps the result of the first map.
  EXPECT_EQ(DictionaryApplyPhoneMap(dictionary, dir.Write("bad", "ax\n").c_str()), 0);
  capture.Stop();
  EXPECT_EQ(Read(dictionary), (Contents{{"a", {"ah b"}}, {"c", {"k ah er r"}}}));
  EXPECT_NE(capture.err().find("Couldn't create phone map from file.\n"), std::string::npos);
  DictionaryFree(dictionary);
}

TEST(Dictionary, PausePronunciations) {
  const char *pauses[] = {"-", "inh"};
  Dictionary *dictionary = DictionaryNew(10);
  // Each string in the list becomes a separate pronunciation of the word "-pau-", in the order
  // given.
  ASSERT_EQ(DictionaryAddPausePronsIfNotPresent(dictionary, pauses, 2), 1);
  EXPECT_EQ(Read(dictionary), (Contents{{"-pau-", {"-", "inh"}}}));
  // Present already: nothing changes.
  const char *other[] = {"exh"};
  ASSERT_EQ(DictionaryAddPausePronsIfNotPresent(dictionary, other, 1), 1);
  EXPECT_EQ(Read(dictionary)["-pau-"].size(), 2u);
  DictionaryFree(dictionary);

  Dictionary *empty = DictionaryNew(10);
  OutputCapture capture;
  // With no pause word in the dictionary and no defaults to add, the call must fail, and it must
  // not leave an empty "-pau-" behind.
  EXPECT_EQ(DictionaryAddPausePronsIfNotPresent(empty, nullptr, 0), 0);
  EXPECT_EQ(DictionaryAddPausePronsIfNotPresent(nullptr, pauses, 2), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("No pause phones are present in dictionaries, and \nno default pronunciations for pause "
                               "have been specified.\n"),
            std::string::npos);
  EXPECT_TRUE(Read(empty).empty());
  DictionaryFree(empty);
}

TEST(Dictionary, WordPieces) {
  Dictionary *dictionary = DictionaryNew(10);
  OutputCapture capture;
  for (const char *word : {"AT", "and", "T", "R", "2", "e-mail"}) DictionaryAddAsciiWordAndPron(dictionary, word, "x");
  // A word found whole is one piece, so "e-mail" isn't split at its hyphen. "AT&T" gives "AT",
  // "and" and "T", with "&" looked up as "and"; "R2" splits between letter and digit. One piece
  // that can't be found makes the whole count 0: "R2-D2" fails because "D" isn't in the
  // dictionary.
  struct Case {
    const char *word;
    int pieces;
  } cases[] = {{"AT&T", 3}, {"e-mail", 1}, {"R2", 2}, {"R2-D2", 0}, {"-", 0}, {"AT", 1}};
  for (const Case &c : cases) EXPECT_EQ(DictionaryGetNumWordPieces(dictionary, c.word), c.pieces) << c.word;

  // Pieces count from 0, so number 1 is the "&" in the middle, and the result is the dictionary's
  // own entry for "and".
  EXPECT_EQ(DictionaryGetBinaryWordPieceFromAscii(dictionary, "AT&T", 1),
            DictionaryGetBinaryWordFromAscii(dictionary, "and"));
  EXPECT_EQ(DictionaryGetBinaryWordPieceFromAscii(dictionary, "AT&T", 3), nullptr);
  EXPECT_EQ(DictionaryGetBinaryWordPieceFromAscii(dictionary, "AT&T", -1), nullptr);
  DictWord *whole = DictionaryGetBinaryWordFromAscii(dictionary, "e-mail");
  EXPECT_EQ(DictionaryGetBinaryWordPieceFromAscii(dictionary, "e-mail", 0), whole);
  // For a word found whole, a number past the end is reported but still yields the word itself.
  // For a split word such as "AT&T" the same mistake yields null.
  EXPECT_EQ(DictionaryGetBinaryWordPieceFromAscii(dictionary, "e-mail", 1), whole);
  EXPECT_EQ(DictionaryGetBinaryWordPieceFromAscii(dictionary, "R2-D2", 2), nullptr);
  EXPECT_EQ(DictionaryGetNumWordPieces(nullptr, "AT"), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("Invalid value for word piece number (-1).\n"), std::string::npos);
  EXPECT_NE(capture.err().find("Requested word piece number (1) invalid.\n"), std::string::npos);
  EXPECT_NE(capture.err().find("Requested word piece number (3) invalid.\n"), std::string::npos);
  DictionaryFree(dictionary);
}

}  // namespace
