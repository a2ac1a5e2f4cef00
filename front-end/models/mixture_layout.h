#pragma once
// The Gaussians of the needed mixtures laid out for scoring a frame: per mixture, dimension by
// dimension, the means and inverse deviations of its Gaussians side by side (padded to a multiple
// of kLanes), so that one pass over the frame scores every Gaussian of the mixture with the inner
// loop running across Gaussians, which the compiler vectorises. Each Gaussian's distance is still
// summed dimension after dimension, so the scores equal the one-Gaussian primitive's bit for bit,
// and the partial sum at its last early-exit point is kept, from which the primitive's early exit
// under any threshold follows (the partial sums only grow).

#include <vector>

#include "front-end/models/mixture_resource.h"

class MixtureLayout {
 public:
  static constexpr int kLanes = 8;

  // The mixtures of the list that `belongs` accepts (mixture_list[m] != -1, held by the resource,
  // every Gaussian diagonal with its mean and of dimension n).
  template <class Belongs>
  MixtureLayout(const MixtRes &mixtures, const std::vector<int> &mixture_list, int n, Belongs belongs)
      : n_(n), offsets_(mixture_list.size(), -1), counts_(mixture_list.size(), 0) {
    for (std::size_t m = 0; m < mixture_list.size() && m < static_cast<std::size_t>(mixtures.num_mixtures); ++m)
      if (mixture_list[m] != -1 && mixtures.mixtures[m] != nullptr && belongs(*mixtures.mixtures[m]))
        Add(static_cast<int>(m), mixtures.mixtures[m]->mixture);
  }

  // Whether mixture m was laid out.
  bool Has(int m) const { return m >= 0 && m < static_cast<int>(offsets_.size()) && offsets_[static_cast<std::size_t>(m)] >= 0; }

  // The scores of the listed components of mixture m at frame x under a threshold that follows the
  // best so far (best - beam), as evaluate_gaussian_list gives them.
  void Evaluate(int m, const float *x, float beam, const unsigned char *list, int count, float *scores, float *best,
                int *best_position);

 private:
  void Add(int m, const CONT_DIST_VECTOR *v);

  int n_;
  std::vector<int> offsets_;  // per mixture number: its first value, -1 when not laid out
  std::vector<int> counts_;   // its Gaussians
  // Per mixture: n rows of padded-G means, then n rows of inverse deviations, then padded-G
  // constants.
  std::vector<float> values_;
  // Scratch of one mixture: full and partial sums of each Gaussian.
  std::vector<float> full_;
  std::vector<float> partial_;
};
