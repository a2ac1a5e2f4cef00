/*
 * Averages the variances of all Gaussians in a set of models, then blends that average into the
 * variances of a given mixture. Create must succeed before Apply, which changes the mixture in
 * place and brings its derived values back in step.
 */
#include "verifier/sv_vtfo.h"

#include <cmath>
#include <vector>

#include "utilities/memory.h"
#include "utilities/messages.h"
#include "verifier/evcv.h"

SV_Vtfo::~SV_Vtfo() {
  if (owns_) FREE(mean_variances_);
  mean_variances_ = nullptr;
  valid_ = 0;
}

int SV_Vtfo::Create(EXT_VECTOR_OF_CD_VECTORS *const *models, int M) {
  constexpr const char *NAME = "SV_Vtfo::Create";
  valid_ = 0;
  if (models == nullptr || M <= 0) {
    report_nonfatal_error(NAME, "No input models specified.\n");
    return 1;
  }
  const int D = evcv_dimension(models[0]);
  // Sums are kept in double, and each Gaussian counts equally, regardless of its occupancy.
  std::vector<double> sums(static_cast<std::size_t>(D > 0 ? D : 0), 0.0);
  long long count = 0;
  for (int k = 0; k < M; ++k) {
    for (int g = 0; models[k] != nullptr && g < models[k]->m; ++g) {
      const CONT_DIST *c = models[k]->gaussians[g];
      if (c == nullptr || c->n != D) {
        // Zero doubles as the mismatch signal: the test after this loop then refuses the whole
        // set.
        count = 0;
        break;
      }
      for (int d = 0; d < D; ++d) sums[static_cast<std::size_t>(d)] += c->variances[d];
      ++count;
    }
    if (D < 1 || models[k] == nullptr || count == 0) {
      report_nonfatal_error(NAME, "Sizes of models not the same.\n");
      return 1;
    }
  }
  // The previous array is replaced only after all the models have passed.
  if (owns_) FREE(mean_variances_);
  mean_variances_ = static_cast<float *>(MALLOC(static_cast<std::size_t>(D), sizeof(float), "SV_Vtfo"));
  owns_ = 1;
  D_ = D;
  for (int d = 0; d < D; ++d) mean_variances_[d] = static_cast<float>(sums[static_cast<std::size_t>(d)] / count);
  valid_ = 1;
  return 0;
}

int SV_Vtfo::Apply(EXT_VECTOR_OF_CD_VECTORS *E, float weight, float scaling) const {
  constexpr const char *NAME = "SV_Vtfo::Apply";
  // valid_ starts at 1, so the pointer test is what catches a transform on which Create never ran.
  if (!valid_ || mean_variances_ == nullptr) {
    report_nonfatal_error(NAME, "VtfoObject invalid.\n");
    return 1;
  }
  const int D = evcv_dimension(E);
  if (E == nullptr || D != D_) {
    report_nonfatal_error(NAME, "Evcv & vtfo do not agree (%d vs %d)\n", D, D_);
    return 1;
  }
  if (weight == 0.0f && scaling == 1.0f) return 0;
  for (int g = 0; g < E->m; ++g) {
    CONT_DIST *c = E->gaussians[g];
    // The constant contains minus half the log of each variance. The loop adds back the old term
    // and subtracts the new one, leaving the rest of the constant intact.
    double constant = c->constant;
    for (int d = 0; d < D; ++d) {
      const float a = weight * (mean_variances_[d] > 0.0f ? mean_variances_[d] : 0.0f);
      constant += 0.5 * std::log(static_cast<double>(c->variances[d]));
      // Scaling 0 with weight 0 lies within the settings' ranges and would leave no variance.
      const float var = scaling * c->variances[d] + a;
      c->variances[d] = var > kEvcvFloor ? var : kEvcvFloor;
      c->inverse_deviations[d] = 1.0f / std::sqrt(c->variances[d]);
      constant -= 0.5 * std::log(static_cast<double>(c->variances[d]));
    }
    c->constant = static_cast<float>(constant);
    // Second-order sums are rebuilt from variance plus squared mean, times the whole part of the
    // occupancy: variance 3, mean 2 and occupancy 10.7 give 7 * 10 = 70.
    const float m = std::trunc(c->occupancy);
    for (int d = 0; d < D; ++d) c->second_order[d] = (c->variances[d] + c->mean[d] * c->mean[d]) * m;
  }
  return 0;
}
