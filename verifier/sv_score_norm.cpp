/*
 * Turns an utterance's mean scores into one number. sv_first_best picks the channel, and
 * sv_normalised_score weighs the cohorts by a softmax of their scores before applying the chosen
 * method. ScoreStats looks up the claimant's means and variances by row and column.
 */
#include "verifier/sv_score_norm.h"

#include <algorithm>
#include <cmath>

#include "verifier/sv_claimant_models.h"

namespace {

struct ScoreStats {
  const SvClaimantModels *models;
  std::size_t n;
  bool fits(const std::vector<float> &m) const { return models != nullptr && m.size() == n * n; }
  std::size_t at(int row, int column) const {
    return static_cast<std::size_t>(row) * n + static_cast<std::size_t>(column);
  }
  double M(int row, int column) const { return fits(models->score_means) ? models->score_means[at(row, column)] : 0.0; }
  double V(int row, int column) const {
    return fits(models->score_variances) ? models->score_variances[at(row, column)] : 1.0;
  }
};

}  // namespace

// A tie keeps the earlier index. NaN and values of -1e10 or below are never chosen.
int sv_first_best(const std::vector<float> &values) {
  int best = -1;
  float top = -1e10f;
  for (std::size_t k = 0; k < values.size(); ++k)
    if (values[k] > top) {
      top = values[k];
      best = static_cast<int>(k);
    }
  return best;
}

double sv_normalised_score(int method, const std::vector<float> &C, const std::vector<float> &D, int c,
                           const SvClaimantModels *models, double a, double b) {
  const int n = static_cast<int>(std::min(C.size(), D.size()));
  if (n == 0 || c < 0 || c >= n) return 0.0;
  auto at = [](const std::vector<float> &v, int k) { return static_cast<double>(v[static_cast<std::size_t>(k)]); };
  std::vector<double> p(static_cast<std::size_t>(n));
  double sum = 0.0;
  // Subtracting the channel's score first makes its own term 1, and no term exceeds 1 when c is
  // the best cohort, so exp cannot overflow. Scores of -50 and -51 with c = 0 give 1 and 0.368,
  // hence weights of 0.731 and 0.269.
  for (int k = 0; k < n; ++k) sum += p[static_cast<std::size_t>(k)] = std::exp(at(C, k) - at(C, c));
  for (double &v : p) v /= sum;
  auto P = [&](int k) { return p[static_cast<std::size_t>(k)]; };
  const ScoreStats st{models, static_cast<std::size_t>(n)};
  double score = 0.0;
  switch (method) {
    case 1:
      // a scales the mean, and b moves the divisor from 1 at b = 0 to the full variance at b = 1.
      // With a variance of 3 and b = 0.5 the divisor is 2.
      return (at(D, c) - a * st.M(c, c)) / (b * (st.V(c, c) - 1.0) + 1.0);
    case 2: {
      // A log-sum-exp: large differences would overflow exp.
      double top = at(D, 0);
      for (int k = 1; k < n; ++k) top = std::max(top, at(D, k));
      double total = 0.0;
      for (int k = 0; k < n; ++k) total += P(k) * std::exp(at(D, k) - top);
      return top + std::log(total);
    }
    case 3:
      for (int k = 0; k < n; ++k) score += P(k) * (at(D, c) - st.M(k, c)) / st.V(k, c);
      return score;
    case 4:
      for (int k = 0; k < n; ++k) score += P(k) * (at(D, k) - st.M(k, k)) / st.V(k, k);
      return score;
    case 5:
      for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j) score += P(k) * P(j) * (at(D, j) - st.M(k, j)) / st.V(k, j);
      return score;
    default:
      return at(D, c);
  }
}
