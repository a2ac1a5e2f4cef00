/*
 * Checks how an n-gram model is read from its text and its compressed form, and how scores are
 * looked up afterwards. A test builds the file content with kTextHead or Compressed; Read writes
 * it to a temporary file, loads it and keeps the control and the captured messages for the checks.
 * Words are numbered from 1, and 0 means an unknown word. Scores are log10 values times about
 * 22.487, cut toward zero, so -1.0 becomes -22. A missing bigram is scored as the first word's
 * back-off plus the second word's unigram.
 */
#include "recognizer/ngram/lllm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <clocale>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/temp_dir.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

// The house header of a text model, ahead of the counts.
const std::string kTextHead = "first line\nnwtoken=5 unk.cnt=3\n\\data\\\n\\data\\\n";

// A compressed file built byte by byte.
class Compressed {
 public:
  // The counts go into the header as given and are not compared with what is appended later, so a
  // test can declare two bigrams and supply one. With the default scales a probability code c
  // means c / -5000, so 2500 is -0.5, and a back-off code means (c - 32000) / 10000, so 37000 is
  // +0.5.
  explicit Compressed(int n1, int n2, int n3, int neg_scale = -5000, int scale = 10000) {
    bytes_ = "COMPRESSED LLLM FILE V1.0\nMAX_VAL 64000 EOL 65535 OOPS 65534 NEG_SCALE " + std::to_string(neg_scale) +
             " SCALE " + std::to_string(scale) + " num_1grams " + std::to_string(n1) + " num_2grams " +
             std::to_string(n2) + " num_3grams " + std::to_string(n3) + " rest of line\n";
  }
  // Writes the low byte first on any host: 10000 is 0x2710 and goes out as 10 27. Bits above the
  // lowest 16 are lost.
  Compressed &Code(int c) {
    bytes_.push_back(static_cast<char>(c & 0xFF));
    bytes_.push_back(static_cast<char>(c >> 8 & 0xFF));
    return *this;
  }
  Compressed &Eol() { return Code(65535); }
  // Stores a full float in place of a 16-bit code: the header's OOPS number 65534 as a marker,
  // then the bit pattern, low byte first. For -0.25f, 0xBE800000, the bytes are FE FF 00 00 80 BE.
  Compressed &Single(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    Code(65534);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>(bits >> (8 * i) & 0xFF));
    return *this;
  }
  // The length takes one byte ahead of the letters and there is no terminator, so a word may have
  // at most 255 characters; 256 would be written as length 0.
  Compressed &Raw(const std::string &word) {
    bytes_.push_back(static_cast<char>(word.size()));
    bytes_ += word;
    return *this;
  }
  Compressed &Word(const std::string &word, int prob, int backoff) { return Raw(word).Code(prob).Code(backoff); }
  const std::string &bytes() const { return bytes_; }
  // Makes a file that stops inside a field. n must not exceed the current size, because the
  // unsigned difference would wrap to a huge length.
  Compressed &Cut(std::size_t n) {
    bytes_.resize(bytes_.size() - n);
    return *this;
  }

 private:
  std::string bytes_;
};

// Reads a model from the content, capturing the messages.
struct Read {
  // The capture covers the load alone, so messages of later lookups through Index or Bigram do not
  // reach err. The directory object is gone when the constructor returns, while the control stays
  // in use.
  Read(const std::string &content, int use_trigrams = 1) {
    TempDir dir;
    const std::string path = dir.Write("model.lm", content);
    OutputCapture capture;
    control = read_lllm_file(path.c_str(), use_trigrams);
    capture.Stop();
    err = capture.ErrLines();
  }
  ~Read() { free_lllm(control); }
  // A copy would hold the same control, and the second destructor would free it again.
  Read(const Read &) = delete;
  Read &operator=(const Read &) = delete;

  bool Said(const std::string &text) const {
    for (const auto &line : err) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  int Index(const char *word) const { return lllm_get_word_index(control, word); }
  // 12345 is a marker that no expected score equals, so a lookup that leaves the score alone also
  // fails the caller's comparison. The ASSERT macros are no option here, as they need a function
  // returning void.
  ScaledLogProb Bigram(const char *a, const char *b) const {
    ScaledLogProb score = 12345;
    EXPECT_EQ(lllm_get_bigram_reclog(control, Index(a), Index(b), &score), 1) << a << " " << b;
    return score;
  }
  ScaledLogProb Trigram(const char *a, const char *b, const char *c) const {
    ScaledLogProb score = 12345;
    EXPECT_EQ(get_trigram_reclog_internal(control, Index(a), Index(b), Index(c), &score), 1);
    return score;
  }
  std::string Messages() const {
    std::string all;
    for (const auto &line : err) all += line + "\n";
    return all;
  }

  LLLM_CONTROL *control = nullptr;
  std::vector<std::string> err;
};

class Lllm : public ::testing::Test {
 protected:
  // Level 3 lets through the INFO lines that some tests look for. Setting it before each test also
  // undoes the level 1 that BothFormsAgreeWithTheWriter leaves behind.
  void SetUp() override { set_message_level(3); }
};

TEST_F(Lllm, CompressedCodesDecodeAndTruncate) {
  // Unigram a: probability code 10000 (log10 -2.0), back-off 32000 (0); b: back-off 42000 (+1.0).
  Read r(Compressed(2, 0, 0).Word("a", 10000, 32000).Word("b", 10000, 42000).bytes());
  ASSERT_NE(r.control, nullptr) << r.Messages();
  // 10000 / -5000 is -2.0, and -2.0 * 22.487 = -44.97 is cut to -44, not rounded to -45.
  EXPECT_EQ(r.control->unigram_prob[1], -44);
  EXPECT_EQ(r.control->unigram_backoff[1], 0);
  EXPECT_EQ(r.control->unigram_backoff[2], 22);
  EXPECT_TRUE(r.Said("INFO: read_compressed_lllm_header: Compressed file: there are 2 ugrams, 0 bigrams, and 0 trigrams"));
  EXPECT_EQ(r.Bigram("b", "a"), 22 - 44);
}

TEST_F(Lllm, TextValuesAreTruncatedOneByOne) {
  Read r(kTextHead + "ngram 1=3\nngram 2=1\n\\1-grams:\n-1.0 a -0.3\n-1.2 b 0.0\n-2.5 c 0\n"
                     "\\2-grams:\n-0.5 b a 0.0\n");
  ASSERT_NE(r.control, nullptr) << r.Messages();
  ScaledLogProb score = 0;
  ASSERT_EQ(lllm_get_unigram_reclog(r.control, "a", &score), 1);
  EXPECT_EQ(score, -22);
  ASSERT_EQ(lllm_get_unigram_reclog(r.control, "c", &score), 1);
  EXPECT_EQ(score, -56);
  // bo(a) -0.3 gives -6 and uni(b) -1.2 gives -26: -32, not trunc(-33.7).
  EXPECT_EQ(r.Bigram("a", "b"), -32);
  // This bigram is stored, so its own -0.5 counts alone; backing off would give 0 - 22 = -22.
  EXPECT_EQ(r.Bigram("b", "a"), -11);
  EXPECT_TRUE(r.Said("INFO: read_lllm_file: there are 3 unknown word tokens"));
  EXPECT_TRUE(r.Said("INFO: read_lllm_file: there are 3 ugrams, 1 bigrams"));
}

TEST_F(Lllm, NumbersReadTheSameUnderACommaLocale) {
  // Copied into a string at once, because a later setlocale call may overwrite what the returned
  // pointer refers to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) GTEST_SKIP() << "no comma-decimal locale here";
  // A parser that followed the comma locale would stop at the point and read -2.5 as -2, giving
  // -44 in place of -56, and -0.3 as 0.
  Read r(kTextHead + "ngram 1=1 \\1-grams:\n-2.5 c -0.3\n");
  // Restored before the first ASSERT, which could otherwise leave the test with the whole process
  // in the other locale.
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_NE(r.control, nullptr) << r.Messages();
  EXPECT_EQ(r.control->unigram_prob[1], -56);
  EXPECT_EQ(r.control->unigram_backoff[1], -6);
}

TEST_F(Lllm, LookupsRefuseWhatIsNotThere) {
  Read r(kTextHead + "ngram 1=2\n\\1-grams:\n-1 a 0\n-1 b 0\n");
  ASSERT_NE(r.control, nullptr) << r.Messages();
  EXPECT_STREQ(lllm_get_wd(r.control, 2), "b");
  ScaledLogProb score = 7;
  OutputCapture capture;
  EXPECT_EQ(lllm_get_wd(r.control, 3), nullptr);
  EXPECT_EQ(lllm_get_wd(r.control, -1), nullptr);
  EXPECT_EQ(lllm_get_unigram_reclog(r.control, "zz", &score), 0);
  // Index 0 is the unknown word and 3 lies beyond the two words. Both are refused without a
  // message, as the captured list below shows.
  EXPECT_EQ(lllm_get_bigram_reclog(r.control, 0, 1, &score), 0);
  EXPECT_EQ(lllm_get_bigram_reclog(r.control, 1, 3, &score), 0);
  EXPECT_EQ(get_bi_internal(r.control, 1, 2, &score, nullptr), 0);
  EXPECT_EQ(get_tri_internal(r.control, 1, 2, 1, &score), 0);
  capture.Stop();
  EXPECT_EQ(score, 7);
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{"NON-FATAL ERROR: lllm_get_wd: Bad index 3 to lllm_get_wd",
                                                          "NON-FATAL ERROR: lllm_get_wd: Bad index -1 to lllm_get_wd",
                                                          "NON-FATAL ERROR: lllm_get_unigram_reclog: HELP! OOV WORD: zz"}));
}

TEST_F(Lllm, TextHeaderAndSectionFaultsFailTheRead) {
  // A sound section for two words, used where the fault lies elsewhere. With a count of 900 on top
  // of it the read is refused because so short a file cannot hold that many entries; 64001 is
  // refused for exceeding the limit of 64000 words.
  const std::string unis = "\\1-grams:\n-1 a 0\n-1 b 0\n";
  const struct {
    std::string content;
    std::string message;
  } cases[] = {
      {"x\nunk.cnt=3 \\data\\ \\data\\ ngram 1=2 " + unis, "failed looking for prefix nwtoken="},
      {"x\nnwtoken=5 \\data\\ \\data\\ ngram 1=2 " + unis, "failed looking for prefix unk.cnt="},
      {"x\nnwtoken= unk.cnt=3 \\data\\ \\data\\ ngram 1=2 " + unis, "nwtoken= string too short"},
      {"x\nnwtoken=-2 unk.cnt=3", "bad value (-2) for substring nwtoken= search which got nwtoken=-2"},
      {"x\nnwtoken=5 unk.cnt=3 \\data\\ ngram 1=2 " + unis, "failed looking for \\data\\"},
      {kTextHead + "1=2 " + unis, "Number of unigrams missing"},
      {kTextHead + "ngram 2=2 " + unis, "Out of sync--expected 1=NUMBER"},
      {kTextHead + "ngram 1=2 ngram x=1 " + unis, "Out of sync--expected 2=NUMBER"},
      {kTextHead + "ngram 1=2 ngram 2=1 ngram 1=1 " + unis, "Out of sync--expected 3=NUMBER"},
      {kTextHead + "ngram 1=2 -1 a 0 -1 b 0", "Failed looking for \\1-grams"},
      {kTextHead + "ngram 1=2 ngram 2=1 " + unis + "-1 a b 0", "Failed looking for \\2-grams"},
      // 0 bigrams: no trigram count is looked for, so the "ngram" is where the section is due.
      {kTextHead + "ngram 1=2 ngram 2=0 ngram 3=1 " + unis, "Failed looking for \\1-grams"},
      {kTextHead + "ngram 1=2 \\1-grams:\n-1 a\n-1 b 0\n", "unreadable or missing field"},
      {kTextHead + "ngram 1=2 \\1-grams:\n-1,5 a 0\n-1 b 0\n", "unreadable or missing field \"-1,5\""},
      {kTextHead + "ngram 1=2 \\1-grams:\nnan a 0\n-1 b 0\n", "unreadable or missing field \"nan\""},
      {kTextHead + "ngram 1=64001 " + unis, "64001 ugrams are more than the 64000 words"},
      {kTextHead + "ngram 1=900 " + unis, "cannot fit in the"},
      {kTextHead + "ngram 1=2 ngram 2=2000000000 " + unis, "cannot fit in the"},
      {kTextHead + "ngram 1=2 \\1-grams:\n-1 " + std::string(10001, 'w') + " 0\n", "Output buffer too small for word"},
      {kTextHead + "ngram 1=3 ngram 2=1 ngram 3=3 \\1-grams:\n-1 a 0\n-1 b 0\n-1 c 0\n\\2-grams:\n-1 a b 0\n"
                   "\\3-grams:\n-1 b a c\n-1 a b c\n-1 a a a\n",
       "PANIC: trigram table is not sorted"},
      {kTextHead + "ngram 1=3 ngram 2=1 ngram 3=3 \\1-grams:\n-1 a 0\n-1 b 0\n-1 c 0\n\\2-grams:\n-1 a b 0\n", "Failed looking for \\3-grams"},
  };
  for (const auto &c : cases) {
    Read r(c.content);
    EXPECT_EQ(r.control, nullptr) << c.message;
    EXPECT_TRUE(r.Said(c.message)) << "wanted: " << c.message << "\ngot:\n" << r.Messages();
  }
}

TEST_F(Lllm, ZeroBigramsReadNoBigrams) {
  Read r(kTextHead + "ngram 1=2 ngram 2=0 \\1-grams:\n-1 a -0.5\n-2 b 0\n");
  ASSERT_NE(r.control, nullptr) << r.Messages();
  EXPECT_FALSE(r.control->bigrams_initialized);
  // The parts are cut separately, -11 and -44, which makes -55; cutting the sum -2.5 at the end
  // would give -56.
  EXPECT_EQ(r.Bigram("a", "b"), -11 - 44);
}

TEST_F(Lllm, BigramsWithUnknownWordsAreDroppedQuietly) {
  Read r(kTextHead + "ngram 1=2 ngram 2=2 \\1-grams:\n-1 a -0.5\n-2 b 0\n\\2-grams:\n-0.1 a zz 0\n-0.2 a b 0.5\n");
  ASSERT_NE(r.control, nullptr) << r.Messages();
  EXPECT_FALSE(r.Said("zz"));
  // -0.2 gives the stored -4. Backing off would give -11 - 44 = -55, so the bigram after the
  // dropped one was really read.
  EXPECT_EQ(r.Bigram("a", "b"), -4);
  ScaledLogProb score = 0;
  ScaledLogProb backoff = 0;
  ASSERT_EQ(get_bi_internal(r.control, r.Index("a"), r.Index("b"), &score, &backoff), 1);
  EXPECT_EQ(backoff, 11);
}

TEST_F(Lllm, TrigramsAreReadOnlyWhenAsked) {
  // Unsorted on purpose: with trigrams off the section is not even looked at.
  const std::string content = kTextHead + "ngram 1=3 ngram 2=2 ngram 3=2 \\1-grams:\n-1 a -0.1\n-1 b -0.2\n-1 c 0\n"
                              "\\2-grams:\n-0.5 a b -0.3\n-0.7 b c 0\n\\3-grams:\n-0.25 b c a\n-0.125 a b c\n";
  Read off(content, 0);
  ASSERT_NE(off.control, nullptr) << off.Messages();
  EXPECT_FALSE(off.control->trigrams_initialized);
  // Back-off of (a, b) -0.3 gives -6, plus the stored bigram (b, c) -0.7 giving -15.
  EXPECT_EQ(off.Trigram("a", "b", "c"), -6 - 15);
  // The same content fails with trigrams on: (b, c, a) has the indices 2 3 1 and stands before (a,
  // b, c) with 1 2 3.
  Read on(content, 1);
  EXPECT_EQ(on.control, nullptr);
  EXPECT_TRUE(on.Said("PANIC: trigram table is not sorted"));
}

TEST_F(Lllm, TrigramScoresBackOffInTwoSteps) {
  // Trigrams with a word that is no unigram are dropped, the first word included.
  Read r(kTextHead + "ngram 1=3 ngram 2=2 ngram 3=3 \\1-grams:\n-1 a -0.1\n-1 b -0.2\n-2 c 0\n"
                     "\\2-grams:\n-0.5 a b -0.3\n-0.7 b c 0\n\\3-grams:\n-0.125 a b c\n-0.5 zz a b\n-0.5 c zz b\n");
  // Three trigrams are declared and one is kept, yet the read succeeds. The compressed form is
  // stricter: an unknown word code there fails the read.
  ASSERT_NE(r.control, nullptr) << r.Messages();
  EXPECT_EQ(r.Trigram("a", "b", "c"), -2);
  // (a, b, a): bo(a, b) -6 plus bigram (b, a) backed off: bo(b) -4 plus uni(a) -22.
  EXPECT_EQ(r.Trigram("a", "b", "a"), -6 - 4 - 22);
  // (c, b, c): no bigram (c, b), so the bigram (b, c) alone.
  EXPECT_EQ(r.Trigram("c", "b", "c"), -15);
}

TEST_F(Lllm, TextLowersWordsCompressedKeepsCase) {
  Read text(kTextHead + "ngram 1=2 \\1-grams:\n-1 Hello 0\n-1 WORLD 0\n");
  ASSERT_NE(text.control, nullptr) << text.Messages();
  EXPECT_EQ(text.Index("hello"), 1);
  EXPECT_EQ(text.Index("Hello"), 0);
  EXPECT_STREQ(lllm_get_wd(text.control, 2), "world");
  Read compressed(Compressed(2, 0, 0).Word("Hello", 5000, 32000).Word("world", 5000, 32000).bytes());
  ASSERT_NE(compressed.control, nullptr) << compressed.Messages();
  EXPECT_EQ(compressed.Index("Hello"), 1);
  EXPECT_EQ(compressed.Index("hello"), 0);
}

// Unigram a is -1.0, scaled -22, and b is -2.0, scaled -44, both with back-off 0. Returning by
// value gives the caller a file of its own to extend.
Compressed TwoWords(int n2, int n3) { return Compressed(2, n2, n3).Word("a", 5000, 32000).Word("b", 10000, 32000); }

// A bigram row is the first word's code, then second word, probability and back-off for its
// entries; one Eol closes the row and another the section. Trigrams give the first and the second
// word, then pairs of third word and probability. Three Eols close them: one for the third words,
// one for the second words, one for the section.
TEST_F(Lllm, CompressedSectionsRead) {
  // Bigram (a, b) -0.5 / back-off +0.5; trigrams (a, b, a) and (a, b, b) given as singles.
  Read r(TwoWords(1, 2).Code(1).Code(2).Code(2500).Code(37000).Eol().Eol()
             .Code(1).Code(2).Code(1).Single(-0.25f).Code(2).Single(-3.0f).Eol().Eol().Eol().bytes());
  ASSERT_NE(r.control, nullptr) << r.Messages();
  EXPECT_TRUE(r.err.empty() || !r.Said("WARNING")) << r.Messages();
  ScaledLogProb score = 0;
  ScaledLogProb backoff = 0;
  ASSERT_EQ(get_bi_internal(r.control, 1, 2, &score, &backoff), 1);
  EXPECT_EQ(score, -11);
  EXPECT_EQ(backoff, 11);
  EXPECT_EQ(r.Trigram("a", "b", "a"), -5);
  EXPECT_EQ(r.Trigram("a", "b", "b"), -67);
  // (b, a, b): no bigram (b, a); bigram (a, b) stored.
  EXPECT_EQ(r.Trigram("b", "a", "b"), -11);
}

// With zero bigrams the bigram section is left out altogether, end markers included, and the
// trigrams follow the words directly.
TEST_F(Lllm, CompressedTrigramsNeedNoBigrams) {
  Read r(TwoWords(0, 1).Code(2).Code(1).Code(2).Code(2500).Eol().Eol().Eol().bytes());
  ASSERT_NE(r.control, nullptr) << r.Messages();
  EXPECT_EQ(r.Trigram("b", "a", "b"), -11);
  Read off(TwoWords(0, 1).Code(2).Code(1).Code(2).Code(2500).Eol().Eol().Eol().bytes(), 0);
  ASSERT_NE(off.control, nullptr) << off.Messages();
  // Without trigrams: back-off of a (0) plus the unigram b (-2.0).
  EXPECT_EQ(off.Trigram("b", "a", "b"), -44);
}

TEST_F(Lllm, CompressedFaultsFailTheRead) {
  // Word codes must lie between 1 and the number of unigrams, 2 in TwoWords, so 0 and 3 both fail.
  // A row that ends before its first entry is a fault, and so is a section that ends before its
  // declared count is reached. EOL and OOPS must differ, or 65535 would have two meanings. Cut(2)
  // leaves two of a float's four bytes.
  const struct {
    std::string content;
    std::string message;
  } cases[] = {
      {"COMPRESSED LLLM FILE V1.0\nMAX_VAL 64000 EOL\n", "Botch in reading header"},
      {"COMPRESSED LLLM FILE V1.0\nMAX_VAL 64000 EOL 65535 OOPS 65534 NEG_SCALE 0 SCALE 1 num_1grams 0 "
       "num_2grams 0 num_3grams 0\n",
       "Botch in reading header"},
      {"COMPRESSED LLLM FILE V1.0\nMAX_VAL 64000 EOL 65535 OOPS 65535 NEG_SCALE -5000 SCALE 10000 num_1grams 0 "
       "num_2grams 0 num_3grams 0\n",
       "Botch in reading header"},
      {Compressed(64001, 0, 0).bytes(), "64001 ugrams are more than the 64000 words"},
      {Compressed(3, 0, 0).Word("a", 1, 1).bytes(), "cannot fit in the"},
      {Compressed(1, 100000, 0).Word("a", 1, 1).bytes(), "cannot fit in the"},
      {TwoWords(1, 0).Code(3).Code(1).Code(1).Code(1).Eol().Eol().bytes(), "word code 3 is not a unigram index (1 .. 2)"},
      {TwoWords(1, 0).Code(1).Code(0).Code(1).Code(1).Eol().Eol().bytes(), "word code 0 is not a unigram index"},
      {TwoWords(1, 0).Code(1).Eol().Code(1).Code(1).Code(1).Eol().Eol().bytes(), "Problem in 2gram table"},
      // The end markers come after one of two bigrams.
      {TwoWords(2, 0).Code(1).Code(2).Code(1).Code(1).Eol().Eol().Eol().Eol().bytes(), "the bigrams end after 1 of 2"},
      {TwoWords(1, 1).Code(1).Code(2).Code(1).Code(1).Eol().Eol().Code(1).Eol().Code(1).Code(1).Eol().Eol().Eol().bytes(),
       "Problem in 3gram table"},
      {TwoWords(1, 1).Code(1).Code(2).Code(1).Code(1).Eol().Eol().Code(1).Code(2).Code(9).Code(1).Eol().Eol().Eol().bytes(),
       "word code 9 is not a unigram index"},
      {TwoWords(1, 2).Code(1).Code(2).Code(1).Code(1).Eol().Eol().Code(1).Code(2).Code(1).Code(1).Eol().Eol().Eol().Eol()
           .bytes(),
       "the trigrams end after 1 of 2"},
      {TwoWords(1, 2).Code(1).Code(2).Code(1).Code(1).Eol().Eol().Code(2).Code(2).Code(1).Code(1).Eol().Eol()
           .Code(1).Code(2).Code(1).Code(1).Eol().Eol().Eol().bytes(),
       "PANIC: trigram table is not sorted"},
      {Compressed(1, 0, 0).Raw("a").Code(1).Single(-1.0f).Cut(2).bytes(), "ERROR READING FILE"},
      {Compressed(1, 0, 0).Raw("abcdefgh").Code(1).bytes(), "unexpected end of the file"},
  };
  for (const auto &c : cases) {
    Read r(c.content);
    EXPECT_EQ(r.control, nullptr) << c.message;
    EXPECT_TRUE(r.Said(c.message)) << "wanted: " << c.message << "\ngot:\n" << r.Messages();
  }
}

TEST_F(Lllm, OverlongTrigramRowFailsTheRead) {
  constexpr int kRow = 400001;
  // The declared count equals the row length, so the file agrees with its header and the length of
  // the row is what gets refused.
  Compressed file = TwoWords(1, kRow);
  file.Code(1).Code(2).Code(1).Code(1).Eol().Eol().Code(1).Code(2);
  // The model has two words, so the third word alternates: a for even i, b for odd i. The last, i
  // = 400000, is an a, in keeping with the (a b a) of the message.
  for (int i = 0; i < kRow; ++i) file.Code(1 + i % 2).Code(1);
  file.Eol().Eol().Eol();
  Read r(file.bytes());
  EXPECT_EQ(r.control, nullptr);
  EXPECT_TRUE(r.Said("PANIC: Row Size Overflow in read_tris (a b a)")) << r.Messages();
}

// The values come as singles, since a code for -2000 would have to be -2000 * -5000 = 10000000.
// One Eol then closes the row, and the 7 stands where the section's own Eol belongs, which brings
// warning #2 but does not fail the read.
TEST_F(Lllm, CompressedWarningsKeepTheModel) {
  // Bigram values of log10 -2000 and +2000 do not fit 16 bits: clamped, not wrapped into the other sign.
  Read r(TwoWords(1, 0).Code(1).Code(2).Single(-2000.0f).Single(2000.0f).Eol().Code(7).bytes());
  ASSERT_NE(r.control, nullptr) << r.Messages();
  ScaledLogProb score = 0;
  ScaledLogProb backoff = 0;
  ASSERT_EQ(get_bi_internal(r.control, 1, 2, &score, &backoff), 1);
  // -2000 scales to -44974; wrapped to 16 bits it would come out as +20562.
  EXPECT_EQ(score, -32768);
  EXPECT_EQ(backoff, 32767);
  EXPECT_TRUE(r.Said("WARNING: read_bis: probability -44974 of bigram (a b) clamped to -32768")) << r.Messages();
  EXPECT_TRUE(r.Said("WARNING: read_bis: back-off 44974 of bigram (a b) clamped to 32767"));
  EXPECT_TRUE(r.Said("WARNING: read_bis: Out of sync at end of bis, #2"));
  EXPECT_FALSE(r.Said("#1"));
}

TEST(LllmDeathTest, ReadingAnUnfrozenTableIsAProgramFault) {
  // Built by hand, without the reader. next_free_index 3 stands for a model of two words, and the
  // flag takes the lookup past the plain answer 0 of a model without bigrams, on to the check of
  // the table itself.
  LLLM_CONTROL control;
  control.next_free_index = 3;
  control.bigrams_initialized = true;
  ScaledLogProb score = 0;
  EXPECT_DEATH(get_bi_internal(&control, 1, 2, &score, nullptr), "PANIC: trying to read from  a bigram hashtable that isn't frozen");
}

// Read cannot be used here, because it writes its content to a file before loading. Comparing the
// whole list also rules out a second message.
TEST_F(Lllm, MissingFileIsReported) {
  OutputCapture capture;
  EXPECT_EQ(read_lllm_file("/nonexistent/model.lm", 1), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), std::vector<std::string>{
                                    "NON-FATAL ERROR: read_lllm_file: couldn't open /nonexistent/model.lm: No such file or directory"});
}

// The writer estimates a model, writes both forms and its own expected scores; both readers must
// agree with it on every stored n-gram and on the random back-off queries.
TEST_F(Lllm, BothFormsAgreeWithTheWriter) {
  TempDir dir;
  std::string sentences;
  std::uint32_t state = 7;
  const char *words[] = {"zero", "one", "two", "three", "four", "five", "six", "seven"};
  for (int s = 0; s < 60; ++s) {
    // Only a starting point, as w moves before a word is written. At first w is 7; the next state
    // is 3429651764, whose upper half 52332 is divisible by 4, so w jumps to (state >> 8) % 8 = 5
    // and the text starts with "five".
    int w = static_cast<int>(state % 8);
    const int length = 2 + s % 5;
    for (int i = 0; i < length; ++i) {
      state = state * 1103515245u + 12345u;
      // A Markov chain: mostly the next word up, sometimes a jump.
      w = (state >> 16) % 4 == 0 ? static_cast<int>((state >> 8) % 8) : (w + 1) % 8;
      sentences += std::string(i ? " " : "") + words[w];
    }
    sentences += "\n";
  }
  const std::string input = dir.Write("sentences.txt", sentences);
  const std::string text = dir.File("model.txt");
  const std::string compressed = dir.File("model.bin");
  const std::string expected = dir.File("expected.txt");
  const std::string command = "python3 " MIVRA_TEST_DATA_DIR "/../../tools/ngram/ngram_model.py --sentences " + input +
                              " --text " + text + " --compressed " + compressed + " --expected " + expected +
                              " --queries 200 --seed 3";
  ASSERT_EQ(std::system(command.c_str()), 0);
  set_message_level(1);
  LLLM_CONTROL *models[2] = {read_lllm_file(text.c_str(), 1), read_lllm_file(compressed.c_str(), 1)};
  ASSERT_NE(models[0], nullptr);
  ASSERT_NE(models[1], nullptr);
  std::ifstream in(expected);
  std::string line;
  int checked[4] = {0, 0, 0, 0};
  bool singles = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int order = 0;
    fields >> order;
    // Keeps the indexing of w, idx and checked in range; a line that does not start with a number
    // leaves order at 0 and stops the test.
    ASSERT_TRUE(order >= 1 && order <= 3) << line;
    std::string w[3];
    for (int i = 0; i < order; ++i) fields >> w[i];
    ScaledLogProb want = 0;
    fields >> want;
    for (LLLM_CONTROL *model : models) {
      ScaledLogProb got = 12345;
      int idx[3];
      // Indices come from the model being asked, so the two forms need not number their words
      // alike.
      for (int i = 0; i < order; ++i) idx[i] = lllm_get_word_index(model, w[i].c_str());
      int ok = 0;
      if (order == 1) ok = lllm_get_unigram_reclog(model, w[0].c_str(), &got);
      if (order == 2) ok = lllm_get_bigram_reclog(model, idx[0], idx[1], &got);
      if (order == 3) ok = get_trigram_reclog_internal(model, idx[0], idx[1], idx[2], &got);
      ASSERT_EQ(ok, 1) << line;
      EXPECT_EQ(got, want) << line << (model == models[0] ? " (text)" : " (compressed)");
    }
    // -1000 corresponds to about log10 -44, while -99 scales to about -2226, so only extreme
    // values set the flag.
    singles = singles || want < -1000;
    ++checked[order];
  }
  EXPECT_TRUE(singles);  // <s> at log10 -99 has no 16-bit code
  // A nearly empty file of expected scores would pass the loop unnoticed; these minimum counts
  // prevent that.
  EXPECT_GT(checked[1], 5);
  EXPECT_GT(checked[2], 100);
  EXPECT_GT(checked[3], 100);
  free_lllm(models[0]);
  free_lllm(models[1]);
}

}  // namespace
