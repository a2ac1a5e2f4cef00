/*
 * Scores a result list into an n-best answer, sizing the word-confidence array for the scorer and
 * then trimming it to the count the scorer leaves.
 */
#include "recognizer/confidence/nbest_confidence.h"

#include "recognizer/confidence/confidence.h"
#include "recognizer/confidence/rejection_records.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/nbest/nbest_sentence_end.h"
#include "recognizer/results/result_list.h"

void GpFillNBestConfidence(void *context, RESULT_LIST *list, NBestSentenceAnswer *answer) {
  auto *gp = static_cast<GRAMMAR_PROCESSOR *>(context);
  int words = 0;
  for (int i = 0; list != nullptr && i < ResultListGetNumEntries(list); ++i)
    if (ResultListGetEntry(list, i)->kind == 'w') ++words;
  answer->word_confidences.assign(static_cast<std::size_t>(words > kWordConfidenceCapacity ? words : kWordConfidenceCapacity), 0);
  // Goes in as the array's size and is read back as its final length; 3 words give a size of 50,
  // 60 words a size of 60.
  int count = static_cast<int>(answer->word_confidences.size());
  answer->confidence = ComputeConfidence(gp, list, &count, answer->word_confidences.data());
  answer->word_confidences.resize(static_cast<std::size_t>(count > 0 ? count : 0));
}
