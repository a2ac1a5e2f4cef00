// Reading the last scoring's values.
#include <algorithm>
#include <cstring>

#include "client/results/segment.h"
#include "client/results/segment_info.h"
#include "client/scoring/pron_scoring.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

// Before the first scoring and after a reset there are no words, so every index is rejected.
bool InWords(const PronScoring *scoring, int word) {
  return word >= 0 && word < static_cast<int>(scoring->words.size());
}

// The common form of the word getters: -1.0 first, 1 for a missing pointer, 36 outside the words.
template <typename Field>
int GetWordValue(PronScoring *scoring, int word, float *value, Field field) {
  // The output pointer is checked before the object so that -1.0 can be stored first: a caller
  // with a null object or a bad index still finds -1.0 and not an old value. The member pointer
  // given as field selects which value of the word record is read.
  if (value == nullptr) return VOXIRA_ERROR;
  *value = -1.0f;
  if (scoring == nullptr) return VOXIRA_ERROR;
  if (!InWords(scoring, word)) return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  *value = scoring->words[static_cast<std::size_t>(word)].*field;
  return VOXIRA_OK;
}

}  // namespace

// Unlike the word getters, the sentence getters leave the output untouched on an error. After a
// reset with no new scoring they return 0.0 with VOXIRA_OK.
int ScoringGetSentenceScore(PronScoring *scoring, float *value) {
  if (scoring == nullptr || value == nullptr) return VOXIRA_ERROR;
  *value = scoring->sentence_grade;
  return VOXIRA_OK;
}

int ScoringGetSentencePosterior(PronScoring *scoring, float *value) {
  if (scoring == nullptr || value == nullptr) return VOXIRA_ERROR;
  *value = scoring->sentence_posterior;
  return VOXIRA_OK;
}

// Counts scored words only, which gives the valid range for the word index of the other getters.
// Pauses are left out, so it can be smaller than the number of words in the segmentation.
int ScoringGetNumWords(PronScoring *scoring, int *count) {
  if (scoring == nullptr || count == nullptr) return VOXIRA_ERROR;
  *count = static_cast<int>(scoring->words.size());
  return VOXIRA_OK;
}

int ScoringGetSentenceDuration(PronScoring *scoring, int *frames) {
  if (scoring == nullptr || frames == nullptr) return VOXIRA_ERROR;
  return SegmentInfoGetDuration(scoring->segmentation, frames);
}

int ScoringGetRawWordPosterior(PronScoring *scoring, int word, float *value) {
  return GetWordValue(scoring, word, value, &ScoredWord::raw_posterior);
}
int ScoringGetWordPosterior(PronScoring *scoring, int word, float *value) {
  return GetWordValue(scoring, word, value, &ScoredWord::posterior);
}
int ScoringGetRawWordScore(PronScoring *scoring, int word, float *value) {
  return GetWordValue(scoring, word, value, &ScoredWord::raw_grade);
}
int ScoringGetSmoothedWordScore(PronScoring *scoring, int word, float *value) {
  return GetWordValue(scoring, word, value, &ScoredWord::smoothed_grade);
}
int ScoringGetWordScore(PronScoring *scoring, int word, float *value) {
  return GetWordValue(scoring, word, value, &ScoredWord::grade);
}

int ScoringGetPhraseScore(PronScoring *scoring, int first_word, int last_word, float *value) {
  constexpr const char *kName = "ScoringGetPhraseScore";
  if (scoring == nullptr || value == nullptr) return VOXIRA_ERROR;
  *value = -1.0f;
  const int n = static_cast<int>(scoring->words.size());
  if (!InWords(scoring, first_word)) {
    report_nonfatal_error(kName, "first word index %d out of range [0, %d)!\n", first_word, n);
    return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  }
  if (!InWords(scoring, last_word)) {
    report_nonfatal_error(kName, "last word index %d out of range [0, %d)!\n", last_word, n);
    return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  }
  // Both ends are inclusive, so equal indices are allowed and grade a single word.
  if (first_word > last_word) {
    report_nonfatal_error(kName, "first word index > last word index (%d > %d)\n", first_word, last_word);
    return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  }
  float weighted = 0.0f;
  int phones = 0;
  for (int i = first_word; i <= last_word; ++i) {
    const ScoredWord &w = scoring->words[static_cast<std::size_t>(i)];
    weighted += static_cast<float>(w.num_phones) * w.posterior;
    phones += w.num_phones;
  }
  // A phrase without phones is graded as posterior 0 instead of dividing by zero.
  const float posterior = phones != 0 ? weighted / static_cast<float>(phones) : 0.0f;
  const int status = ScoringGetTreeScore(scoring, posterior, value);
  if (status != VOXIRA_OK) report_nonfatal_error(kName, "Couldn't get tree score for sentence\n");
  return status;
}

// The segment still belongs to the scored copy: the caller must not free it, and it is valid only
// until the next reset. A bad index gives VOXIRA_ERROR here and leaves the output as it was.
int ScoringGetWordSegment(PronScoring *scoring, int word, Segment **segment) {
  if (scoring == nullptr || segment == nullptr || !InWords(scoring, word)) return VOXIRA_ERROR;
  *segment = scoring->words[static_cast<std::size_t>(word)].segment;
  return VOXIRA_OK;
}

// The object is only checked for null; the frame comes from the segment alone, as in the two
// getters that follow.
int ScoringGetWordStart(PronScoring *scoring, Segment *segment, int *frame) {
  if (scoring == nullptr || segment == nullptr || frame == nullptr) return VOXIRA_ERROR;
  return SegmentGetStart(segment, frame);
}

int ScoringGetWordEnd(PronScoring *scoring, Segment *segment, int *frame) {
  if (scoring == nullptr || segment == nullptr || frame == nullptr) return VOXIRA_ERROR;
  return SegmentGetEnd(segment, frame);
}

int ScoringGetWordDuration(PronScoring *scoring, Segment *segment, int *frames) {
  if (scoring == nullptr || segment == nullptr || frames == nullptr) return VOXIRA_ERROR;
  return SegmentGetDuration(segment, frames);
}

// The index counts all words of the segmentation, pauses included, not the scored ones. A reset
// sets the count to 0, so no index gets through while there is no segmentation.
int ScoringGetSegmentationWord(PronScoring *scoring, int segmentation_word, Segment **segment) {
  if (scoring == nullptr || segment == nullptr || segmentation_word < 0 ||
      segmentation_word >= scoring->num_segmentation_words)
    return VOXIRA_ERROR;
  return SegmentInfoGetWordSegment(scoring->segmentation, segmentation_word, segment);
}

// Turns a segmentation index into a scored one by searching the records. If words 0 and 2 are
// scored and 1 is a pause, 2 gives 1, while 1 gives -1 with VOXIRA_ERROR, which tells it from an
// index out of range.
int ScoringGetScoredWordIndex(PronScoring *scoring, int segmentation_word, int *index) {
  if (index == nullptr) return VOXIRA_ERROR;
  *index = -1;
  if (scoring == nullptr) return VOXIRA_ERROR;
  if (segmentation_word < 0 || segmentation_word >= scoring->num_segmentation_words)
    return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  for (std::size_t i = 0; i < scoring->words.size(); ++i) {
    if (scoring->words[i].segmentation_index == segmentation_word) {
      *index = static_cast<int>(i);
      return VOXIRA_OK;
    }
  }
  return VOXIRA_ERROR;
}

int ScoringGetPhoneName(PronScoring *scoring, int phone_class, char *buffer, int size) {
  if (buffer == nullptr || size <= 0) return VOXIRA_ERROR;
  // Ended at once, so that the buffer holds an empty string if the class is rejected below.
  buffer[0] = '\0';
  if (scoring == nullptr || phone_class < 0 || phone_class >= scoring->num_phone_classes) return VOXIRA_ERROR;
  const std::string &name = scoring->phones[phone_class].name;
  // One byte is kept for the ending NUL. A longer name is cut without an error: size 4 leaves
  // three characters.
  const std::size_t n = std::min(name.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return VOXIRA_OK;
}
