/*
 * Exercises pronunciation scoring end to end and step by step. Create builds a scoring object from
 * a configuration file and a set of recogniser settings, Score runs a result and a segmentation
 * through it, and the getters then read what the object kept: phone-weighted posteriors, tree
 * grades, rescaled word grades and its own copy of the segmentation. Other tests fill a
 * PronScoring by hand to run smoothing or rescaling alone. The rest cover creation: which bad
 * settings refuse it, and which, such as a faulty priors file, leave a usable object and a
 * warning.
 */
#include "client/scoring/pron_scoring.h"

#include <gtest/gtest.h>

#include <string>

#include "scoring_fixture.h"
#include "support/capture.h"
#include "utilities/voxira_status.h"

namespace {

using namespace mivra_test;

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

struct Created {
  ScoringPtr scoring;
  int status = -1;
  std::string out, err;
};

// The default record is a setting that creation cannot do without. The recogniser's configuration
// is released on return, so the scoring object must not depend on it later. Output is read after
// Stop so that the messages of the whole creation are there.
Created Create(const std::string &config_file, const ConfigRecords &rec = {{"rec.SegmentResults", "1"}}) {
  ConfigPtr rec_config = MakeConfig(rec);
  OutputCapture capture;
  Created created;
  created.scoring.reset(ScoringInitializeFile(config_file.c_str(), rec_config.get(), &created.status));
  capture.Stop();
  created.out = capture.out();
  created.err = capture.err();
  return created;
}

struct Scored {
  int status = -1;
  std::string out, err;
};

Scored Score(PronScoring *scoring, RecResult *result, SegmentInfo *segmentation) {
  OutputCapture capture;
  Scored scored;
  scored.status = ScorePronunciation(scoring, result, segmentation);
  // Flushed before Stop, or text still in the stdio buffer would be missing from out.
  std::fflush(stdout);
  capture.Stop();
  scored.out = capture.out();
  scored.err = capture.err();
  return scored;
}

// [-pau-, a word of two phones at -2, a word of three at -4, -pau-].
SegmentInfo *TwoWordSegmentation() {
  // The words weigh 2 and 3 phones, so a phone-weighted mean differs from a plain one: -3.2 and
  // not -3.
  return MakeSegmentation({{"-pau-", {}}, {"hello", {-2, -2}}, {"world", {-4, -4, -4}}, {"-pau-", {}}});
}

TEST(PronScoring, TwoWordsGetPosteriorsGradesAndRescaledScores) {
  ScoringFiles files;
  Created c = Create(files.config());
  ASSERT_NE(c.scoring, nullptr) << c.err;
  EXPECT_EQ(c.status, VOXIRA_OK);
  EXPECT_EQ(c.scoring->highest_grade, 5);
  SegmentationPtr segmentation(TwoWordSegmentation());
  ResultPtr result(MakeResult("hello world", 2));
  Scored s = Score(c.scoring.get(), result.get(), segmentation.get());
  ASSERT_EQ(s.status, VOXIRA_OK) << s.err;

  PronScoring *p = c.scoring.get();
  int n = 0;
  EXPECT_EQ(ScoringGetNumWords(p, &n), VOXIRA_OK);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(p->words[0].num_phones, 2);
  EXPECT_EQ(p->words[1].num_phones, 3);
  EXPECT_EQ(p->total_phones, 5);
  float value = 0;
  EXPECT_EQ(ScoringGetRawWordPosterior(p, 0, &value), VOXIRA_OK);
  EXPECT_FLOAT_EQ(value, -2.0f);
  // Smoothing is off by default, so this equals the raw posterior.
  EXPECT_EQ(ScoringGetWordPosterior(p, 1, &value), VOXIRA_OK);
  EXPECT_FLOAT_EQ(value, -4.0f);
  // (2 x -2 + 3 x -4) / 5 = -3.2; pauses carry no weight.
  EXPECT_EQ(ScoringGetSentencePosterior(p, &value), VOXIRA_OK);
  EXPECT_FLOAT_EQ(value, -3.2f);
  // -2 grades 5, -4 grades 3, the sentence's -3.2 grades 3.
  EXPECT_EQ(ScoringGetSentenceScore(p, &value), VOXIRA_OK);
  EXPECT_FLOAT_EQ(value, 3.0f);
  // The raw and smoothed grades keep what the tree gave; the grade read by ScoringGetWordScore is
  // the one that gets rescaled.
  EXPECT_EQ(ScoringGetRawWordScore(p, 0, &value), VOXIRA_OK);
  EXPECT_FLOAT_EQ(value, 5.0f);
  EXPECT_EQ(ScoringGetSmoothedWordScore(p, 1, &value), VOXIRA_OK);
  EXPECT_FLOAT_EQ(value, 3.0f);
  // A = (2 x 5 + 3 x 3) / 5 = 3.8 lies 0.8 above S = 3: both grades move down by 0.8.
  EXPECT_EQ(ScoringGetWordScore(p, 0, &value), VOXIRA_OK);
  EXPECT_NEAR(value, 4.2f, 1e-5);
  EXPECT_EQ(ScoringGetWordScore(p, 1, &value), VOXIRA_OK);
  EXPECT_NEAR(value, 2.2f, 1e-5);
  EXPECT_TRUE(Contains(s.out, "Total non-pause phones = 5, Sentence score -3.20\n")) << s.out;
  EXPECT_TRUE(Contains(s.out, "Word[1] =                world ( 3 phones ) posterior: -4.00 word_grade: 2.20\n"))
      << s.out;
  EXPECT_TRUE(Contains(s.err, "Re-scaling word scores...")) << s.err;

  // The phrase over both words is the tree score of their phone-weighted posterior, -3.2.
  EXPECT_EQ(ScoringGetPhraseScore(p, 0, 1, &value), VOXIRA_OK);
  EXPECT_FLOAT_EQ(value, 3.0f);
  // A phrase grade comes straight from the tree: the first word alone gives 5 here, although its
  // rescaled grade is 4.2.
  EXPECT_EQ(ScoringGetPhraseScore(p, 0, 0, &value), VOXIRA_OK);
  EXPECT_FLOAT_EQ(value, 5.0f);

  // Word timing of the scored copy: word 1 spans frames 8 to 16.
  Segment *segment = nullptr;
  ASSERT_EQ(ScoringGetWordSegment(p, 1, &segment), VOXIRA_OK);
  int frames = 0;
  EXPECT_EQ(ScoringGetWordStart(p, segment, &frames), VOXIRA_OK);
  EXPECT_EQ(frames, 8);
  EXPECT_EQ(ScoringGetWordEnd(p, segment, &frames), VOXIRA_OK);
  EXPECT_EQ(frames, 16);
  EXPECT_EQ(ScoringGetWordDuration(p, segment, &frames), VOXIRA_OK);
  EXPECT_EQ(frames, 9);
  // The sentence counts the pauses too: the last word ends at frame 16, and frames 17 and 18 are
  // the closing pause.
  EXPECT_EQ(ScoringGetSentenceDuration(p, &frames), VOXIRA_OK);
  EXPECT_EQ(frames, 19);
  int index = 5;
  // Positions in the segmentation include pauses and scored word indices do not, so position 2 is
  // scored word 1.
  EXPECT_EQ(ScoringGetScoredWordIndex(p, 2, &index), VOXIRA_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(ScoringGetScoredWordIndex(p, 0, &index), VOXIRA_ERROR);  // a pause
  EXPECT_EQ(index, -1);
  EXPECT_EQ(ScoringGetScoredWordIndex(p, 4, &index), VOXIRA_ARGUMENT_OUT_OF_RANGE);
  EXPECT_EQ(ScoringGetSegmentationWord(p, 3, &segment), VOXIRA_OK);
  EXPECT_EQ(segment->name, "-pau-");
  EXPECT_EQ(ScoringGetSegmentationWord(p, 4, &segment), VOXIRA_ERROR);
  // The copy is the object's own: the host's segmentation can go.
  segmentation.reset();
  EXPECT_EQ(ScoringGetWordSegment(p, 0, &segment), VOXIRA_OK);
  EXPECT_EQ(segment->name, "hello");
}

TEST(PronScoring, WordGettersRefuseIndicesOutsideTheWords) {
  ScoringFiles files;
  Created c = Create(files.config());
  ASSERT_NE(c.scoring, nullptr) << c.err;
  SegmentationPtr segmentation(TwoWordSegmentation());
  ResultPtr result(MakeResult("hello world", 2));
  ASSERT_EQ(Score(c.scoring.get(), result.get(), segmentation.get()).status, VOXIRA_OK);
  using Getter = int (*)(PronScoring *, int, float *);
  // Index 2 equals the word count, the first value that is too high. A refused getter still writes
  // -1 over the caller's 7, so a caller that ignores the status does not read an old value.
  for (Getter getter : {ScoringGetRawWordPosterior, ScoringGetWordPosterior, ScoringGetRawWordScore,
                        ScoringGetSmoothedWordScore, ScoringGetWordScore}) {
    for (int word : {2, -1}) {
      float value = 7.0f;
      EXPECT_EQ(getter(c.scoring.get(), word, &value), VOXIRA_ARGUMENT_OUT_OF_RANGE);
      EXPECT_FLOAT_EQ(value, -1.0f);
    }
    EXPECT_EQ(getter(c.scoring.get(), 0, nullptr), VOXIRA_ERROR);
  }
  // The last two pairs are in the wrong order as well, 2 > 1 and 0 > -1, yet they must give the
  // range message; the order message is expected for two indices that both lie in range.
  struct Phrase {
    int first, last;
    const char *message;
  } phrases[] = {{1, 0, "first word index > last word index (1 > 0)"},
                 {2, 1, "first word index 2 out of range [0, 2)!"},
                 {0, -1, "last word index -1 out of range [0, 2)!"}};
  for (const Phrase &phrase : phrases) {
    float value = 7.0f;
    OutputCapture capture;
    EXPECT_EQ(ScoringGetPhraseScore(c.scoring.get(), phrase.first, phrase.last, &value), VOXIRA_ARGUMENT_OUT_OF_RANGE);
    capture.Stop();
    EXPECT_FLOAT_EQ(value, -1.0f);
    EXPECT_TRUE(Contains(capture.err(), phrase.message)) << capture.err();
  }
  Segment *segment = nullptr;
  // The segment getter answers a bad word index with VOXIRA_ERROR, unlike the value getters above.
  EXPECT_EQ(ScoringGetWordSegment(c.scoring.get(), 2, &segment), VOXIRA_ERROR);
  // The buffer starts uninitialised, so the empty string below shows that a failed call still
  // terminates it.
  char name[8];
  EXPECT_EQ(ScoringGetPhoneName(c.scoring.get(), 0, name, sizeof name), VOXIRA_ERROR);  // no priors file
  EXPECT_STREQ(name, "");
}

TEST(PronScoring, WordCountsMustAgreeUnlessTheSentenceWasRejected) {
  ScoringFiles files;
  Created c = Create(files.config());
  ASSERT_NE(c.scoring, nullptr) << c.err;
  SegmentationPtr segmentation(TwoWordSegmentation());
  // The segmentation's pauses are not counted, so 2 scored words meet 3 recognised ones.
  ResultPtr three(MakeResult("hello big world", 3));
  Scored s = Score(c.scoring.get(), three.get(), segmentation.get());
  EXPECT_EQ(s.status, VOXIRA_ERROR);
  EXPECT_TRUE(Contains(s.err, "Number of words in segmentation (2) and RecResult (3) disagrees!")) << s.err;
  EXPECT_TRUE(Contains(s.err, "Couldn't compute word mapping because")) << s.err;

  // Only pauses against a rejected result: a warning, no words, posterior 0 rather than 0 / 0.
  SegmentationPtr pauses(MakeSegmentation({{"-pau-", {}}, {"@reject", {}}}));
  // @reject counts as a pause word, so zero scored words face zero recognised ones and the counts
  // agree.
  ResultPtr rejected(MakeResult("", 0));
  s = Score(c.scoring.get(), rejected.get(), pauses.get());
  EXPECT_EQ(s.status, VOXIRA_OK) << s.err;
  EXPECT_TRUE(Contains(s.err, "Scoring a rejected sentence (0 words in RecResult)!")) << s.err;
  int n = 5;
  EXPECT_EQ(ScoringGetNumWords(c.scoring.get(), &n), VOXIRA_OK);
  EXPECT_EQ(n, 0);
  float value = 1.0f;
  ScoringGetSentencePosterior(c.scoring.get(), &value);
  EXPECT_EQ(value, 0.0f);

  // A scored word without phones has posterior 0, not a division by zero.
  SegmentationPtr bare(MakeSegmentation({{"hello", {}}, {"world", {-4}}}));
  ResultPtr two(MakeResult("hello world", 2));
  ASSERT_EQ(Score(c.scoring.get(), two.get(), bare.get()).status, VOXIRA_OK);
  EXPECT_EQ(ScoringGetRawWordPosterior(c.scoring.get(), 0, &value), VOXIRA_OK);
  EXPECT_EQ(value, 0.0f);
  ScoringGetSentencePosterior(c.scoring.get(), &value);
  // The word without phones has weight 0 and leaves the mean to the other word: 1 x -4 / 1.
  EXPECT_FLOAT_EQ(value, -4.0f);
}

TEST(PronScoring, MissingInputsAndIncompleteSegmentationsAreRefused) {
  ScoringFiles files;
  Created c = Create(files.config());
  ASSERT_NE(c.scoring, nullptr) << c.err;
  SegmentationPtr segmentation(TwoWordSegmentation());
  ResultPtr result(MakeResult("hello world", 2));
  // A null scoring object counts as scoring being switched off, so it gives a message and
  // VOXIRA_OK, while a missing result or segmentation is an error.
  Scored s = Score(nullptr, result.get(), segmentation.get());
  EXPECT_EQ(s.status, VOXIRA_OK);
  EXPECT_TRUE(Contains(s.err, "Not performing scoring!"));
  s = Score(c.scoring.get(), nullptr, segmentation.get());
  EXPECT_EQ(s.status, VOXIRA_ERROR);
  EXPECT_TRUE(Contains(s.err, "Missing RecResult, Not performing scoring!"));
  s = Score(c.scoring.get(), result.get(), nullptr);
  EXPECT_EQ(s.status, VOXIRA_ERROR);
  EXPECT_TRUE(Contains(s.err, "Missing SegmentInfo, Not performing scoring!"));

  // An empty result keeps its own status code on the way out through the pipeline.
  ResultPtr empty(RecResultNew());
  s = Score(c.scoring.get(), empty.get(), segmentation.get());
  EXPECT_EQ(s.status, VOXIRA_RECRESULT_EMPTY);
  EXPECT_TRUE(Contains(s.err, "Couldn't get sentence confidence score because")) << s.err;

  SegmentationPtr open(SegmentInfoNew(4));
  // Adding a word is not enough: without SegmentInfoSetComplete the sentence probability cannot be
  // read and scoring stops there.
  SegmentInfoAddSegment(open.get(), "hello", 0, SEGMENT_TYPE_WORD, 0, 3, -10, 0, 0, 0);  // never completed
  s = Score(c.scoring.get(), result.get(), open.get());
  EXPECT_NE(s.status, VOXIRA_OK);
  EXPECT_TRUE(Contains(s.err, "Couldn't get sentence prob score because")) << s.err;
}

TEST(PronScoring, SmoothingWeighsAWordByItsPhoneCount) {
  PronScoring scoring;
  // The weight of a word's own posterior is n / (n + N), with n phones and N = num_phones_weight.
  // Here 5 / (5 + 5) = 0.5, so the result is 0.5 x -2 + 0.5 x -4 = -3. Words with fewer phones are
  // pulled harder towards the sentence posterior.
  scoring.num_phones_weight = 5.0f;
  scoring.sentence_posterior = -4.0f;
  ScoredWord word;
  word.name = "five";
  word.num_phones = 5;
  word.raw_posterior = word.posterior = -2.0f;
  scoring.words.push_back(word);
  OutputCapture capture;
  EXPECT_EQ(ScoringSmoothSentenceAndWordPosteriors(&scoring), VOXIRA_OK);
  std::fflush(stdout);
  capture.Stop();
  EXPECT_FLOAT_EQ(scoring.words[0].posterior, -3.0f);
  EXPECT_FLOAT_EQ(scoring.words[0].weight, 0.5f);
  // The raw value must survive, since the smoothed one is written to posterior.
  EXPECT_FLOAT_EQ(scoring.words[0].raw_posterior, -2.0f);
  EXPECT_EQ(capture.out(),
            "Word[0] =                 five ( 5 phones ) posterior: -2.00\n"
            "Scoring: avg_num_phones = 5.00 (Using 5.000000!)\n"
            "Word[0] =                 five ( 5 phones ) smoothing: 0.50 smoothed posterior: -3.00\n");
}

TEST(PronScoring, SmoothingRunsInThePipelineWhenConfigured) {
  // The first word sits at -2 and the sentence at -3.2, so smoothing lowers it; the NumPhones
  // setting of 3 replaces the default weight of 5.
  ScoringFiles files(kFiveGradeTree, "Scoring.Smoothing 1\nScoring.NumPhones 3\n");
  Created c = Create(files.config());
  ASSERT_NE(c.scoring, nullptr) << c.err;
  EXPECT_EQ(c.scoring->smoothing, 1);
  SegmentationPtr segmentation(TwoWordSegmentation());
  ResultPtr result(MakeResult("hello world", 2));
  ASSERT_EQ(Score(c.scoring.get(), result.get(), segmentation.get()).status, VOXIRA_OK);
  float value = 0;
  // w = 2 / (2 + 3): 0.4 x -2 + 0.6 x -3.2.
  EXPECT_EQ(ScoringGetWordPosterior(c.scoring.get(), 0, &value), VOXIRA_OK);
  EXPECT_NEAR(value, -2.72f, 1e-5);
  EXPECT_EQ(ScoringGetRawWordPosterior(c.scoring.get(), 0, &value), VOXIRA_OK);
  EXPECT_FLOAT_EQ(value, -2.0f);
}

// grades and phones are parallel lists with one entry a word. A grade goes in as both the current
// and the smoothed one, so the test can see that rescaling changes just the first.
struct RescaleCase {
  float sentence_grade;
  std::vector<float> grades;
  std::vector<int> phones;
  std::vector<float> expected;
};

class Rescaling : public ::testing::TestWithParam<RescaleCase> {};

TEST_P(Rescaling, MovesWordGradesToTheSentenceGradeWithinTheScale) {
  const RescaleCase &r = GetParam();
  PronScoring scoring;
  scoring.lowest_grade = 1;
  scoring.highest_grade = 5;
  scoring.sentence_grade = r.sentence_grade;
  int total = 0;
  float weighted = 0;
  for (std::size_t i = 0; i < r.grades.size(); ++i) {
    ScoredWord w;
    w.name = "w";
    w.name += std::to_string(i);
    w.num_phones = r.phones[i];
    w.grade = w.smoothed_grade = r.grades[i];
    scoring.words.push_back(w);
    total += r.phones[i];
    weighted += r.phones[i] * r.grades[i];
  }
  // The step runs alone here, so the test has to supply the average. In the first case it is (2 x
  // 4 + 3 x 1) / 5 = 2.2, so a sentence grade of 3 lifts both words by 0.8 to 4.8 and 1.8, which
  // fit the scale of 1 to 5.
  scoring.weighted_average = weighted / total;
  OutputCapture capture;
  EXPECT_EQ(ScoringRescaleWordScores(&scoring), VOXIRA_OK);
  capture.Stop();
  for (std::size_t i = 0; i < r.expected.size(); ++i) {
    EXPECT_NEAR(scoring.words[i].grade, r.expected[i], 1e-5) << i;
    EXPECT_FLOAT_EQ(scoring.words[i].smoothed_grade, r.grades[i]) << i;
  }
}

// A shifted grade outside the scale makes the deviations from the sentence grade shrink by one
// common factor, so words keep their order unless that factor is 0. In the second case the factor
// is 0.5 / 1.5 = 1/3: 4.5 + 1.5 / 3 = 5 and 4.5 - 1.5 / 3 = 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rescaling,
    ::testing::Values(RescaleCase{3.0f, {4.0f, 1.0f}, {2, 3}, {4.8f, 1.8f}},
                      // Shifted to 6 and 3, then the deviations scaled by (5 - 4.5) / (6 - 4.5).
                      RescaleCase{4.5f, {5.0f, 2.0f}, {1, 1}, {5.0f, 4.0f}},
                      // Shifted to 0.5 and 2.5, then scaled by (1 - 1.5) / (0.5 - 1.5).
                      RescaleCase{1.5f, {1.0f, 3.0f}, {1, 1}, {1.0f, 2.0f}},
                      // |S - A| = 0.1 is within the threshold: unchanged.
                      RescaleCase{3.1f, {4.0f, 2.0f}, {1, 1}, {4.0f, 2.0f}},
                      // S at the top: the deviations scaled by (5 - 5) / (7 - 5) to nothing.
                      RescaleCase{5.0f, {5.0f, 1.0f}, {1, 1}, {5.0f, 5.0f}},
                      // S above the scale with equal grades: max - S = 0 leaves the deviations.
                      RescaleCase{6.0f, {3.0f, 3.0f}, {1, 1}, {6.0f, 6.0f}}));

TEST(PronScoring, ExpectedValueMappingGradesByTheDistribution) {
  ScoringFiles files(kFlatLeafTree, "Scoring.TreeMapping expected_value\n");
  Created c = Create(files.config());
  ASSERT_NE(c.scoring, nullptr) << c.err;
  EXPECT_EQ(c.scoring->mapping, SCORING_EXPECTED_VALUE);
  float grade = 0;
  EXPECT_EQ(ScoringGetTreeScore(c.scoring.get(), -2.0f, &grade), VOXIRA_OK);
  EXPECT_NEAR(grade, 3.0f, 1e-6);
}

TEST(PronScoring, DontScoreStopsAtTheGradesWithThePosteriorsReadable) {
  ScoringFiles files(kFiveGradeTree, "Scoring.TreeMapping dont_score\n");
  Created c = Create(files.config());
  ASSERT_NE(c.scoring, nullptr) << c.err;
  // This mapping leaves the tree unloaded although the configuration names one.
  EXPECT_EQ(c.scoring->tree, nullptr);
  SegmentationPtr segmentation(TwoWordSegmentation());
  ResultPtr result(MakeResult("hello world", 2));
  Scored s = Score(c.scoring.get(), result.get(), segmentation.get());
  // Scoring fails at the first tree lookup, which comes after the posteriors; those therefore stay
  // readable, while a phrase score needs the tree and fails.
  EXPECT_EQ(s.status, VOXIRA_ERROR);
  EXPECT_TRUE(Contains(s.err, "Couldn't get tree score for sentence")) << s.err;
  EXPECT_TRUE(Contains(s.err, "Couldn't compute human sentence and word grades because")) << s.err;
  float value = 0;
  EXPECT_EQ(ScoringGetSentencePosterior(c.scoring.get(), &value), VOXIRA_OK);
  EXPECT_FLOAT_EQ(value, -3.2f);
  EXPECT_EQ(ScoringGetWordPosterior(c.scoring.get(), 1, &value), VOXIRA_OK);
  EXPECT_FLOAT_EQ(value, -4.0f);
  EXPECT_EQ(ScoringGetPhraseScore(c.scoring.get(), 0, 1, &value), VOXIRA_ERROR);
}

struct CreationCase {
  // Becomes part of the test's name, so it must be unique and use letters, digits and underscores.
  const char *name;
  const char *extra;            // appended to the scoring configuration
  ConfigRecords rec;            // the recogniser's configuration
  bool drop_tree_keys;          // a configuration without the tree keys
  int status;
  const char *message;
};

class CreationRefusal : public ::testing::TestWithParam<CreationCase> {};

TEST_P(CreationRefusal, FailsWithStatusAndMessage) {
  const CreationCase &k = GetParam();
  ScoringFiles files;
  // Extra lines go after the working configuration, and a repeated key such as Scoring.Tree in
  // bad_tree takes the later value. With drop_tree_keys the extra text is the whole file.
  const std::string config =
      k.drop_tree_keys ? files.Write("bare.cfg", k.extra) : files.Write("more.cfg", ReadFile(files.config()) + k.extra);
  Created c = Create(config, k.rec);
  EXPECT_EQ(c.scoring, nullptr);
  EXPECT_EQ(c.status, k.status);
  EXPECT_TRUE(Contains(c.err, k.message)) << c.err;
}

// Gets past the segment check, so the cases that use it fail on their own setting.
const ConfigRecords kSegments = {{"rec.SegmentResults", "3"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, CreationRefusal,
    ::testing::Values(
        CreationCase{"no_segments", "", {{"rec.SegmentResults", "0"}}, false, VOXIRA_ERROR,
                     "rec.SegmentResults must be true to perform scoring, please rerun!"},
        CreationCase{"unset_segments", "", {}, false, VOXIRA_PARAMETER_NOT_SET,
                     "Couldn't get parameter 'rec.SegmentResults' because"},
        CreationCase{"bad_mapping", "Scoring.TreeMapping best\n", kSegments, false, VOXIRA_ERROR,
                     "Invalid value (best) for 'Scoring.TreeMapping'!"},
        CreationCase{"no_tree", "Scoring.TreeMapping optimum\n", kSegments, true, VOXIRA_ERROR,
                     "Must provide decision tree (Scoring.Attributes, Scoring.Tree) parameters to perform scoring!"},
        CreationCase{"bad_tree", "Scoring.Tree /nonexistent/tree\n", kSegments, false, VOXIRA_ALLOCATE_FAILED,
                     "Couldn't allocate decision tree from files"},
        CreationCase{"bad_phones", "Scoring.NumPhones many\n", kSegments, false, VOXIRA_UNKNOWN_PARAMETER,
                     "Error retrieving value for float parameter 'Scoring.NumPhones'!"},
        CreationCase{"bad_smoothing", "Scoring.Smoothing yes\n", kSegments, false, VOXIRA_UNKNOWN_PARAMETER,
                     "Couldn't get 'Scoring.Smoothing' from configuration"}),
    [](const ::testing::TestParamInfo<CreationCase> &info) { return std::string(info.param.name); });

TEST(PronScoring, AMissingConfigurationFileFailsWithStatusOne) {
  Created c = Create("/nonexistent/scoring.cfg");
  EXPECT_EQ(c.scoring, nullptr);
  EXPECT_EQ(c.status, VOXIRA_ERROR);
  EXPECT_TRUE(Contains(c.err, "Couldn't create scoring configuration from file \"/nonexistent/scoring.cfg\""));
}

TEST(PronScoring, ThresholdAndDefaultsAreRead) {
  ScoringFiles files(kFiveGradeTree, "Scoring.Threshold 0.5\n");
  Created c = Create(files.config());
  ASSERT_NE(c.scoring, nullptr) << c.err;
  EXPECT_FLOAT_EQ(c.scoring->threshold, 0.5f);
  EXPECT_FLOAT_EQ(c.scoring->num_phones_weight, 5.0f);
  EXPECT_EQ(c.scoring->smoothing, 0);
  EXPECT_EQ(c.scoring->mapping_text, "optimum");
  // Taken from the rec.SegmentResults value of 1 that Create passes by default.
  EXPECT_EQ(c.scoring->segment_flags, 1);
  // An unreadable threshold only warns.
  ScoringFiles bad(kFiveGradeTree, "Scoring.Threshold high\n");
  c = Create(bad.config());
  ASSERT_NE(c.scoring, nullptr) << c.err;
  // The default stays in force. An unreadable Scoring.NumPhones or Scoring.Smoothing, by contrast,
  // refuses creation.
  EXPECT_FLOAT_EQ(c.scoring->threshold, 0.1f);
  EXPECT_TRUE(Contains(c.err, "Couldn't get 'Scoring.Threshold' from configuration")) << c.err;
}

TEST(PronScoring, PriorsFileGivesPhoneClassesFlagsAndTransitions) {
  ScoringFiles files;
  // A line holds a name, a prior, a third field filled with x here, six transitions and an
  // optional flag. A phone's index is the order of its first appearance, so the second aa gives no
  // fourth class.
  const std::string priors = files.Write("priors",
                                         "aa 0.25 x -10 -20 -30 -40 -50 -60\n"
                                         "bb 0.5 x 1 2 3 4 5 6 3\n"
                                         "cc 0.25 x 1 2 3 4 5 6 9\n"
                                         "aa 0.125 x 7 7 7 7 7 7 2\n");
  Created c = Create(files.config(), {{"rec.SegmentResults", "3"}, {"rec.pass1.gp.ppr_priors_file", priors.c_str()}});
  ASSERT_NE(c.scoring, nullptr) << c.err;
  PronScoring *p = c.scoring.get();
  EXPECT_EQ(p->num_phone_classes, 3);
  EXPECT_EQ(p->phone_map.at("aa"), 0);
  EXPECT_EQ(p->phone_map.at("cc"), 2);
  // The second "aa" kept index 0 and replaced its values.
  EXPECT_TRUE(Contains(c.err, "Already had a definition for phone aa")) << c.err;
  EXPECT_FLOAT_EQ(p->phones[0].prior, 0.125f);
  EXPECT_EQ(p->phones[0].for_confidence_flag, 2);
  EXPECT_EQ(p->phones[0].transitions[5], 7);
  EXPECT_EQ(p->phones[1].for_confidence_flag, 3);
  EXPECT_EQ(p->phones[1].log_prior, LogOfProbability(0.5));
  EXPECT_EQ(p->phones[1].transitions[0], 1);
  EXPECT_EQ(p->phones[1].transitions[5], 6);
  EXPECT_TRUE(Contains(c.err, "for_confidence_flag 9 for Phone cc is out of range")) << c.err;
  // A flag out of range brings a warning and falls back to 7, the value a line without a flag
  // gets.
  EXPECT_EQ(p->phones[2].for_confidence_flag, 7);
  // Two bytes hold one letter and the terminator, so bb is cut to b and the call still succeeds.
  char name[2];
  EXPECT_EQ(ScoringGetPhoneName(p, 1, name, sizeof name), VOXIRA_OK);
  EXPECT_STREQ(name, "b");
  EXPECT_EQ(ScoringGetPhoneName(p, 3, name, sizeof name), VOXIRA_ERROR);
  EXPECT_EQ(ScoringGetPhoneName(p, 0, nullptr, 4), VOXIRA_ERROR);
}

TEST(PronScoring, EightFieldLinesGetFlagSeven) {
  ScoringFiles files;
  // The name, the prior and the six transitions make the eight; the x is not counted.
  const std::string priors = files.Write("priors", "aa 0.5 x 1 2 3 4 5 6\n");
  Created c = Create(files.config(), {{"rec.SegmentResults", "3"}, {"rec.pass1.gp.ppr_priors_file", priors.c_str()}});
  ASSERT_NE(c.scoring, nullptr) << c.err;
  EXPECT_EQ(c.scoring->num_phone_classes, 1);
  EXPECT_EQ(c.scoring->phones[0].for_confidence_flag, 7);
}

struct PriorsRefusal {
  const char *text;
  const char *message;
};

class PriorsRefused : public ::testing::TestWithParam<PriorsRefusal> {};

// A bad priors file does not stop creation. The object can still grade, but the phone analysis
// then has no classes to work with. Two messages are expected: the cause and the file it was found
// in.
TEST_P(PriorsRefused, CreationGoesOnWithoutPhoneClasses) {
  ScoringFiles files;
  const std::string priors = files.Write("priors", GetParam().text);
  Created c = Create(files.config(), {{"rec.SegmentResults", "3"}, {"rec.pass1.gp.ppr_priors_file", priors.c_str()}});
  ASSERT_NE(c.scoring, nullptr) << c.err;
  EXPECT_EQ(c.status, VOXIRA_OK);
  EXPECT_EQ(c.scoring->num_phone_classes, 0);
  EXPECT_TRUE(Contains(c.err, GetParam().message)) << c.err;
  EXPECT_TRUE(Contains(c.err, "Couldn't read priors file '" + priors + "'")) << c.err;
}

// The names differ, so no line is taken for a redefinition and the table needs one class for each
// line.
std::string ManyPhones(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += 'p';
    text += std::to_string(i);
    text += " 0.01 x 1 2 3 4 5 6\n";
  }
  return text;
}

// The four texts have one transition too few, a prior that is not a number, a transition that is
// not a number, and an empty line.
INSTANTIATE_TEST_SUITE_P(
    Files, PriorsRefused,
    ::testing::Values(PriorsRefusal{"aa 0.5 x 1 2 3 4 5\n", "Wrong number of elements on priors file line: 'aa 0.5 x 1 2 3 4 5'"},
                      PriorsRefusal{"aa half x 1 2 3 4 5 6\n", "Wrong number of elements on priors file line"},
                      PriorsRefusal{"aa 0.5 x 1 2 three 4 5 6\n", "Wrong number of elements on priors file line"},
                      PriorsRefusal{"\n", "Wrong number of elements on priors file line: ''"}));

TEST(PronScoring, MoreThanAHundredPhonesAreRefused) {
  ScoringFiles files;
  // One phone over the limit discards the whole table, so the count is 0 and not 100.
  const std::string priors = files.Write("priors", ManyPhones(101));
  Created c = Create(files.config(), {{"rec.SegmentResults", "3"}, {"rec.pass1.gp.ppr_priors_file", priors.c_str()}});
  ASSERT_NE(c.scoring, nullptr) << c.err;
  EXPECT_EQ(c.scoring->num_phone_classes, 0);
  EXPECT_TRUE(Contains(c.err, "too many phones: maximum is 100")) << c.err;
  ScoringFiles fits;
  const std::string hundred = fits.Write("priors", ManyPhones(100));
  c = Create(fits.config(), {{"rec.SegmentResults", "3"}, {"rec.pass1.gp.ppr_priors_file", hundred.c_str()}});
  ASSERT_NE(c.scoring, nullptr) << c.err;
  EXPECT_EQ(c.scoring->num_phone_classes, 100);
}

TEST(PronScoring, AnUnopenablePriorsFileOnlyWarns) {
  ScoringFiles files;
  Created c = Create(files.config(), {{"rec.SegmentResults", "3"}, {"rec.pass1.gp.ppr_priors_file", "/nonexistent/p"}});
  ASSERT_NE(c.scoring, nullptr) << c.err;
  EXPECT_TRUE(Contains(c.err, "Can't open priors file '/nonexistent/p'")) << c.err;
}

TEST(PronScoring, PauseWordsAreDashPauOrAt) {
  // The match is on the prefix: -pau with or without more text, or a leading @. The last three
  // names miss it by a dash, a letter or the position of the @.
  EXPECT_TRUE(ScoringIsPauseWord("-pau-"));
  EXPECT_TRUE(ScoringIsPauseWord("-pau2"));
  EXPECT_TRUE(ScoringIsPauseWord("@garbage"));
  EXPECT_FALSE(ScoringIsPauseWord("pau"));
  EXPECT_FALSE(ScoringIsPauseWord("-pa"));
  EXPECT_FALSE(ScoringIsPauseWord("a@"));
}

TEST(PronScoring, ManyWordsGrowTheRecords) {
  ScoringFiles files;
  Created c = Create(files.config());
  ASSERT_NE(c.scoring, nullptr) << c.err;
  // One phone a word and the same posterior throughout make the sentence grade equal the word
  // grades, so no rescaling disturbs the 5.
  std::vector<WordSpec> words(600, WordSpec{"w", {-2}, 1});
  SegmentationPtr segmentation(MakeSegmentation(words));
  ResultPtr result(MakeResult("w", 600));
  ASSERT_EQ(Score(c.scoring.get(), result.get(), segmentation.get()).status, VOXIRA_OK);
  float value = 0;
  EXPECT_EQ(ScoringGetWordScore(c.scoring.get(), 599, &value), VOXIRA_OK);
  EXPECT_FLOAT_EQ(value, 5.0f);
}

}  // namespace
