#pragma once
// The nearest codeword by its definition, for checking the library's searches: the smallest
// sum over k < w.size() of w[k] * (x[k] - c[k])^2, in double precision, ties keeping the lower
// index, over the listed codewords (all when none are listed). 0 for no codewords. Header-only.

#include <limits>
#include <vector>

namespace mivra_test {

inline int NearestByDefinition(const float *x, const std::vector<std::vector<float>> &codewords,
                               const std::vector<float> &w, const std::vector<int> &among = {}) {
  std::vector<int> indices = among;
  if (indices.empty()) {
    for (std::size_t i = 0; i < codewords.size(); ++i) indices.push_back(static_cast<int>(i));
  }
  double best = std::numeric_limits<double>::infinity();
  int index = 0;
  for (int i : indices) {
    const std::vector<float> &c = codewords[static_cast<std::size_t>(i)];
    double s = 0.0;
    for (std::size_t k = 0; k < w.size(); ++k) {
      const double diff = static_cast<double>(x[k]) - c[k];
      s += w[k] * diff * diff;
    }
    if (s < best) {
      best = s;
      index = i;
    }
  }
  return index;
}

}  // namespace mivra_test
