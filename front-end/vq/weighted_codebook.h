#pragma once
// The codebooks of the vector-quantising feature classes: a weight vector and the codewords of a
// text vector file of type 1, shared read-only through the resource pool under the weight file
// name immediately followed by the codebook file name. With exactly 8 weights the nearest
// codeword is found by the fast search over a table of distances between codewords; with any
// other number d of weights by the plain search over the first d values of each codeword.

#include "front-end/dsp/float_vectors.h"
#include "front-end/vq/weighted_vq.h"
#include "utilities/containers.h"

class FrontEnd;

// The codewords of one file, in file order, with their half norms (0 until computed).
class VectorOfCodeWords {
 public:
  static constexpr int FILE_TYPE = 1;
  // Null after the file reader's NON-FATAL message when the file can't be opened, has another
  // type or holds a count or value that can't be read.
  static VectorOfCodeWords *read(const char *path);
  ~VectorOfCodeWords() { free_codebook(codebook_); }
  VectorOfCodeWords(const VectorOfCodeWords &) = delete;
  VectorOfCodeWords &operator=(const VectorOfCodeWords &) = delete;

  int Count() const { return codebook_->length; }
  const CODEWORD &operator[](int i) const { return *codebook_->codewords[i]; }
  const CODEWORD *const *Data() const { return codebook_->codewords; }
  void set_half_norms(const float *weights) { set_codebook_half_norms(codebook_, weights); }

 private:
  explicit VectorOfCodeWords(CODEBOOK *codebook) : codebook_(codebook) {}
  CODEBOOK *codebook_;
};

class WeightedCodebook : public SharedResource {
 public:
  // Null after a NON-FATAL message when a file is refused, or when a codeword has fewer values
  // than there are weights (with 8 weights: not exactly 8 values). A codebook of 8 weights with
  // more than CODEWORD_DISTANCES_MAX_COUNT codewords gets no table and is searched plainly.
  static WeightedCodebook *read(const char *weight_file, const char *codebook_file);
  ~WeightedCodebook() override;
  WeightedCodebook(const WeightedCodebook &) = delete;
  WeightedCodebook &operator=(const WeightedCodebook &) = delete;

  // The index of the codeword nearest to x (as many values as there are weights); ties keep the
  // lower index and a codebook without codewords gives 0.
  int nearest(const float *x) const;

  const FVector &weights() const { return *weights_; }
  const VectorOfCodeWords &codewords() const { return *codewords_; }
  // The table is there (8 weights) or not: n * n values, or none.
  const VectorOf<float> &distances() const { return distances_; }

 private:
  WeightedCodebook(FVector *weights, VectorOfCodeWords *codewords) : weights_(weights), codewords_(codewords) {}
  FVector *weights_;
  VectorOfCodeWords *codewords_;
  VectorOf<float> distances_;
};

// The codebook of a feature for as long as the feature lives: a shared one stays in the pool, a
// private one (when the pool can't be used) is deleted with the handle.
class SharedCodebook {
 public:
  SharedCodebook() = default;
  ~SharedCodebook() {
    if (owned_) delete codebook_;
  }
  SharedCodebook(const SharedCodebook &) = delete;
  SharedCodebook &operator=(const SharedCodebook &) = delete;
  // Finds or reads the pair of files; false when the files are refused.
  bool open(FrontEnd *front_end, const char *weight_file, const char *codebook_file, const char *reporter);
  const WeightedCodebook *get() const { return codebook_; }

 private:
  WeightedCodebook *codebook_ = nullptr;
  bool owned_ = false;
};
