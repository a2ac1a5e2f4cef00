#pragma once
// The back-off n-gram language model of the after-the-fact search: unigrams, bigrams and
// optionally trigrams, read once from a text or compressed file and read-only afterwards. Every
// probability and back-off weight is a ScaledLogProb: the file's log10 value times
// kLllmLog10Scale, truncated toward zero, each stored value on its own.

#include <cstdio>

#include "utilities/logprob.h"

struct HASH_TABLE;
struct TRIGRAM_HASHTABLE;

// Units of base 1.0001^1024 per decade.
inline constexpr double kLllmLog10Scale = 22.48727574367501;
// Word indices are keys of TRIGRAM_HASHTABLE, so the vocabulary stops there.
inline constexpr int kLllmMaxWords = 64000;

struct LLLM_CONTROL {
  // Unigrams; index 0 means "no word".
  bool unigrams_initialized = false;
  int next_free_index = 1;
  int unigram_capacity = 0;          // entries of the three arrays
  ScaledLogProb *unigram_prob = nullptr;
  ScaledLogProb *unigram_backoff = nullptr;
  char **words = nullptr;            // owned copies, by index
  HASH_TABLE *unigrams = nullptr;    // word -> index

  // Bigrams: low 16 bits the log probability, high 16 bits the back-off weight, both signed.
  bool bigrams_initialized = false;
  bool bigrams_frozen = false;
  TRIGRAM_HASHTABLE *bigrams = nullptr;

  // Trigrams: one table per first word, keyed by (w2, w3).
  bool trigrams_initialized = false;
  bool trigrams_frozen = false;
  int trigram_rows = 0;
  TRIGRAM_HASHTABLE **trigrams = nullptr;

  // Constants of the compressed form, replaced by a compressed file's header.
  int max_val = 64000;
  int eol = 65535;
  int oops = 65534;
  int neg_scale = -5000;
  int scale = 10000;
};

// Null on any failure, after its message.
LLLM_CONTROL *read_lllm_file(const char *path, int use_trigrams);
void free_lllm(LLLM_CONTROL *control);

// Reads the first line; when it is the compressed marker, reads the header into the control and
// the counts. 1 compressed header read, 0 not compressed (the first line is consumed either way),
// -1 a malformed header.
int read_compressed_lllm_header(LLLM_CONTROL *control, std::FILE *file, int *n1, int *n2, int *n3);

int lllm_get_word_index(const LLLM_CONTROL *control, const char *word);
const char *lllm_get_wd(const LLLM_CONTROL *control, int index);
int lllm_get_unigram_reclog(const LLLM_CONTROL *control, const char *word, ScaledLogProb *score);
int lllm_get_bigram_reclog(const LLLM_CONTROL *control, int w1, int w2, ScaledLogProb *score);
int get_trigram_reclog_internal(const LLLM_CONTROL *control, int w1, int w2, int w3, ScaledLogProb *score);
// Exact lookups: 1 found, 0 not (or an index is 0 or out of range).
int get_bi_internal(const LLLM_CONTROL *control, int w1, int w2, ScaledLogProb *score, ScaledLogProb *backoff);
int get_tri_internal(const LLLM_CONTROL *control, int w1, int w2, int w3, ScaledLogProb *score);

// log10 value to ScaledLogProb, truncated toward zero (saturating at +-2^29).
ScaledLogProb lllm_scale_log10(double log10_value);
// The compressed codes' log10 values.
double lllm_decode_prob_code(const LLLM_CONTROL *control, int code);
double lllm_decode_backoff_code(const LLLM_CONTROL *control, int code);
