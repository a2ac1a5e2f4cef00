/*
 * Pulls one mixture's weights back to a reference sum in two passes: the first totals the
 * differences by sign, the second rescales them and rewrites weights and log weights.
 */
#include "verifier/mixture_balance.h"

#include <cmath>

#include "utilities/messages.h"
#include "verifier/evcv.h"

void balance_mixture_weights(EXT_VECTOR_OF_CD_VECTORS *E, const EXT_VECTOR_OF_CD_VECTORS *R) {
  if (E == nullptr || R == nullptr) return;
  double positive = 0.0;
  double negative = 0.0;
  for (int g = 0; g < E->m; ++g) {
    const double d = static_cast<double>(R->weights[g]) - E->weights[g];
    if (d >= 0.0)
      positive += d;
    else
      negative += d;
  }
  // Differences of 0.4 and -0.2 give f = 1.414, and both become 0.283 in size. If either side is
  // empty f is 0 and E takes R's weights.
  const double f = negative != 0.0 ? std::sqrt(-positive / negative) : 0.0;
  for (int g = 0; g < E->m; ++g) {
    const double d = static_cast<double>(R->weights[g]) - E->weights[g];
    double scaled = 0.0;
    if (f != 0.0) scaled = d >= 0.0 ? d / f : d * f;
    float w = static_cast<float>(R->weights[g] - scaled);
    // When E's weights sum to more than R's, a large positive difference can overshoot.
    if (!(w > 0.0f)) {
      report_warning("balance_mixture_weights", "Weight %d would become %g; using %g.\n", g, static_cast<double>(w),
                     static_cast<double>(kEvcvFloor));
      w = kEvcvFloor;
    }
    E->weights[g] = w;
    E->log_weights[g] = std::log(w);
  }
}
