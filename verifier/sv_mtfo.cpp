/*
 * Create tabulates, for each ordered pair of equally shaped mixtures, how to turn the first one's
 * parameters into the second's, and Apply replays one such block on a mixture in place. Both walk
 * the table with a running pointer, so the order written by Create (per Gaussian a weight ratio,
 * then a variance ratio and a mean difference per dimension) is the order Apply must read. A
 * failed Create clears valid_, and Apply then refuses to work.
 */
#include "verifier/sv_mtfo.h"

#include <cmath>
#include <initializer_list>

#include "utilities/memory.h"
#include "utilities/messages.h"
#include "verifier/evcv.h"
#include "verifier/mixture_balance.h"

namespace {

constexpr const char *kMtfoAccount = "SV_Mtfo";

// to / from, or 1 when from is no usable divisor (a pruned Gaussian's weight, say).
float ratio(float to, float from) {
  // Written as a negation so that a NaN divisor gives 1 too.
  if (!(from > 0.0f)) return 1.0f;
  const float r = to / from;
  return std::isfinite(r) ? r : 1.0f;
}

// a * b * c * d when it stays within the limit.
bool table_floats(std::size_t a, std::size_t b, std::size_t c, std::size_t d, std::size_t *out) {
  std::size_t n = 1;
  for (std::size_t f : {a, b, c, d}) {
    // Dividing the limit, not multiplying first, keeps the product from wrapping around before it
    // is compared.
    if (f != 0 && n > kMaxMtfoTableFloats / f) return false;
    n *= f;
  }
  *out = n;
  return n <= kMaxMtfoTableFloats;
}

}  // namespace

SV_Mtfo::~SV_Mtfo() {
  if (owns_) FREE(table_);
  table_ = nullptr;
  valid_ = 0;
}

int SV_Mtfo::Create(EXT_VECTOR_OF_CD_VECTORS *const *models, int M) {
  constexpr const char *NAME = "SV_Mtfo::Create";
  valid_ = 0;
  if (models == nullptr || M <= 0) {
    report_nonfatal_error(NAME, "No input models specified.\n");
    return 1;
  }
  const int D = evcv_dimension(models[0]);
  const int G = models[0] != nullptr ? models[0]->m : 0;
  for (int k = 0; k < M; ++k) {
    if (D < 1 || models[k] == nullptr || models[k]->m != G || evcv_dimension(models[k]) != D) {
      report_nonfatal_error(NAME, "Sizes of models not the same.\n");
      return 1;
    }
    for (int g = 0; g < G; ++g) {
      if (models[k]->gaussians[g] == nullptr || models[k]->gaussians[g]->n != D) {
        report_nonfatal_error(NAME, "Sizes of models not the same.\n");
        return 1;
      }
    }
  }
  // One weight ratio plus two floats per dimension, for each Gaussian. With D = 39, G = 256 and M
  // = 8 a block is 79 * 256 = 20224 floats and the table 64 * 20224 = 1294336.
  const std::size_t block = (2 * static_cast<std::size_t>(D) + 1) * static_cast<std::size_t>(G);
  std::size_t size = 0;
  if (!table_floats(static_cast<std::size_t>(M), static_cast<std::size_t>(M), block, 1, &size)) {
    report_nonfatal_error(NAME, "Failed to allocate mtfo.\n");
    return 2;
  }
  if (owns_) FREE(table_);
  table_ = static_cast<float *>(MALLOC(size, sizeof(float), kMtfoAccount));
  owns_ = 1;
  D_ = D;
  G_ = G;
  M_ = M;
  block_size_ = block;
  table_size_ = size;
  for (int s = 0; s < M; ++s) {
    for (int t = 0; t < M; ++t) {
      float *p = table_ + (static_cast<std::size_t>(s) * M + t) * block;
      for (int g = 0; g < G; ++g) {
        const CONT_DIST *from = models[s]->gaussians[g];
        const CONT_DIST *to = models[t]->gaussians[g];
        *p++ = s == t ? 1.0f : ratio(models[t]->weights[g], models[s]->weights[g]);
        for (int d = 0; d < D; ++d) {
          *p++ = s == t ? 1.0f : ratio(to->variances[d], from->variances[d]);
          *p++ = s == t ? 0.0f : to->mean[d] - from->mean[d];
        }
      }
    }
  }
  valid_ = 1;
  return 0;
}

int SV_Mtfo::Apply(EXT_VECTOR_OF_CD_VECTORS *E, int s, const EXT_VECTOR_OF_CD_VECTORS *R, int t) const {
  constexpr const char *NAME = "SV_Mtfo::Apply";
  // valid_ is already 1 on a new object, so the null table is what reveals that Create has not
  // run.
  if (!valid_ || table_ == nullptr) {
    report_nonfatal_error(NAME, "Mtfo object invalid.\n");
    return 1;
  }
  if (E == nullptr || evcv_dimension(E) != D_ || E->m != G_ || (R != nullptr && R->m != G_) || s < 0 || s >= M_ ||
      t < 0 || t >= M_) {
    report_nonfatal_error(NAME, "Evcv & mtfo do not agree.\n");
    return 1;
  }
  const float *p = Block(s, t);
  for (int g = 0; g < G_; ++g) {
    CONT_DIST *c = E->gaussians[g];
    E->weights[g] *= *p++;
    E->log_weights[g] = evcv_log_weight(E->weights[g]);
    double constant = c->constant;
    for (int d = 0; d < D_; ++d) {
      // The constant contains -0.5 log of each variance, so the old term is taken out before the
      // variance changes and the new one put in afterwards. A variance of 2 with ratio 2 becomes 4
      // and lowers the constant by 0.5 log 2, about 0.347.
      constant += 0.5 * std::log(static_cast<double>(c->variances[d]));
      c->variances[d] *= *p++;
      c->inverse_deviations[d] = 1.0f / std::sqrt(c->variances[d]);
      constant -= 0.5 * std::log(static_cast<double>(c->variances[d]));
      c->mean[d] += *p++;
    }
    c->constant = static_cast<float>(constant);
    cont_dist_rebuild_accumulators(c);
  }
  balance_mixture_weights(E, R);
  return 0;
}
