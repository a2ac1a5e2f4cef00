/*
 * Answers the model's lookups and owns the creation and release of the control. Exact lookups
 * check the indices and the frozen state, then probe the hash tables; the scoring functions try
 * the longest n-gram first and fall back to shorter ones. Scores are scaled logarithms, so
 * applying a back-off weight is an addition. The two decode functions and lllm_scale_log10 turn
 * file values into this scale while the model is loaded.
 */
#include <cmath>
#include <new>

#include "recognizer/ngram/lllm.h"
#include "utilities/hash_table.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/trigram_hash.h"

namespace {

// An empty model has next_free_index 1, so no index is valid in it.
bool ValidIndex(const LLLM_CONTROL *control, int index) { return index > 0 && index < control->next_free_index; }

// The cast through int16_t brings the sign back: 0xFFF5FFBD gives -67 here and -11 from HighHalf.
ScaledLogProb LowHalf(int value) {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}

ScaledLogProb HighHalf(int value) {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(value) >> 16);
}

}  // namespace

ScaledLogProb lllm_scale_log10(double log10_value) {
  const double scaled = std::trunc(log10_value * kLllmLog10Scale);
  // Saturate well inside the int range, so that the sums of the back-off scores cannot overflow.
  constexpr double kLimit = 1 << 29;
  // Written as a negated comparison so that NaN also takes this branch and becomes the lowest
  // score, as minus infinity does.
  if (!(scaled > -kLimit)) return -(1 << 29);
  if (scaled > kLimit) return 1 << 29;
  return static_cast<ScaledLogProb>(scaled);
}

double lllm_decode_prob_code(const LLLM_CONTROL *control, int code) {
  // neg_scale is negative by default, so code 10000 gives 10000 / -5000 = -2.0.
  return static_cast<double>(code) / control->neg_scale;
}

double lllm_decode_backoff_code(const LLLM_CONTROL *control, int code) {
  // Half of max_val is the zero point, which lets unsigned codes carry both signs. With the
  // defaults 32000 gives 0, 37000 gives 0.5 and 27000 gives -0.5.
  return static_cast<double>(code - control->max_val / 2) / control->scale;
}

// Also used for models whose loading stopped halfway, so the arrays of pointers are tested before
// they are walked.
void free_lllm(LLLM_CONTROL *control) {
  if (control == nullptr) return;
  if (control->words != nullptr) {
    // Runs over the capacity rather than next_free_index, to reach a word that was copied but not
    // entered in the hash.
    for (int i = 0; i < control->unigram_capacity; ++i) FREE(control->words[i]);
  }
  FREE(control->words);
  FREE(control->unigram_prob);
  FREE(control->unigram_backoff);
  free_string_hash(control->unigrams);
  free_trigram_hash(control->bigrams);
  if (control->trigrams != nullptr) {
    for (int i = 0; i < control->trigram_rows; ++i) free_trigram_hash(control->trigrams[i]);
  }
  FREE(control->trigrams);
  // The control was built by placement new in a CALLOC block, so it is destroyed explicitly and
  // its memory returned with FREE instead of delete.
  control->~LLLM_CONTROL();
  FREE(control);
}

int lllm_get_word_index(const LLLM_CONTROL *control, const char *word) {
  if (control == nullptr || word == nullptr || control->unigrams == nullptr) return 0;
  int found = 0;
  const std::intptr_t index = get_string_hash(word, control->unigrams, &found);
  return found ? static_cast<int>(index) : 0;
}

const char *lllm_get_wd(const LLLM_CONTROL *control, int index) {
  if (control == nullptr) return nullptr;
  // Index 0 passes this check and yields null, because no word is ever stored in that slot.
  if (index < 0 || index >= control->next_free_index) {
    report_nonfatal_error("lllm_get_wd", "Bad index %d to lllm_get_wd\n", index);
    return nullptr;
  }
  return control->words != nullptr ? control->words[index] : nullptr;
}

int lllm_get_unigram_reclog(const LLLM_CONTROL *control, const char *word, ScaledLogProb *score) {
  const int index = lllm_get_word_index(control, word);
  if (index == 0) {
    report_nonfatal_error("lllm_get_unigram_reclog", "HELP! OOV WORD: %s\n", word != nullptr ? word : "(null)");
    return 0;
  }
  *score = control->unigram_prob[index];
  return 1;
}

// Either output may be null when the caller needs just one half. On a miss neither is written.
int get_bi_internal(const LLLM_CONTROL *control, int w1, int w2, ScaledLogProb *score, ScaledLogProb *backoff) {
  if (control == nullptr || !ValidIndex(control, w1) || !ValidIndex(control, w2)) return 0;
  if (!control->bigrams_initialized) return 0;
  if (!control->bigrams_frozen) {
    report_fatal_error("get_bi_internal", "PANIC: trying to read from  a bigram hashtable that isn't frozen\n");
  }
  int value = 0;
  if (!trigram_gethash(w1, w2, control->bigrams, &value)) return 0;
  if (score != nullptr) *score = LowHalf(value);
  if (backoff != nullptr) *backoff = HighHalf(value);
  return 1;
}

int get_tri_internal(const LLLM_CONTROL *control, int w1, int w2, int w3, ScaledLogProb *score) {
  if (control == nullptr || !ValidIndex(control, w1) || !ValidIndex(control, w2) || !ValidIndex(control, w3)) return 0;
  if (!control->trigrams_initialized || w1 >= control->trigram_rows) return 0;
  if (!control->trigrams_frozen) {
    report_fatal_error("get_tri_internal", "PANIC: trying to read from  a trigram hashtable that isn't frozen\n");
  }
  const TRIGRAM_HASHTABLE *row = control->trigrams[w1];
  // A null row means that no trigram starts with w1.
  if (row == nullptr) return 0;
  int value = 0;
  if (!trigram_gethash(w2, w3, row, &value)) return 0;
  *score = value;
  return 1;
}

int lllm_get_bigram_reclog(const LLLM_CONTROL *control, int w1, int w2, ScaledLogProb *score) {
  if (control == nullptr) return 0;
  if (get_bi_internal(control, w1, w2, score, nullptr)) return 1;
  // A miss above does not tell an unknown pair from a bad index, so the indices are tested again
  // before they are used on the arrays.
  if (!ValidIndex(control, w1) || !ValidIndex(control, w2)) return 0;
  *score = control->unigram_backoff[w1] + control->unigram_prob[w2];
  return 1;
}

// An unseen trigram is scored as the back-off weight of (w1, w2) plus the score of (w2, w3), which
// may itself back off to unigrams. With a weight of -11 and a bigram score of -67 the result is
// -78. If (w1, w2) is unseen too, or w1 is 0, no weight is added.
int get_trigram_reclog_internal(const LLLM_CONTROL *control, int w1, int w2, int w3, ScaledLogProb *score) {
  if (control == nullptr) return 0;
  if (get_tri_internal(control, w1, w2, w3, score)) return 1;
  ScaledLogProb ignored = 0;
  ScaledLogProb backoff = 0;
  if (get_bi_internal(control, w1, w2, &ignored, &backoff)) {
    ScaledLogProb bigram = 0;
    if (!lllm_get_bigram_reclog(control, w2, w3, &bigram)) {
      report_nonfatal_error("get_trigram_reclog_internal", "aborted ... 2nd bigram prob failed\n");
      return 0;
    }
    *score = backoff + bigram;
    return 1;
  }
  return lllm_get_bigram_reclog(control, w2, w3, score);
}

LLLM_CONTROL *lllm_create_control() {
  void *block = CALLOC(1, sizeof(LLLM_CONTROL), "LLLM control struct");
  if (block == nullptr) {
    report_nonfatal_error("read_lllm_file", "Failed to allocate the LLLM control structure.\n");
    report_nonfatal_error("read_lllm_file", "Cannot alloc and init LLLM control structure.\n");
    return nullptr;
  }
  // Zeroed memory alone would not do: the constructor sets the non-zero defaults, such as
  // next_free_index 1 and the code constants.
  return new (block) LLLM_CONTROL();
}
