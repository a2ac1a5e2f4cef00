// Scoring one answer: word mapping, posteriors, smoothing, tree grades and rescaling.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "client/results/rec_result_read.h"
#include "client/results/segment.h"
#include "client/results/segment_info.h"
#include "client/scoring/c_locale_scope.h"
#include "client/scoring/classification_tree.h"
#include "client/scoring/phone_analysis.h"
#include "client/scoring/pron_scoring.h"
#include "utilities/c_locale.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kScore = "ScorePronunciation";

const char *StatusText(int status) { return VoxiraStatusMessage(static_cast<VoxiraStatus>(status)); }

// A ratio whose divisor is 0 (no phones at all) is taken as 0.
float Mean(float sum, int count) { return count != 0 ? sum / static_cast<float>(count) : 0.0f; }

void PrintWordGrades(const PronScoring *scoring) {
  for (std::size_t i = 0; i < scoring->words.size(); ++i) {
    const ScoredWord &w = scoring->words[i];
    std::printf("Word[%d] = %20s ( %d phones ) posterior: %.2f word_grade: %.2f\n", static_cast<int>(i),
                w.name.c_str(), w.num_phones, static_cast<double>(w.posterior), static_cast<double>(w.grade));
  }
}

}  // namespace

// Only the first characters count, so any name that begins with "-pau" is a pause. A null or empty
// name is not.
bool ScoringIsPauseWord(const char *name) {
  return name != nullptr && (std::strncmp(name, "-pau", 4) == 0 || name[0] == '@');
}

// Lists the words to be scored, leaving out pauses but keeping each word's index in the
// segmentation. For "-pau", "hello", "-pau", "world" the list holds two words with indexes 1 and
// 3. Entries are appended, so the list should be empty on entry.
int ScoringComputeWordMapping(PronScoring *scoring) {
  constexpr const char *kName = "ScoringComputeWordMapping";
  int words = 0, result_words = 0;
  int status = SegmentInfoGetNumWords(scoring->segmentation, &words);
  if (status != VOXIRA_OK) {
    report_nonfatal_error(kName, "Couldn't get number of words in segmentation because '%s'\n", StatusText(status));
    return status;
  }
  if ((status = RecResultNumWords(scoring->result, 0, &result_words)) != VOXIRA_OK) {
    report_nonfatal_error(kName, "Couldn't get number of words in RecResult because '%s'\n", StatusText(status));
    return status;
  }
  scoring->num_segmentation_words = words;
  for (int i = 0; i < words; ++i) {
    Segment *segment = nullptr;
    if ((status = SegmentInfoGetWordSegment(scoring->segmentation, i, &segment)) != VOXIRA_OK) {
      report_nonfatal_error(kName, "Couldn't get %d-th word in segmentation because '%s'\n", i, StatusText(status));
      return status;
    }
    if (ScoringIsPauseWord(segment->name.c_str())) continue;
    ScoredWord word;
    word.name = segment->name;
    word.segmentation_index = i;
    scoring->words.push_back(std::move(word));
  }
  const int n = static_cast<int>(scoring->words.size());
  // A rejected sentence warns also when the segmentation holds only pauses.
  if (result_words == 0) {
    report_warning(kName, "Scoring a rejected sentence (0 words in RecResult)!\n");
    return VOXIRA_OK;
  }
  // Both sources must agree on the number of words once pauses are left out; otherwise grades
  // could land on the wrong words.
  if (n == result_words) return VOXIRA_OK;
  report_nonfatal_error(kName, "Number of words in segmentation (%d) and RecResult (%d) disagrees!\n", n, result_words);
  return VOXIRA_ERROR;
}

// Looks up the segment of each listed word by its stored index. It must follow
// ScoringComputeWordMapping and come before the posteriors, which read the children of these
// segments.
int ScoringRetrieveWordSegments(PronScoring *scoring) {
  for (ScoredWord &word : scoring->words) {
    const int status = SegmentInfoGetWordSegment(scoring->segmentation, word.segmentation_index, &word.segment);
    if (status != VOXIRA_OK) {
      report_nonfatal_error("ScoringRetrieveWordSegments", "Couldn't get %d-th word in segmentation because '%s'\n",
                            word.segmentation_index, StatusText(status));
      return status;
    }
  }
  return VOXIRA_OK;
}

// A word's posterior is the mean over its phones, and the sentence's is the mean over all phones,
// so long words weigh more. Phones at -2 and -4 in one word and -9 in another give word means -3
// and -9 and a sentence mean of -15 / 3 = -5, not -6.
int ScoringComputeSentenceAndWordPosteriors(PronScoring *scoring) {
  float total = 0.0f;
  int phones = 0;
  for (ScoredWord &word : scoring->words) {
    if (!Segment::IsValid(word.segment)) return VOXIRA_ERROR;
    const int k = word.segment->NumChildren();
    float sum = 0.0f;
    for (int p = 0; p < k; ++p) sum += static_cast<float>((*word.segment->children)[static_cast<std::size_t>(p)]->posterior);
    word.num_phones = k;
    // The raw value is kept apart because smoothing overwrites posterior, and both are graded
    // later.
    word.raw_posterior = word.posterior = Mean(sum, k);
    total += sum;
    phones += k;
  }
  scoring->total_phones = phones;
  scoring->sentence_posterior = Mean(total, phones);
  float weighted = 0.0f;
  // Multiplying each mean by its phone count restores the sum, so apart from rounding this average
  // equals the sentence posterior. ScoringComputeSentenceAndWordGrades later reuses the field for
  // grades.
  for (const ScoredWord &word : scoring->words) weighted += static_cast<float>(word.num_phones) * word.posterior;
  scoring->weighted_average = Mean(weighted, phones);
  return VOXIRA_OK;
}

// Draws each word's posterior towards the sentence's, more strongly for words with few phones,
// whose mean rests on little evidence. It needs the sentence posterior to be computed already.
int ScoringSmoothSentenceAndWordPosteriors(PronScoring *scoring) {
  CLocaleScope c_locale;
  report_info(kScore, "Smoothing word scores...\n");
  int phones = 0;
  for (std::size_t i = 0; i < scoring->words.size(); ++i) {
    const ScoredWord &w = scoring->words[i];
    std::printf("Word[%d] = %20s ( %d phones ) posterior: %.2f\n", static_cast<int>(i), w.name.c_str(), w.num_phones,
                static_cast<double>(w.posterior));
    phones += w.num_phones;
  }
  std::printf("Scoring: avg_num_phones = %.2f (Using %f!)\n",
              static_cast<double>(Mean(static_cast<float>(phones), static_cast<int>(scoring->words.size()))),
              static_cast<double>(scoring->num_phones_weight));
  for (std::size_t i = 0; i < scoring->words.size(); ++i) {
    ScoredWord &w = scoring->words[i];
    const float k = static_cast<float>(w.num_phones);
    const float divisor = k + scoring->num_phones_weight;
    // With 2 phones and num_phones_weight 4 the weight is 2 / 6, so a word at -9 in a sentence at
    // -3 moves to -5. A word without phones gets weight 0 and takes the sentence posterior.
    w.weight = divisor != 0.0f ? k / divisor : 0.0f;
    w.posterior = w.weight * w.posterior + (1.0f - w.weight) * scoring->sentence_posterior;
    std::printf("Word[%d] = %20s ( %d phones ) smoothing: %.2f smoothed posterior: %.2f\n", static_cast<int>(i),
                w.name.c_str(), w.num_phones, static_cast<double>(w.weight), static_cast<double>(w.posterior));
  }
  return VOXIRA_OK;
}

// Turns posteriors into grades through the classification tree: one for the sentence and two per
// word, before and after smoothing. If smoothing was off, both word posteriors are equal.
int ScoringComputeSentenceAndWordGrades(PronScoring *scoring) {
  constexpr const char *kName = "ScoringComputeSentenceAndWordGrades";
  CLocaleScope c_locale;
  std::printf("Scoring using method '%s', re-scaling threshold = %.2f\n", scoring->mapping_text.c_str(),
              static_cast<double>(scoring->threshold));
  int status = ScoringGetTreeScore(scoring, scoring->sentence_posterior, &scoring->sentence_grade);
  if (status != VOXIRA_OK) {
    report_nonfatal_error(kName, "Couldn't get tree score for sentence\n");
    return status;
  }
  for (std::size_t i = 0; i < scoring->words.size(); ++i) {
    ScoredWord &w = scoring->words[i];
    if ((status = ScoringGetTreeScore(scoring, w.raw_posterior, &w.raw_grade)) != VOXIRA_OK) {
      report_nonfatal_error(kName, "Couldn't get raw tree score for word %d\n", static_cast<int>(i));
      return status;
    }
    if ((status = ScoringGetTreeScore(scoring, w.posterior, &w.grade)) != VOXIRA_OK) {
      report_nonfatal_error(kName, "Couldn't get tree score for word %d\n", static_cast<int>(i));
      return status;
    }
    // Rescaling changes only grade, so this keeps the value from before it.
    w.smoothed_grade = w.grade;
  }
  std::printf("Total non-pause phones = %d, Sentence score %.2f\n", scoring->total_phones,
              static_cast<double>(scoring->sentence_posterior));
  // The field still holds the average of posteriors here, so this line has to come before the
  // assignment below.
  std::printf("Weighted word score (posterior) average = %.2f\n", static_cast<double>(scoring->weighted_average));
  PrintWordGrades(scoring);
  float weighted = 0.0f;
  for (const ScoredWord &w : scoring->words) weighted += static_cast<float>(w.num_phones) * w.grade;
  // From here on the field holds the average of grades, which ScoringRescaleWordScores compares
  // with the sentence grade.
  scoring->weighted_average = Mean(weighted, scoring->total_phones);
  std::printf("Weighted word grade average: %.2f\n", static_cast<double>(scoring->weighted_average));
  std::printf("   Sentence score: %.2f\n", static_cast<double>(scoring->sentence_posterior));
  std::printf("   Sentence grade: %.2f\n", static_cast<double>(scoring->sentence_grade));
  return VOXIRA_OK;
}

// Shifts the word grades so that their weighted average meets the sentence grade, but only when
// the two differ by more than the threshold. With a sentence grade of 4, an average of 3 and a
// threshold of 0.5, words graded 2 and 4 become 3 and 5.
int ScoringRescaleWordScores(PronScoring *scoring) {
  const float s = scoring->sentence_grade;
  const float a = scoring->weighted_average;
  // Written as a negation so that a NaN on either side also leaves the grades unchanged.
  if (!(std::fabs(s - a) > scoring->threshold)) return VOXIRA_OK;
  CLocaleScope c_locale;
  report_info(kScore, "Re-scaling word scores...\n");
  for (ScoredWord &w : scoring->words) {
    // The deviation is stored because the limit step below shrinks it and builds the grade from it
    // again.
    w.deviation = w.grade - a;
    w.grade = w.deviation + s;
  }
  // Without words there is no first grade to start the search from.
  if (!scoring->words.empty()) {
    scoring->max_word_grade = scoring->min_word_grade = scoring->words[0].grade;
    for (const ScoredWord &w : scoring->words) {
      if (w.grade > scoring->max_word_grade) scoring->max_word_grade = w.grade;
      if (w.grade < scoring->min_word_grade) scoring->min_word_grade = w.grade;
    }
  }
  std::printf("max_wd_grade_s: %.2f\n", static_cast<double>(scoring->max_word_grade));
  std::printf("min_wd_grade_s: %.2f\n", static_cast<double>(scoring->min_word_grade));
  const float hi = static_cast<float>(scoring->highest_grade);
  const float lo = static_cast<float>(scoring->lowest_grade);
  // Shifted grades may leave the permitted range. Shrinking all deviations by one factor, instead
  // of cutting off single grades, keeps the order of the words.
  if (scoring->max_word_grade > hi || scoring->min_word_grade < lo) {
    // A divisor of 0 (the sentence grade itself at the limit) leaves the deviations as they are.
    if (scoring->max_word_grade > hi && scoring->max_word_grade - s != 0.0f) {
      // The factor brings the highest word exactly to the limit. With limit 5, sentence grade 4.5
      // and highest word 6, it is 0.5 / 1.5, so that word's deviation of 1.5 becomes 0.5 and its
      // grade 5.
      const float factor = (hi - s) / (scoring->max_word_grade - s);
      for (ScoredWord &w : scoring->words) w.deviation *= factor;
    }
    if (lo > scoring->min_word_grade && scoring->min_word_grade - s != 0.0f) {
      const float factor = (lo - s) / (scoring->min_word_grade - s);
      for (ScoredWord &w : scoring->words) w.deviation *= factor;
    }
    for (ScoredWord &w : scoring->words) w.grade = w.deviation + s;
  }
  PrintWordGrades(scoring);
  return VOXIRA_OK;
}

// Runs the whole scoring of one answer, each step building on the fields the previous one filled
// in, and stops at the first failure with that step's status. A null scoring object means that
// scoring is off and counts as success, while a missing result or segmentation is an error.
int ScorePronunciation(PronScoring *scoring, RecResult *result, SegmentInfo *segmentation) {
  if (scoring == nullptr) {
    report_nonfatal_error(kScore, "Not performing scoring!\n");
    return VOXIRA_OK;
  }
  if (result == nullptr) {
    report_nonfatal_error(kScore, "Missing RecResult, Not performing scoring!\n");
    return VOXIRA_ERROR;
  }
  if (segmentation == nullptr) {
    report_nonfatal_error(kScore, "Missing SegmentInfo, Not performing scoring!\n");
    return VOXIRA_ERROR;
  }
  ScoringReset(scoring);
  scoring->result = result;
  // Work is done on a copy because the segment analysis attaches records to the segments and
  // releases their score lists.
  scoring->segmentation = SegmentInfoNewCopy(segmentation);
  if (scoring->segmentation == nullptr) {
    report_nonfatal_error(kScore, "Couldn't copy SegmentInfo, Not performing scoring!\n");
    return VOXIRA_ERROR;
  }
  int value = 0;
  int status = RecResultOverallConfidence(result, 0, &value);
  if (status != VOXIRA_OK) {
    report_nonfatal_error(kScore, "Couldn't get sentence confidence score because '%s'\n", StatusText(status));
    return status;
  }
  if ((status = SegmentInfoGetProbability(scoring->segmentation, &value)) != VOXIRA_OK) {
    report_nonfatal_error(kScore, "Couldn't get sentence prob score because '%s'\n", StatusText(status));
    return status;
  }
  if ((status = ScoringComputeWordMapping(scoring)) != VOXIRA_OK) {
    report_nonfatal_error(kScore, "Couldn't compute word mapping because '%s'\n", StatusText(status));
    return status;
  }
  if ((status = ScoringRetrieveWordSegments(scoring)) != VOXIRA_OK) {
    report_nonfatal_error(kScore, "Couldn't find all word segments because '%s'\n", StatusText(status));
    return status;
  }
  if ((status = ScoringComputeSentenceAndWordPosteriors(scoring)) != VOXIRA_OK) {
    report_nonfatal_error(kScore, "Couldn't compute sentence and word posteriors because '%s'\n", StatusText(status));
    return status;
  }
  // Optional: without it posterior stays equal to the raw mean, and the later steps work
  // unchanged.
  if (scoring->smoothing != 0 && (status = ScoringSmoothSentenceAndWordPosteriors(scoring)) != VOXIRA_OK) {
    report_nonfatal_error(kScore, "Couldn't smooth sentence and word posteriors because '%s'\n", StatusText(status));
    return status;
  }
  if ((status = ScoringComputeSentenceAndWordGrades(scoring)) != VOXIRA_OK) {
    report_nonfatal_error(kScore, "Couldn't compute human sentence and word grades because '%s'!\n",
                          StatusText(status));
    return status;
  }
  // Must follow the grading step, which supplies the sentence grade and the average of word
  // grades.
  if ((status = ScoringRescaleWordScores(scoring)) != VOXIRA_OK) {
    report_nonfatal_error(kScore, "Couldn't rescore word grades because '%s'\n", StatusText(status));
    return status;
  }
  // Runs only when the bit of value 2 is set, so flags 3 turn it on and flags 1 do not. It comes
  // last because its report prints the final word grades.
  if ((scoring->segment_flags & 2) != 0 && (status = ScoringProcessSegments(scoring)) != VOXIRA_OK) {
    report_nonfatal_error(kScore, "Couldn't process segments because '%s'\n", StatusText(status));
    return status;
  }
  return VOXIRA_OK;
}
