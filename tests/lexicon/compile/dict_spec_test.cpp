/*
 * Loads dictionaries from a specification and compares the words and pronunciations that result,
 * or the messages printed when the load is refused. Each fixture test fills in one DictSpec with
 * files, binary dictionaries, cache handles or a vocabulary, loads it, then often changes a field
 * and loads again, so later loads see all the earlier settings. A successful load returns a
 * dictionary that the test must free, while the specification itself lives until the fixture is
 * destroyed. The last test works on the file list alone and shows how it grows and treats null
 * input.
 */
#include "lexicon/dictionary/dict_spec.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lexicon/dictionary/dict_word.h"
#include "lexicon/dictionary/dictionary.h"
#include "lexicon/dictionary/pause_phones.h"
#include "lexicon/dictionary/pron_generate.h"
#include "support/capture.h"
#include "support/dictionary_contents.h"
#include "support/temp_dir.h"
#include "support/word_list.h"
#include "utilities/hash_table.h"
#include "utilities/memory.h"

namespace mivra_test {
namespace {

using Contents = mivra_test::DictionaryContents;

Contents Read(Dictionary *dictionary) { return mivra_test::ReadDictionaryContents(dictionary); }

// Pronunciations are added one at a time in the order given, and the caller must free the
// dictionary.
Dictionary *Dict(const Contents &contents) {
  Dictionary *d = DictionaryNew(8);
  for (const auto &[word, prons] : contents) {
    for (const std::string &p : prons) EXPECT_EQ(DictionaryAddAsciiWordAndPron(d, word.c_str(), p.c_str()), 1);
  }
  return d;
}

class DictSpecTest : public ::testing::Test {
 protected:
  DictSpecTest() : spec_(DictSpecNew()) {}
  // Tests attach allocated lists to the specification and never free them themselves; this call
  // releases them along with it.
  ~DictSpecTest() override { DictSpecFree(spec_, 1); }
  // Returns null when the load fails. Error output is captured on every call but handed back just
  // when err is given, replacing what an earlier load left there.
  Dictionary *Load(std::string *err = nullptr) {
    OutputCapture capture;
    Dictionary *d = DictSpecLoad(spec_);
    capture.Stop();
    if (err != nullptr) *err = capture.err();
    return d;
  }
  TempDir dir_;
  DictSpec *spec_;
};

TEST_F(DictSpecTest, DefaultsAndOneMergeFile) {
  EXPECT_EQ(spec_->system_use, 2);
  EXPECT_EQ(spec_->add_pause_prons, 1);
  EXPECT_EQ(spec_->pron_generation, 0);
  ASSERT_EQ(DictSpecAddMergeFile(spec_, dir_.Write("a.txt", "cat k ae t\n-pau- -\n").c_str()), 1);
  ASSERT_EQ(DictSpecAddMergeFile(spec_, dir_.Write("b.txt", "cat k aa t\ndog d ao g\n").c_str()), 1);
  Dictionary *d = Load();
  ASSERT_NE(d, nullptr);
  // Pronunciations of one word keep the order of the merged files: "k ae t" from the first file,
  // then "k aa t" from the second.
  EXPECT_EQ(Read(d), (Contents{{"cat", {"k ae t", "k aa t"}}, {"dog", {"d ao g"}}, {"-pau-", {"-"}}}));
  DictionaryFree(d);
}

TEST_F(DictSpecTest, PausePronunciationsMustComeFromSomewhere) {
  ASSERT_EQ(DictSpecAddMergeFile(spec_, dir_.Write("a.txt", "cat k ae t\n").c_str()), 1);
  std::string err;
  // The file has no "-pau-" entry and add_pause_prons is 1 by default, so the load needs pause
  // phones from elsewhere and fails without them.
  EXPECT_EQ(Load(&err), nullptr);
  EXPECT_NE(err.find("No pause phones are present in dictionaries, and \nno default pronunciations for pause have "
                     "been specified.\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Couldn't add standard pause pronunciations to binary dictionary\n"), std::string::npos);
  spec_->pause_phones = PauseOldDefaultPausePhones();
  Dictionary *d = Load();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Read(d)["-pau-"], (std::vector<std::string>{"-", "clk", "exh", "inh"}));
  DictionaryFree(d);
  // With the switch off, a dictionary without pauses is accepted, and the pause phones still set
  // in the specification are not added.
  spec_->add_pause_prons = 0;
  d = Load();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Read(d).count("-pau-"), 0u);
  DictionaryFree(d);
}

TEST_F(DictSpecTest, TheSystemDictionaryWhenRequiredOrAvailable) {
  ASSERT_EQ(DictSpecAddMergeFile(spec_, dir_.Write("a.txt", "-pau- -\n").c_str()), 1);
  // The value 1 makes the system dictionary a requirement. The load fails first for want of a
  // cache, then because the cache names no file, and succeeds once a file is named.
  spec_->system_use = 1;
  std::string err;
  EXPECT_EQ(Load(&err), nullptr);
  EXPECT_NE(err.find("Specification requires use of the system \ndictionary, but it couldn't be found.\n"),
            std::string::npos);
  DictCache cache{};
  cache.system_file = nullptr;
  spec_->cache = &cache;
  EXPECT_EQ(Load(&err), nullptr);
  EXPECT_NE(err.find("No system dictionary file has been specified.\n"), std::string::npos);
  const std::string system = dir_.Write("system.txt", "dog d ao g\n");
  // The cache holds a pointer into this string, so the string has to stay alive and unchanged
  // through the loads that follow.
  cache.system_file = system.c_str();
  Dictionary *d = Load();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Read(d), (Contents{{"dog", {"d ao g"}}, {"-pau-", {"-"}}}));
  DictionaryFree(d);
  // The load leaves the system dictionary in the cache, separate from the merged result, so it is
  // freed on its own.
  DictionaryFree(cache.system);
  // The cache now points to a freed dictionary and must be detached before the next load. With
  // system_use back at 2 the missing system dictionary is no error, and the merge file alone
  // supplies the result.
  spec_->cache = nullptr;
  spec_->system_use = 2;
  d = Load();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Read(d), (Contents{{"-pau-", {"-"}}}));
  DictionaryFree(d);
}

TEST_F(DictSpecTest, OverridesComeAfterEveryMerge) {
  auto *binary = static_cast<DictBinaryList *>(CALLOC(1, sizeof(DictBinaryList), kDictBinaryListAccount));
  binary->merge = static_cast<Dictionary **>(CALLOC(1, sizeof(Dictionary *), kDictBinaryListAccount));
  binary->override_dicts = static_cast<Dictionary **>(CALLOC(1, sizeof(Dictionary *), kDictBinaryListAccount));
  // Three sources give "cat" a pronunciation: "k ae t" here, "k ah t" in the merge file and "k aa
  // t" in the override. Just the last survives, so an override replaces the word's whole list,
  // where a merge would extend it.
  binary->merge[0] = Dict({{"cat", {"k ae t"}}, {"-pau-", {"-"}}});
  binary->override_dicts[0] = Dict({{"cat", {"k aa t"}}});
  // Each array was allocated with room for one entry, so the counts and the capacities are both 1.
  binary->num_merge = binary->max_merge = binary->num_override = binary->max_override = 1;
  spec_->binary_list = binary;
  ASSERT_EQ(DictSpecAddMergeFile(spec_, dir_.Write("a.txt", "cat k ah t\ndog d ao g\n").c_str()), 1);
  Dictionary *d = Load();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Read(d), (Contents{{"cat", {"k aa t"}}, {"dog", {"d ao g"}}, {"-pau-", {"-"}}}));
  DictionaryFree(d);
}

TEST_F(DictSpecTest, HandlesResolveThroughTheCache) {
  Dictionary *cached = Dict({{"-pau-", {"-"}}, {"ox", {"aa k s"}}});
  DictCache cache{};
  cache.dicts = &cached;
  cache.num_dicts = 1;
  auto *handles = static_cast<DictHandleList *>(CALLOC(1, sizeof(DictHandleList), kDictHandleListAccount));
  // CALLOC zeroes the entry, so the list already holds handle 0, the index of the one cached
  // dictionary.
  handles->merge = static_cast<int *>(CALLOC(1, sizeof(int), kDictHandleListAccount));
  handles->num_merge = handles->max_merge = 1;
  spec_->handle_list = handles;
  spec_->cache = &cache;
  Dictionary *d = Load();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Read(d), (Contents{{"ox", {"aa k s"}}, {"-pau-", {"-"}}}));
  DictionaryFree(d);
  // With one dictionary in the cache just handle 0 is valid. The handle 5 fails the load, and the
  // messages give both the bad handle and its position in the merge list.
  handles->merge[0] = 5;
  std::string err;
  EXPECT_EQ(Load(&err), nullptr);
  EXPECT_NE(err.find("Invalid handle=5, num dicts=1.\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Couldn't get dictionary from 0th merge handle.\n"), std::string::npos);
  // The cached dictionary stays the test's own: freeing the loaded result did not free it.
  DictionaryFree(cached);
}

TEST_F(DictSpecTest, MissingWordsFailTheLoadUnlessGenerated) {
  ASSERT_EQ(DictSpecAddMergeFile(spec_, dir_.Write("a.txt", "cat k ae t\ndog d ao g\n-pau- -\n").c_str()), 1);
  // The file covers "cat" and "-pau-", which leaves "ab" and "ab-ba" as the two missing words that
  // the warning counts.
  WordList vocabulary({"cat", "-pau-", "ab", "ab-ba"});
  spec_->vocabulary = &vocabulary;
  const std::string missing_file = dir_.File("missing.txt");
  spec_->missing_words_file = missing_file.c_str();
  std::string err;
  EXPECT_EQ(Load(&err), nullptr);
  EXPECT_NE(err.find("Warning: There are 2 vocabulary words missing from the dictionary.\nThese words are listed in "
                     "the file \"" + missing_file + "\".\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("ERROR: Couldn't find pronunciations for some words in the vocabulary,\nand automatic "
                     "pronunciation generation was NOT enabled.\n"),
            std::string::npos);
  // Switching generation on is not enough: without an engine the load still fails, with a
  // different message.
  spec_->pron_generation = 1;
  EXPECT_EQ(Load(&err), nullptr);
  EXPECT_NE(err.find("No pron_engine specified.\n"), std::string::npos);

  // Letters a and b become phones of their own names.
  PronEngine *engine = PronEngineNew(2, 0.0, 1.0, 1.0);
  PronEngineAddLetters(engine, "ab");
  // A letter reaches its phone in two steps: this rule turns "a" into "A", and the distribution
  // for "A" gives "aa" with probability 1. So "ab" becomes "aa b", and the piece "ba" of "ab-ba"
  // becomes "b aa".
  PronEngineAddRule(engine, "a", "A");
  PronEngineAddRule(engine, "b", "B");
  PronEngineAddDistribution(engine, "A", nullptr, nullptr, 1, {{"aa", 1.0}});
  PronEngineAddDistribution(engine, "B", nullptr, nullptr, 1, {{"b", 1.0}});
  spec_->pron_engine = engine;
  // Suppresses the warning about missing words, which is checked for below.
  spec_->quiet = 1;
  Dictionary *d = Load(&err);
  ASSERT_NE(d, nullptr) << err;
  // The special word is resolved through its pieces and not added itself; dog is not in the vocabulary.
  EXPECT_EQ(Read(d), (Contents{{"cat", {"k ae t"}}, {"-pau-", {"-"}}, {"ab", {"aa b"}}, {"ba", {"b aa"}}}));
  EXPECT_EQ(err.find("Warning: There are"), std::string::npos);
  DictionaryFree(d);
  PronEngineFree(engine);
}

TEST(DictFileList, PathsAreCopiedAndTheListGrows) {
  DictFileList *list = DictFileListNew();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->max_merge, 16);
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) {
    // The string is destroyed at the end of each pass, so the comparison after the loop holds only
    // if the list made its own copy of the path.
    std::string path = "dict" + std::to_string(i);
    ASSERT_EQ(DictFileListAddMergeDict(list, path.c_str()), 1);
    paths.push_back(path);
  }
  EXPECT_EQ(list->num_merge, 20);
  // The list starts with room for 16 paths; the seventeenth does not fit, and the capacity doubles
  // to 32.
  EXPECT_EQ(list->max_merge, 32);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(list->merge[i], paths[static_cast<std::size_t>(i)]);
  OutputCapture capture;
  // A null path is skipped with a message and counts as success, whereas a null list or
  // specification is a failure. The count stays at 20 either way.
  EXPECT_EQ(DictFileListAddMergeDict(list, nullptr), 1);
  EXPECT_EQ(DictFileListAddMergeDict(nullptr, "x"), 0);
  EXPECT_EQ(DictSpecAddMergeFile(nullptr, "x"), 0);
  capture.Stop();
  EXPECT_EQ(list->num_merge, 20);
  EXPECT_NE(capture.err().find("NULL dictionary file to add was input.  Ignoring it.\n"), std::string::npos);
  EXPECT_NE(capture.err().find("NULL dictionary file list was input.\n"), std::string::npos);
  EXPECT_NE(capture.err().find("NULL dictionary specification was input.\n"), std::string::npos);
  DictFileListFree(list);
}

}  // namespace
}  // namespace mivra_test
