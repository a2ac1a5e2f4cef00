// Forced alignment over the shipped 16 kHz package: installing a sentence's word grammar at the
// alignment grammar's label, the refusals of the recognizer's compiler, and the bundled recording
// aligned to its own sentence (its words in order, at the times a free decode of it finds).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/waveform_io.h"
#include "client/forced-alignment/forced_alignment.h"
#include "client/handle/client_recognizer.h"
#include "client/results/rec_result.h"
#include "client/results/rec_result_read.h"
#include "client/results/segment.h"
#include "client/results/segment_info.h"
#include "lexicon/dictionary/dictionary.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/pass/pass_engines.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"
#include "utilities/voxira_status.h"

using mivra_test::ConfigPtr;
using mivra_test::OutputCapture;

namespace {

// Runs forced alignment on a real recording and compares it with an unconstrained decode.
// PackageRecognizer builds a recognizer from the package's configuration and one compiled grammar,
// and its Decode() feeds samples in and returns the word segments without pauses. For an
// alignment, the test loads a dictionary, installs the sentence at the grammar's "FA" label and
// only then decodes, because the installed words are what the search can follow. The last test
// checks which sentences can be installed and what is printed on a refusal.
const std::string kRepository = MIVRA_TEST_DATA_DIR "/../..";
const std::string kGrammars = std::string(MIVRA_BINARY_DIR) + "/grammars";

struct Word {
  std::string name;
  int start, end;  // frames
};

struct ResultDeleter {
  void operator()(RecResult *result) const { RecResultDelete(result); }
};
struct DictionaryDeleter {
  void operator()(Dictionary *dictionary) const { DictionaryFree(dictionary); }
};

// An empty vector stands for both an unreadable file and a rate other than 16000, so callers need
// a single check. The buffer is released with free on either path.
std::vector<short> ReadSamples(const std::string &path) {
  int rate = 0, count = 0;
  int16_t *data = ReadLinearWaveformFile(path.c_str(), &rate, &count, nullptr);
  std::vector<short> samples;
  if (data != nullptr && rate == 16000) samples.assign(data, data + count);
  std::free(data);
  return samples;
}

// The recognizer of the package over one compiled grammar, as the client drives it; a grammar
// with a dynamic label is searched by the unflattened method, the one that enters labels.
class PackageRecognizer {
 public:
  // Any step that fails leaves recognizer_ null and returns, so a test must check get() before it
  // calls Decode(), which uses the recognizer unchecked.
  explicit PackageRecognizer(const std::string &nodes, const char *method = nullptr) {
    int status = -1;
    config_.reset(VoxiraConfigBuild((kRepository + "/packages/digits-16k").c_str(), &status));
    if (config_ == nullptr) return;
    std::vector<std::string> settings = {"rec.pass1.gp.NodeArray=" + nodes, "package.NumGrammars=1",
                                         "package.GrammarName0=.main", "rec.SegmentResults=1"};
    if (method != nullptr) settings.push_back(std::string("rec.pass1.gp.Method=") + method);
    std::vector<char *> args;
    // These pointers lead into the strings of `settings`, so the vector must be complete before
    // this loop and must outlive the call below.
    for (std::string &s : settings) args.push_back(s.data());
    int count = static_cast<int>(args.size());
    // release() hands the base configuration over to the call, and reset() takes whatever comes
    // back. Keeping the old pointer in config_ as well would give it two owners.
    config_.reset(VoxiraConfigFromStringArray(config_.release(), &count, args.data(), "test", 0, 0, 0, &status));
    if (config_ == nullptr) return;
    RecObject *object = RecNewObject(&pool_, config_.get(), &status);
    if (object != nullptr) recognizer_ = MakeRecObjectRecognizer(object);
  }
  ~PackageRecognizer() {
    // Runs before the members are destroyed, so the recognizer is shut down while its
    // configuration and pool still exist.
    if (recognizer_) recognizer_->Delete();
  }
  ClientRecognizer *get() const { return recognizer_.get(); }

  // The word segments of one utterance fed in 100 ms blocks; empty when it fails.
  std::vector<Word> Decode(const std::vector<short> &samples, std::string *text) {
    std::unique_ptr<RecResult, ResultDeleter> result(RecResultNew());
    // On failure the status goes into the text, and the tests print that text when the word lists
    // differ, so "<start N>" explains an empty answer.
    if (int st = recognizer_->StartUtterance(".main", 0); st != VOXIRA_OK) { *text = "<start " + std::to_string(st) + ">"; return {}; }
    for (std::size_t at = 0; at < samples.size(); at += 1600) {
      // The last block is whatever remains: 4000 samples go in as 1600, 1600 and 800.
      const int n = static_cast<int>(std::min<std::size_t>(1600, samples.size() - at));
      if (recognizer_->ProcessSamples(samples.data() + at, n, 16000) != VOXIRA_OK) return {};
    }
    if (int st = recognizer_->EndUtterance(result.get()); st != VOXIRA_OK) { *text = "<end " + std::to_string(st) + ">"; return {}; }
    char buffer[1024] = "";
    RecResultString(result.get(), 0, buffer, sizeof buffer);
    *text = buffer;
    std::unique_ptr<SegmentInfo, int (*)(SegmentInfo *)> info(SegmentInfoNew(16), SegmentInfoDelete);
    if (RecResultSegmentInfo(result.get(), 0, info.get()) != VOXIRA_OK) return {};
    int words = 0;
    SegmentInfoGetNumWords(info.get(), &words);
    std::vector<Word> out;
    for (int w = 0; w < words; ++w) {
      Segment *segment = nullptr;
      if (SegmentInfoGetWordSegment(info.get(), w, &segment) != VOXIRA_OK) return {};
      char name[64] = "";
      Word word{"", 0, 0};
      SegmentGetName(segment, name, sizeof name);
      SegmentGetStart(segment, &word.start);
      SegmentGetEnd(segment, &word.end);
      word.name = name;
      // Pauses are dropped, so consecutive entries need not touch: there may be a gap between one
      // word's end and the next one's start.
      if (word.name != "-pau-") out.push_back(word);
    }
    return out;
  }

 private:
  // Members are destroyed in reverse order, so the recognizer goes first, then the configuration,
  // then the pool it was built with. Keep this order.
  ResourcePool pool_;
  ConfigPtr config_;
  std::unique_ptr<ClientRecognizer> recognizer_;
};

class AlignmentDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    // Done before each test, since the recognizers are built inside the test bodies.
    PassInstallEngines(nullptr);
    set_message_level(0);
  }
  // Puts the level back to 4 so that the silence chosen in SetUp does not carry over into other
  // tests of the same program.
  void TearDown() override { set_message_level(4); }
};

std::vector<std::string> Names(const std::vector<Word> &words) {
  std::vector<std::string> names;
  for (const Word &w : words) names.push_back(w.name);
  return names;
}

TEST_F(AlignmentDecode, TheBundledRecordingAlignsToItsSentenceWhereAFreeDecodePutsIt) {
  const std::vector<short> samples = ReadSamples(kRepository + "/packages/samples/six-four-one.wav");
  ASSERT_FALSE(samples.empty());

  PackageRecognizer free_decoder(kGrammars + "/digits-digits-16k.nodes");
  ASSERT_NE(free_decoder.get(), nullptr);
  std::string free_text;
  const std::vector<Word> free_words = free_decoder.Decode(samples, &free_text);
  // Stops the test unless the free decode gives exactly these three words: its times are the
  // reference below, read with the same index as the aligned words.
  ASSERT_EQ(Names(free_words), (std::vector<std::string>{"six", "four", "one"})) << free_text;

  PackageRecognizer aligner(kGrammars + "/align-digits-16k.nodes", "unflattened");
  ASSERT_NE(aligner.get(), nullptr);
  std::unique_ptr<Dictionary, DictionaryDeleter> dictionary(
      LoadForcedAlignmentDictionary((kGrammars + "/dictionary-with-pause.txt").c_str()));
  ASSERT_NE(dictionary, nullptr);
  ASSERT_EQ(SetupForcedAlignmentForSentence(aligner.get(), dictionary.get(), "FA", "six four one"), 1);
  std::string aligned_text;
  const std::vector<Word> aligned = aligner.Decode(samples, &aligned_text);
  ASSERT_EQ(Names(aligned), (std::vector<std::string>{"six", "four", "one"})) << aligned_text;

  // Boundaries within 5 frames (50 ms) of the free decode's, and in order.
  int previous_end = -1;
  // Starting previous_end at -1 lets the first word begin at frame 0. The strict comparison for
  // the start means two words may not share a frame.
  for (std::size_t w = 0; w < aligned.size(); ++w) {
    SCOPED_TRACE(aligned[w].name);
    EXPECT_GT(aligned[w].start, previous_end);
    EXPECT_GE(aligned[w].end, aligned[w].start);
    EXPECT_LE(std::abs(aligned[w].start - free_words[w].start), 5);
    EXPECT_LE(std::abs(aligned[w].end - free_words[w].end), 5);
    previous_end = aligned[w].end;
  }
}

TEST_F(AlignmentDecode, AnotherSentenceIsForcedOntoTheRecording) {
  const std::vector<short> samples = ReadSamples(kRepository + "/packages/samples/six-four-one.wav");
  ASSERT_FALSE(samples.empty());
  PackageRecognizer aligner(kGrammars + "/align-digits-16k.nodes", "unflattened");
  ASSERT_NE(aligner.get(), nullptr);
  std::unique_ptr<Dictionary, DictionaryDeleter> dictionary(
      LoadForcedAlignmentDictionary((kGrammars + "/dictionary-with-pause.txt").c_str()));
  ASSERT_NE(dictionary, nullptr);
  // Installing again at the label replaces the first sentence.
  ASSERT_EQ(SetupForcedAlignmentForSentence(aligner.get(), dictionary.get(), "FA", "six four one"), 1);
  // The recording says other words, so getting "two two" back shows that the installed sentence,
  // not the audio, decides the words, and that nothing of the first sentence remains.
  ASSERT_EQ(SetupForcedAlignmentForSentence(aligner.get(), dictionary.get(), "FA", "two two"), 1);
  std::string text;
  EXPECT_EQ(Names(aligner.Decode(samples, &text)), (std::vector<std::string>{"two", "two"})) << text;
}

TEST_F(AlignmentDecode, TheRecognizerCompilesAndInstallsOnlySoundSentences) {
  PackageRecognizer aligner(kGrammars + "/align-digits-16k.nodes", "unflattened");
  ASSERT_NE(aligner.get(), nullptr);
  std::unique_ptr<Dictionary, DictionaryDeleter> dictionary(
      LoadForcedAlignmentDictionary((kGrammars + "/dictionary-with-pause.txt").c_str()));
  ASSERT_NE(dictionary, nullptr);
  std::unique_ptr<Dictionary, DictionaryDeleter> without_pause(DictionaryNew(16));
  ASSERT_TRUE(DictionaryAddAsciiWordAndPron(without_pause.get(), "six", "s ih k s"));
  std::unique_ptr<Dictionary, DictionaryDeleter> upper_case(DictionaryNew(16));
  ASSERT_TRUE(DictionaryAddAsciiWordAndPron(upper_case.get(), "SIX", "s ih k s"));
  // With a pause entry present and the same phones as the lower-case word accepted below, the
  // letter case of the word is what is left to cause the refusal.
  ASSERT_TRUE(DictionaryAddAsciiWordAndPron(upper_case.get(), "-pau-", "-"));

  EXPECT_EQ(SetupForcedAlignmentForSentence(aligner.get(), dictionary.get(), "FA", "six four one"), 1);
  // The compiler gives the closing pauses the pause phones' pronunciations.
  EXPECT_EQ(SetupForcedAlignmentForSentence(aligner.get(), without_pause.get(), "FA", "six"), 1);
  struct Case {
    const char *what;
    Dictionary *dictionary;
    const char *label;
    const char *sentence;
  };
  // The cases hold plain pointers; the dictionaries stay owned by the unique_ptrs above, which
  // outlive the loop.
  const Case refused[] = {
      {"a label the grammar lacks", dictionary.get(), "NOSUCHLABEL", "six"},
      {"upper-case words", upper_case.get(), "FA", "SIX"},
  };
  // SetUp turned messages off; the refusals are checked by their printed text, so the level has to
  // go up first.
  set_message_level(4);
  for (const Case &c : refused) {
    SCOPED_TRACE(c.what);
    // A new capture for each case keeps one refusal's message from satisfying the check of the
    // next. It is stopped before its text is read.
    OutputCapture capture;
    EXPECT_EQ(SetupForcedAlignmentForSentence(aligner.get(), c.dictionary, c.label, c.sentence), 0);
    capture.Stop();
    EXPECT_TRUE(capture.err().find("Couldn't set forced alignment grammar for sentence \"" + std::string(c.sentence) +
                                   "\" because \"VOXIRA_CANNOT_DO_DYNAMIC_ADD\"") != std::string::npos)
        << capture.err();
  }
}

}  // namespace
