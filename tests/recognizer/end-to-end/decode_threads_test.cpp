// Recognizer objects over one package on several threads: each thread's answers are the answers
// of the same utterances decoded on one thread, whether the objects have pools of their own or
// share one pool (and with it the static nodes, phonetic models, hypothesis storage and tag
// chunks). The ThreadSanitizer build runs these too.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "recognizer/pass/pass_engines.h"
#include "support/package_decoding.h"
#include "support/sanitized.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

// Under the sanitizers a few utterances a thread are enough to interleave the threads' decodes.
constexpr int kPerThread = kSanitized ? 8 : 50;

class DecodeThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    PassInstallEngines(nullptr);
    set_message_level(0);
    list_ = ReadCorpus(CorpusDir("digits-eval"), 4 * kPerThread);
    ASSERT_EQ(static_cast<int>(list_.size()), 4 * kPerThread) << "build the mivra_e2e_corpus target";
    for (const Utterance &u : list_) samples_.push_back(ReadSamples(CorpusDir("digits-eval"), 16000, u.name));
    int status = 0;
    config_ = PackageConfig("digits-16k", GrammarNodes("digits", "digits-16k"), {}, &status);
    ASSERT_NE(config_, nullptr) << status;
    // The single-threaded answers.
    PackageRecognizer recognizer(config_.get());
    ASSERT_TRUE(recognizer.ok()) << recognizer.status();
    for (const Samples &s : samples_) expected_.push_back(recognizer.Decode(s));
    for (const Answer &a : expected_) ASSERT_EQ(a.text.rfind('<', 0), std::string::npos) << a.text;
  }
  void TearDown() override { set_message_level(4); }

  // Decodes utterances [first, first + count) on the calling thread.
  static void DecodeRange(PackageRecognizer *recognizer, const std::vector<Samples> *samples, int first, int count,
                          std::vector<Answer> *out) {
    for (int i = first; i < first + count; ++i) out->push_back(recognizer->Decode((*samples)[static_cast<std::size_t>(i)]));
  }

  void ExpectAnswers(const std::vector<Answer> &got, int first) {
    ASSERT_EQ(static_cast<int>(got.size()), kPerThread);
    for (int i = 0; i < kPerThread; ++i) {
      const Answer &want = expected_[static_cast<std::size_t>(first + i)];
      const Answer &a = got[static_cast<std::size_t>(i)];
      EXPECT_EQ(a.text, want.text) << list_[static_cast<std::size_t>(first + i)].name;
      EXPECT_EQ(a.probability, want.probability) << list_[static_cast<std::size_t>(first + i)].name;
      EXPECT_EQ(a.frames, want.frames) << list_[static_cast<std::size_t>(first + i)].name;
    }
  }

  std::vector<Utterance> list_;
  std::vector<Samples> samples_;
  std::vector<Answer> expected_;
  ConfigPtr config_;
};

TEST_F(DecodeThreads, FourRecognizersWithPoolsOfTheirOwnAnswerAsOnOneThread) {
  std::vector<std::unique_ptr<PackageRecognizer>> recognizers;
  for (int i = 0; i < 4; ++i) {
    recognizers.push_back(std::make_unique<PackageRecognizer>(config_.get()));
    ASSERT_TRUE(recognizers.back()->ok());
  }
  std::vector<std::vector<Answer>> answers(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back(DecodeRange, recognizers[static_cast<std::size_t>(i)].get(), &samples_, i * kPerThread,
                         kPerThread, &answers[static_cast<std::size_t>(i)]);
  for (std::thread &t : threads) t.join();
  for (int i = 0; i < 4; ++i) ExpectAnswers(answers[static_cast<std::size_t>(i)], i * kPerThread);
}

TEST_F(DecodeThreads, TwoRecognizersOfOnePoolAnswerAsOnOneThread) {
  ResourcePool pool;
  PackageRecognizer first(config_.get(), &pool), second(config_.get(), &pool);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  std::vector<Answer> a, b;
  // Both threads decode the same utterances at once, so that they walk the shared networks and
  // models together.
  std::thread one(DecodeRange, &first, &samples_, 0, kPerThread, &a);
  std::thread two(DecodeRange, &second, &samples_, 0, kPerThread, &b);
  one.join();
  two.join();
  ExpectAnswers(a, 0);
  ExpectAnswers(b, 0);
}

}  // namespace
