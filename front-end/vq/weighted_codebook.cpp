/*
 * Loads a weight vector and its codewords, prepares them for searching, and shares the result
 * between features through a pool. The reader checks the codeword lengths once, then adds the
 * distance table and the half norms where the fast search applies; from then on the presence of
 * the table alone decides which search runs. Opening a handle first asks the pool, and reads the
 * files only when the pool supplies nothing.
 */
#include "front-end/vq/weighted_codebook.h"

#include <cstring>

#include "front-end/dsp/f_array.h"
#include "front-end/features/front_end.h"
#include "front-end/features/shared_file_object.h"
#include "utilities/messages.h"

namespace {

constexpr const char *CODEBOOK_NAME = "WeightedCodebook::WeightedCodebook";
constexpr int FAST_WEIGHT_COUNT = 8;

}  // namespace

VectorOfCodeWords *VectorOfCodeWords::read(const char *path) {
  // The layout is that of a vector of vectors; its reader does the checking.
  VectorOfFVector *vectors = VectorOfFVector::read(path);
  if (vectors == nullptr) return nullptr;
  // Length 0 leaves each codeword without values, so that each can take the length of its own
  // vector below.
  CODEBOOK *codebook = alloc_codebook(vectors->Count(), 0);
  for (int i = 0; i < vectors->Count(); ++i) {
    const FVector &vector = (*vectors)[i];
    CODEWORD *codeword = codebook->codewords[i];
    codeword->length = vector.Count();
    if (vector.Count() > 0) {
      codeword->values = f_array_copy(vector.Count(), vector.Data(), nullptr);
    }
  }
  delete vectors;
  return new VectorOfCodeWords(codebook);
}

WeightedCodebook *WeightedCodebook::read(const char *weight_file, const char *codebook_file) {
  FVector *weights = FVector::read(weight_file);
  if (weights == nullptr) return nullptr;
  VectorOfCodeWords *codewords = VectorOfCodeWords::read(codebook_file);
  if (codewords == nullptr) {
    delete weights;
    return nullptr;
  }
  // From here the codebook owns both parts, so deleting it is enough on failure.
  auto *codebook = new WeightedCodebook(weights, codewords);
  const int d = weights->Count();
  const bool fast = d == FAST_WEIGHT_COUNT;
  for (int i = 0; i < codewords->Count(); ++i) {
    // Every search reads one value of each codeword per weight.
    const int n = (*codewords)[i].length;
    // Half norms cover a codeword's full length and split it at its middle, so the fast search
    // needs exactly 8 values; the plain search just ignores extra ones, such as the 13th with 12
    // weights.
    if (fast ? n != d : n < d) {
      report_nonfatal_error(CODEBOOK_NAME, "Weight dimension and codeword dimension differ\n see files %s and %s\n",
                            weight_file, codebook_file);
      delete codebook;
      return nullptr;
    }
  }
  if (!fast) return codebook;
  const int m = codewords->Count();
  if (m > CODEWORD_DISTANCES_MAX_COUNT) {
    report_nonfatal_error(CODEBOOK_NAME, "no distance table for the %d codewords of %s (at most %d)\n", m,
                          codebook_file, CODEWORD_DISTANCES_MAX_COUNT);
    return codebook;
  }
  codebook->distances_.Resize(m * m);
  // With no codewords there is no element 0 to point at; the table stays empty and nearest returns
  // 0 by the plain search.
  if (m > 0) fill_codeword_distances(codewords->Data(), m, d, weights->Data(), &codebook->distances_[0]);
  codewords->set_half_norms(weights->Data());
  return codebook;
}

WeightedCodebook::~WeightedCodebook() {
  delete codewords_;
  delete weights_;
}

int WeightedCodebook::nearest(const float *x) const {
  const int d = weights_->Count();
  const int m = codewords_->Count();
  if (distances_.Count() > 0) return fast_nearest_index(x, d, codewords_->Data(), m, weights_->Data(), &distances_[0]);
  return plain_nearest_index(x, d, codewords_->Data(), m, weights_->Data());
}

bool SharedCodebook::open(FrontEnd *front_end, const char *weight_file, const char *codebook_file,
                          const char *reporter) {
  String key(weight_file);
  key += codebook_file;
  ResourcePoolClient client(front_end->pool());
  SharedFileHolder<WeightedCodebook> holder(&codebook_);
  const int status = client.GetOrLock(holder, key.c_str());
  if (status == RESOURCE_POOL_OK && codebook_ != nullptr) return true;
  codebook_ = WeightedCodebook::read(weight_file, codebook_file);
  if (status == RESOURCE_POOL_CREATE) {
    // A refused pair leaves the entry checked out: later users are told the pool is busy and read
    // the files themselves, which refuses them again.
    if (codebook_ == nullptr) return false;
    // When sharing fails, the handle takes ownership and its destructor deletes the codebook.
    if (client.ShareAndUnlock(holder, key.c_str()) != RESOURCE_POOL_OK) {
      report_nonfatal_error(reporter, "Couldn't ShareAndUnlock CodebookPool for m_mel_codebook\n");
      owned_ = true;
    }
    return true;
  }
  report_nonfatal_error(reporter, "Couldn't GetOrLock CodebookPool for m_codebook\n");
  // The pool gave neither an object nor the task of creating one, so the copy just read is private
  // to this handle.
  owned_ = codebook_ != nullptr;
  return owned_;
}
