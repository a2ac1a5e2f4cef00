#pragma once
// What the n-gram fuzz targets do with a model that reads: every lookup over the first words.

#include "recognizer/ngram/lllm.h"

namespace mivra_fuzz {

inline void LookUpAll(const LLLM_CONTROL *model) {
  const int words = model->next_free_index < 12 ? model->next_free_index : 12;
  ScaledLogProb score = 0;
  for (int a = 0; a <= words; ++a) {
    const char *word = lllm_get_wd(model, a);
    if (word != nullptr) lllm_get_unigram_reclog(model, word, &score);
    for (int b = 0; b <= words; ++b) {
      lllm_get_bigram_reclog(model, a, b, &score);
      for (int c = 0; c <= words; ++c) get_trigram_reclog_internal(model, a, b, c, &score);
    }
  }
}

}  // namespace mivra_fuzz
