// Forced alignment through a client handle: the word grammar a sentence becomes (captured where
// the recognizer would compile it), the failures that leave the recognizer untouched, the session
// log entries and the handle's dictionary.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/forced-alignment/forced_alignment.h"
#include "client/forced-alignment/rc_forced_alignment.h"
#include "client/handle/client_recognizer.h"
#include "client/handle/rec_client.h"
#include "client/session-log/session_log.h"
#include "lexicon/dictionary/dictionary.h"
#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "support/capture.h"
#include "support/client_fixture.h"
#include "support/temp_dir.h"
#include "utilities/voxira_status.h"

using mivra_test::ClientHandle;
using mivra_test::OutputCapture;
using mivra_test::ReadFile;
using mivra_test::TempDir;

namespace {

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// What a recognizer was asked to install: the label, the grammar string and the items as
// "name:pronunciation".
struct Installed {
  std::string label;
  std::string grammar_string;
  std::vector<std::string> items;
};

// The recognizer is moved into the handle, so a test can't read it afterwards. It writes what it
// sees into a Shared that the test owns and can inspect after each call.
class CapturingRecognizer final : public ClientRecognizer {
 public:
  struct Shared {
    std::vector<Installed> installs;
    // Status that SetWordGrammar gives back. With anything but VOXIRA_OK it returns before
    // recording, so a refused grammar never shows up in installs.
    int refuse = VOXIRA_OK;
  };
  explicit CapturingRecognizer(Shared *shared) : shared_(shared) {}
  int StartUtterance(const char *, int) override { return VOXIRA_OK; }
  int ProcessSamples(const short *, int, int) override { return VOXIRA_OK; }
  int EndUtterance(RecResult *) override { return VOXIRA_OK; }
  int AbortUtterance() override { return VOXIRA_OK; }
  int SetIntParameter(const char *, int) override { return VOXIRA_OK; }
  // Copies the label, the grammar string and the items into std::strings during the call, so the
  // checks made later don't depend on how long the caller keeps its list.
  int SetWordGrammar(WordGrammarInfoList *list, const char *label) override {
    if (shared_->refuse != VOXIRA_OK) return shared_->refuse;
    Installed installed;
    installed.label = label;
    const char *text = WGILGetGrammarString(list);
    // A std::string can't be built from a null pointer, so a list without a grammar string is
    // captured as "".
    installed.grammar_string = text != nullptr ? text : "";
    for (int i = 0; i < WGILGetNumItems(list); ++i) {
      const WordGrammarInfo *item = WGILGetItem(list, i);
      const char *pron = WGIGetPronunciation(item);
      installed.items.push_back(std::string(WGIGetName(item)) + ":" + (pron != nullptr ? pron : "<none>"));
    }
    shared_->installs.push_back(std::move(installed));
    return VOXIRA_OK;
  }
  // Leaves shared_ alone. The fixture destroys its Shared before its handle, so nothing that runs
  // while the handle closes may reach through this pointer.
  int Delete() override { return VOXIRA_OK; }

 private:
  Shared *shared_;
};

// The listings of a and b interleave. The tests expect them grouped by word, a before b, with each
// word's pronunciations in file order: b1, b2, then "b3 y z".
const char kDictionary[] =
    "b b1\n"
    "a a1\n"
    "b b2\n"
    "a a2 x\n"
    "b b3 y z\n"
    "-pau- -\n";

// A handle without package, given the capturing recognizer, the dictionary and the session log.
class ForcedAlignment : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes the framework skip the test body, so no test goes on with a
    // null handle.
    ASSERT_NE(handle_.get(), nullptr);
    RtRecInstallRecognizer(handle_.get(), std::make_unique<CapturingRecognizer>(&shared_));
    dictionary_ = files_.Write("fa.dict", kDictionary);
    OutputCapture quiet;
    // Loaded while the session log is still off. The dictionary copy that
    // ALoadCopiesTheDictionaryIntoTheLog looks for therefore comes from that test's own second
    // load.
    ASSERT_EQ(RCLoadForcedAlignmentDictionary(handle_.get(), dictionary_.c_str()), VOXIRA_OK);
    // Must be set before the log is switched on, because Log() expects LOGFILE.txt in this
    // directory.
    handle_.get()->record_directory = files_.path().string();
    RtRecSwitchSessionLogOn(handle_.get());
  }
  std::string Log() const { return ReadFile(files_.File("LOGFILE.txt")); }

  // Declared ahead of handle_, hence destroyed after it: the handle's session log lives in this
  // directory.
  TempDir files_;
  ClientHandle handle_{16000};
  CapturingRecognizer::Shared shared_;
  std::string dictionary_;
};

struct SentenceCase {
  const char *sentence;
  std::vector<std::string> items;
};

// The pause leads the item list although the sentence doesn't name it. For "a b" that makes 1
// pause, 2 listings of a and 3 of b, six items. Items follow word order, not sentence order: "b
// \t a\n" yields the same six.
TEST_F(ForcedAlignment, SentencesBecomeTheirWordsWithEveryPronunciationAndAClosingPause) {
  const SentenceCase cases[] = {
      {"a b", {"-pau-:-", "a:a1", "a:a2 x", "b:b1", "b:b2", "b:b3 y z"}},
      {"b  \t a\n", {"-pau-:-", "a:a1", "a:a2 x", "b:b1", "b:b2", "b:b3 y z"}},
      // A pause inside the sentence ends the list there.
      {"a -pau- b", {"-pau-:-", "a:a1", "a:a2 x"}},
      // A repeated word has its pronunciations twice.
      {"a a", {"-pau-:-", "a:a1", "a:a2 x", "a:a1", "a:a2 x"}},
      // Blanks only: an empty list, not even the pause.
      {" \t \r\f ", {}},
  };
  for (const SentenceCase &c : cases) {
    SCOPED_TRACE(c.sentence);
    // Without this the installs of earlier cases would add up, and the check for exactly one would
    // fail from the second case on.
    shared_.installs.clear();
    // Blanks alone count as a sentence and succeed with an empty list, whereas the empty string is
    // refused in MissingArgumentsAreRefusedWithTheirMessages.
    EXPECT_EQ(RCSetupForcedAlignmentForSentence(handle_.get(), ".fa", c.sentence), VOXIRA_OK);
    ASSERT_EQ(shared_.installs.size(), 1u);
    EXPECT_EQ(shared_.installs[0].label, ".fa");
    // The grammar string is the sentence as passed in, with its tabs, repeated blanks and newline;
    // splitting into words affects only the items.
    EXPECT_EQ(shared_.installs[0].grammar_string, c.sentence);
    EXPECT_EQ(shared_.installs[0].items, c.items);
  }
  EXPECT_TRUE(Contains(Log(), "\nFORCEDALIGNMENT:       a b   (.fa)\n"));
  // Covers all five sentences at once, since the log accumulates over the loop.
  EXPECT_FALSE(Contains(Log(), "FAILED"));
}

// The unknown word stands between two known ones, so this also shows that the words already found
// don't reach the recognizer as a partial list. The failed attempt is still logged, with a suffix
// after the label.
TEST_F(ForcedAlignment, AWordTheDictionaryLacksFailsNamingItAndInstallsNothing) {
  OutputCapture capture;
  EXPECT_EQ(RCSetupForcedAlignmentForSentence(handle_.get(), ".fa", "a zebra b"), VOXIRA_ERROR);
  capture.Stop();
  EXPECT_TRUE(shared_.installs.empty());
  EXPECT_TRUE(Contains(capture.err() + capture.out(), "Couldn't find any dictionary listing of word \"zebra\""));
  EXPECT_TRUE(Contains(Log(), "\nFORCEDALIGNMENT:       a zebra b   (.fa) (FAILED!)\n"));
}

// Null and empty are treated alike for both arguments, and each argument has its own message. The
// other argument is valid in each case, so the message can only be about the missing one.
TEST_F(ForcedAlignment, MissingArgumentsAreRefusedWithTheirMessages) {
  struct Case {
    const char *grammar;
    const char *sentence;
    const char *message;
  };
  const Case cases[] = {
      {".fa", nullptr, "No reference string provided!"},
      {".fa", "", "No reference string provided!"},
      {nullptr, "a", "No grammar name provided!"},
      {"", "a", "No grammar name provided!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    OutputCapture capture;
    EXPECT_EQ(RCSetupForcedAlignmentForSentence(handle_.get(), c.grammar, c.sentence), VOXIRA_ERROR);
    capture.Stop();
    EXPECT_TRUE(Contains(capture.err() + capture.out(), c.message));
  }
  EXPECT_TRUE(shared_.installs.empty());
  EXPECT_TRUE(Contains(Log(), "(FAILED!)\n"));
}

TEST_F(ForcedAlignment, TheRecognizersRefusalIsReportedByName) {
  // The caller gets the general VOXIRA_ERROR, not this status; the recognizer's reason survives
  // only as a name in the message.
  shared_.refuse = VOXIRA_UNKNOWN_GRAMMAR;
  OutputCapture capture;
  EXPECT_EQ(RCSetupForcedAlignmentForSentence(handle_.get(), ".fa", "a"), VOXIRA_ERROR);
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err() + capture.out(),
                       "Couldn't set forced alignment grammar for sentence \"a\" because \"VOXIRA_UNKNOWN_GRAMMAR\""));
}

TEST_F(ForcedAlignment, AFailedLoadGives8AndKeepsTheOldDictionary) {
  OutputCapture capture;
  const std::string missing = files_.File("absent.dict");
  EXPECT_EQ(RCLoadForcedAlignmentDictionary(handle_.get(), missing.c_str()), VOXIRA_CANNOT_CHANGE_DIRECTORY);
  // A null path ends with the same status as a file that doesn't exist.
  EXPECT_EQ(RCLoadForcedAlignmentDictionary(handle_.get(), nullptr), VOXIRA_CANNOT_CHANGE_DIRECTORY);
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err() + capture.out(), "Cannot load forced alignment dictionary from \"" + missing + "\""));
  EXPECT_EQ(RCSetupForcedAlignmentForSentence(handle_.get(), ".fa", "b"), VOXIRA_OK);
  ASSERT_EQ(shared_.installs.size(), 1u);
  // One pause and the three listings of b: the dictionary loaded in SetUp is still in use after
  // two failed loads.
  EXPECT_EQ(shared_.installs[0].items.size(), 4u);
}

TEST_F(ForcedAlignment, ALoadCopiesTheDictionaryIntoTheLog) {
  ASSERT_EQ(RCLoadForcedAlignmentDictionary(handle_.get(), dictionary_.c_str()), VOXIRA_OK);
  // The text ends with a newline of its own, so the two added here leave two blank lines after the
  // copy.
  EXPECT_TRUE(Contains(Log(), std::string("\nForced Alignment Dictionary file contains:\n") + kDictionary + "\n\n"));
}

TEST_F(ForcedAlignment, ASetUpIsRefusedWhileARequestRuns) {
  // Set by hand to look like a running request. It is cleared again below, and the second call
  // then succeeds, so the refusal left nothing behind on the handle.
  handle_.get()->busy = 1;
  OutputCapture capture;
  EXPECT_EQ(RCSetupForcedAlignmentForSentence(handle_.get(), ".fa", "a"), VOXIRA_ERROR);
  capture.Stop();
  handle_.get()->busy = 0;
  EXPECT_TRUE(shared_.installs.empty());
  EXPECT_EQ(RCSetupForcedAlignmentForSentence(handle_.get(), ".fa", "a"), VOXIRA_OK);
}

TEST(ForcedAlignmentHandle, NullAndTerminatedHandlesAreRefused) {
  RecClient stale;  // never initialised: its validity word is 0
  OutputCapture capture;
  EXPECT_EQ(RCSetupForcedAlignmentForSentence(nullptr, ".fa", "a"), VOXIRA_ERROR);
  EXPECT_EQ(RCSetupForcedAlignmentForSentence(&stale, ".fa", "a"), VOXIRA_ERROR);
  EXPECT_EQ(RCLoadForcedAlignmentDictionary(nullptr, "x"), VOXIRA_ERROR);
  EXPECT_EQ(RCLoadForcedAlignmentDictionary(&stale, "x"), VOXIRA_ERROR);
}

TEST(ForcedAlignmentHandle, WithoutPackageTheSetUpGives37AndNoLogLine) {
  TempDir files;
  ClientHandle handle(16000);
  ASSERT_NE(handle.get(), nullptr);
  handle.get()->record_directory = files.path().string();
  RtRecSwitchSessionLogOn(handle.get());
  const std::string header = ReadFile(files.File("LOGFILE.txt"));
  // Guards the comparison at the end: if no log had been written, two empty reads would be equal
  // and prove nothing.
  ASSERT_NE(header, "");
  EXPECT_EQ(RCSetupForcedAlignmentForSentence(handle.get(), ".fa", "a"), VOXIRA_NO_PACKAGE);
  EXPECT_EQ(ReadFile(files.File("LOGFILE.txt")), header);
}

TEST(ForcedAlignmentHandle, WithoutDictionaryEverySetUpFails) {
  ClientHandle handle(16000);
  ASSERT_NE(handle.get(), nullptr);
  CapturingRecognizer::Shared shared;
  // With a recognizer in place the failure can only come from the dictionary; without one the
  // status would be VOXIRA_NO_PACKAGE.
  RtRecInstallRecognizer(handle.get(), std::make_unique<CapturingRecognizer>(&shared));
  OutputCapture capture;
  EXPECT_EQ(RCSetupForcedAlignmentForSentence(handle.get(), ".fa", "a"), VOXIRA_ERROR);
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err() + capture.out(), "No input dictionary!"));
  EXPECT_TRUE(shared.installs.empty());
}

TEST(ForcedAlignmentHandle, StartUpLoadsThePackagesDictionary) {
  TempDir package;
  package.Write("dictionary", kDictionary);
  const std::string location = package.path().string();
  // No load call follows: the file named "dictionary" under package.Location is picked up while
  // the handle opens, before the capturing recognizer is installed.
  ClientHandle handle(16000, {{"package.Location", location.c_str()}});
  ASSERT_NE(handle.get(), nullptr);
  CapturingRecognizer::Shared shared;
  RtRecInstallRecognizer(handle.get(), std::make_unique<CapturingRecognizer>(&shared));
  EXPECT_EQ(RCSetupForcedAlignmentForSentence(handle.get(), ".fa", "a"), VOXIRA_OK);
  ASSERT_EQ(shared.installs.size(), 1u);
  EXPECT_EQ(shared.installs[0].items, (std::vector<std::string>{"-pau-:-", "a:a1", "a:a2 x"}));
}

// Dictionaries made in memory: files always give "-pau-" (their loader adds it from the pause
// phones or fails) and keep lines below 1024 characters.
struct DictionaryDeleter {
  void operator()(Dictionary *dictionary) const { DictionaryFree(dictionary); }
};
using DictionaryPtr = std::unique_ptr<Dictionary, DictionaryDeleter>;

// A failed add is reported as a test failure but doesn't stop the loop, so the caller still
// receives a dictionary, without that entry.
DictionaryPtr MakeDictionary(const std::vector<std::pair<std::string, std::string>> &entries) {
  DictionaryPtr dictionary(DictionaryNew(16));
  for (const auto &[word, pron] : entries) EXPECT_TRUE(DictionaryAddAsciiWordAndPron(dictionary.get(), word.c_str(), pron.c_str()));
  return dictionary;
}

TEST(ForcedAlignmentDictionary, ADictionaryWithoutPauseGivesTheWordsOnly) {
  DictionaryPtr dictionary = MakeDictionary({{"a", "a1"}, {"b", "b1"}});
  CapturingRecognizer::Shared shared;
  CapturingRecognizer recognizer(&shared);
  // This lower-level function answers 1 for success and 0 for failure, unlike the RC calls, which
  // return VOXIRA statuses. "b a" again lists a first.
  EXPECT_EQ(SetupForcedAlignmentForSentence(&recognizer, dictionary.get(), ".fa", "b a"), 1);
  ASSERT_EQ(shared.installs.size(), 1u);
  EXPECT_EQ(shared.installs[0].items, (std::vector<std::string>{"a:a1", "b:b1"}));
}

TEST(ForcedAlignmentDictionary, PronunciationsOf1024CharactersAreRefused) {
  // The two lengths sit on either side of the limit: 1023 characters are accepted, 1024 are not.
  std::string fits(1023, 'p'), too_long(1024, 'p');
  DictionaryPtr dictionary = MakeDictionary({{"f", fits}, {"l", too_long}});
  CapturingRecognizer::Shared shared;
  CapturingRecognizer recognizer(&shared);
  EXPECT_EQ(SetupForcedAlignmentForSentence(&recognizer, dictionary.get(), ".fa", "f"), 1);
  ASSERT_EQ(shared.installs.size(), 1u);
  EXPECT_EQ(shared.installs[0].items, (std::vector<std::string>{"f:" + fits}));
  OutputCapture capture;
  EXPECT_EQ(SetupForcedAlignmentForSentence(&recognizer, dictionary.get(), ".fa", "f l"), 0);
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err() + capture.out(), "Pronunciation string for word \"l\" is too long"));
  // The count still stems from the first call. In "f l" the word f is acceptable, yet the failure
  // of l keeps the whole list from being installed.
  EXPECT_EQ(shared.installs.size(), 1u);
}

TEST(ForcedAlignmentDictionary, ADictionaryFileWithoutPausePhonesDoesNotLoad) {
  TempDir files;
  const std::string path = files.Write("nopause.dict", "a a1\nb b1\n");
  OutputCapture capture;
  EXPECT_EQ(LoadForcedAlignmentDictionary(path.c_str()), nullptr);
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err() + capture.out(), "Couldn't load forced alignment pronunciation dictionaries"));
}

TEST(ForcedAlignmentDictionary, APackageWithoutLocationHasNoDictionaryAndNoMessage) {
  OutputCapture capture;
  EXPECT_EQ(LoadPackageForcedAlignmentDictionary(nullptr), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.err() + capture.out(), "");
}

TEST(ForcedAlignmentDictionary, WithoutRecognizerTheSetUpSaysSo) {
  OutputCapture capture;
  // Dictionary and recognizer are both null here, and the message has to be about the recognizer.
  EXPECT_EQ(SetupForcedAlignmentForSentence(nullptr, nullptr, ".fa", "a"), 0);
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err() + capture.out(), "No input RecObject!"));
}

}  // namespace
