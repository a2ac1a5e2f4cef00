/*
 * Fills the model's tables for both readers and keeps the state that the lookups test. Unigrams
 * come first, since their indices are the keys of the other tables and their number sizes the
 * trigram rows. Bigrams go straight into one hash table, while trigrams are gathered per first
 * word and written out when that word changes. Freezing ends each n-gram section, and adding to a
 * frozen table is a fatal error. A failed step leaves its partial tables in the control, where
 * free_lllm finds them.
 */
#include "recognizer/ngram/lllm_builder.h"

#include <algorithm>
#include <cstdint>

#include "utilities/hash_table.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/trigram_hash.h"

namespace {

constexpr const char *kAccount = "LLLM control struct";

// A bigram half holds a signed 16-bit value: clamp rather than let it wrap into the other sign.
ScaledLogProb ClampHalf(LLLM_CONTROL *control, ScaledLogProb value, int w1, int w2, const char *what) {
  // 32767 units are about 1457 decades, so ordinary log10 values pass through unchanged.
  const ScaledLogProb clamped = std::clamp<ScaledLogProb>(value, INT16_MIN, INT16_MAX);
  if (clamped != value) {
    report_warning("read_bis", "%s %d of bigram (%s %s) clamped to %d\n", what, value, control->words[w1],
                   control->words[w2], clamped);
  }
  return clamped;
}

}  // namespace

bool lllm_init_unigrams(LLLM_CONTROL *control, int n1) {
  // Slot 0 stands for "no word", so n1 words need n1 + 1 entries and use indices 1 to n1.
  const std::size_t entries = static_cast<std::size_t>(n1) + 1;
  control->unigram_prob = static_cast<ScaledLogProb *>(CALLOC(entries, sizeof(ScaledLogProb), kAccount));
  control->unigram_backoff = static_cast<ScaledLogProb *>(CALLOC(entries, sizeof(ScaledLogProb), kAccount));
  control->words = static_cast<char **>(CALLOC(entries, sizeof(char *), kAccount));
  control->unigrams = make_string_hash("Unigrams", 2 * n1);
  if (control->unigram_prob == nullptr || control->unigram_backoff == nullptr || control->words == nullptr ||
      control->unigrams == nullptr) {
    report_nonfatal_error("read_unis", "CALLOC failed for %d unigrams\n", n1);
    return false;
  }
  control->unigram_capacity = static_cast<int>(entries);
  control->unigrams_initialized = true;
  return true;
}

bool lllm_add_unigram(LLLM_CONTROL *control, const char *word, double log10_prob, double log10_backoff) {
  const int index = control->next_free_index;
  if (index >= control->unigram_capacity) {
    report_fatal_error("read_unis", "more unigrams than the arrays were made for\n");
  }
  control->words[index] = STRDUP(word);
  // The hash gets the control's own copy as key, because the caller's buffer is reused for the
  // next word. If the insert fails, the copy stays in words and free_lllm, which walks the whole
  // capacity, still releases it.
  if (control->words[index] == nullptr ||
      !put_string_hash(control->words[index], index, 1, control->unigrams)) {
    report_nonfatal_error("read_unis", "CALLOC failed for %d unigrams\n", control->unigram_capacity - 1);
    return false;
  }
  control->unigram_prob[index] = lllm_scale_log10(log10_prob);
  control->unigram_backoff[index] = lllm_scale_log10(log10_backoff);
  // The index advances last, so a word that failed to enter the hash does not become a valid
  // index.
  control->next_free_index = index + 1;
  return true;
}

bool lllm_init_bigrams(LLLM_CONTROL *control, int n2) {
  // The lower bound matters for a single bigram, where 1 / 2 would ask for a table of size 0.
  control->bigrams = make_trigram_hash("Bigrams", std::max(n2 / 2, 1));
  if (control->bigrams == nullptr) return false;
  control->bigrams_initialized = true;
  return true;
}

bool lllm_add_bigram(LLLM_CONTROL *control, int w1, int w2, double log10_prob, double log10_backoff) {
  if (control->bigrams_frozen) {
    report_fatal_error("read_bis", "PANIC: trying to add to a frozen bigram hashtable\n");
  }
  // A log10 probability of -3.0 scales to -67.46 and is stored as -67; a back-off of -0.5 becomes
  // -11.
  const ScaledLogProb prob = ClampHalf(control, lllm_scale_log10(log10_prob), w1, w2, "probability");
  const ScaledLogProb backoff = ClampHalf(control, lllm_scale_log10(log10_backoff), w1, w2, "back-off");
  // Both halves are masked before packing, or the sign bits of a negative probability would
  // overwrite the back-off. With -11 and -67 the value is 0xFFF5FFBD.
  const std::uint32_t value =
      (static_cast<std::uint32_t>(backoff) & 0xFFFFu) << 16 | (static_cast<std::uint32_t>(prob) & 0xFFFFu);
  return trigram_puthash(w1, w2, static_cast<int>(value), control->bigrams) == 1;
}

void lllm_freeze_bigrams(LLLM_CONTROL *control) {
  if (control->bigrams == nullptr) return;
  freeze_trigram_hashtable(control->bigrams);
  control->bigrams_frozen = true;
}

// Must run after the unigrams are loaded: with 3 words next_free_index is 4, which gives 8 rows,
// of which 1 to 3 can be used.
bool LllmTrigramRows::Init() {
  // Vocabulary size + 5 rows; indices run 1 .. vocabulary size.
  const int rows = control_->next_free_index - 1 + 5;
  control_->trigrams = static_cast<TRIGRAM_HASHTABLE **>(CALLOC(static_cast<std::size_t>(rows),
                                                                sizeof(TRIGRAM_HASHTABLE *), kAccount));
  if (control_->trigrams == nullptr) {
    report_nonfatal_error("read_tris", "CALLOC(%d) failed for tri_ht_table\n", rows);
    return false;
  }
  control_->trigram_rows = rows;
  control_->trigrams_initialized = true;
  return true;
}

// Entries wait in row_ until the first word changes, so that each table can be made for the exact
// number of its entries.
bool LllmTrigramRows::Add(int w1, int w2, int w3, double log10_prob) {
  if (control_->trigrams_frozen) {
    report_fatal_error("read_tris", "PANIC: trying to add to a frozen trigram hashtable\n");
  }
  if (w1 < current_) {
    report_nonfatal_error("read_tris", "PANIC: trigram table is not sorted\n");
    return false;
  }
  // On the first call row_ is still empty, so Flush returns true without looking at the starting
  // value of current_.
  if (w1 != current_) {
    if (!Flush()) return false;
    current_ = w1;
  }
  if (static_cast<int>(row_.size()) >= kLllmMaxTrigramRow) {
    report_nonfatal_error("read_tris", "PANIC: Row Size Overflow in read_tris (%s %s %s)\n", control_->words[w1],
                          control_->words[w2], control_->words[w3]);
    return false;
  }
  row_.push_back({w2, w3, lllm_scale_log10(log10_prob)});
  return true;
}

bool LllmTrigramRows::Flush() {
  if (row_.empty()) return true;
  if (current_ <= 0 || current_ >= control_->trigram_rows) {
    report_nonfatal_error("read_tris", "Initializing a trigram row > the vocab size passed to initialize tris\n");
    return false;
  }
  if (control_->trigrams[current_] != nullptr) {
    report_nonfatal_error("read_tris", "Initializing a trigram row that already exists!\n");
    return false;
  }
  TRIGRAM_HASHTABLE *table = make_trigram_hash("Trigrams", static_cast<int>(row_.size()));
  if (table == nullptr) return false;
  // The table is attached before it is filled, so free_lllm also releases it when an insert fails.
  control_->trigrams[current_] = table;
  for (const Entry &e : row_) {
    if (!trigram_puthash(e.w2, e.w3, e.value, table)) return false;
  }
  freeze_trigram_hashtable(table);
  row_.clear();
  return true;
}

// Without this call the last row would stay in row_, and get_tri_internal would stop on trigrams
// that are not frozen.
bool LllmTrigramRows::Finish() {
  if (!Flush()) return false;
  control_->trigrams_frozen = true;
  return true;
}
