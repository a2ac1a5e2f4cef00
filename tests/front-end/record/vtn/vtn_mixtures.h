#pragma once
// Mixture files for the vocal tract normalisation tests: diagonal Gaussians with the constant of
// their variances, written through the model writer.

#include <cmath>
#include <string>
#include <vector>

#include "model_records.h"

namespace vtn_test {

inline constexpr double kLogSqrt2Pi = 0.91893853320467274178;

inline model_writer::Gaussian gaussian(const std::vector<float> &mean, const std::vector<float> &variance) {
  model_writer::Gaussian g;
  g.mean = mean;
  g.variance = variance;
  double constant = 0;
  for (float v : variance) constant += -0.5 * std::log(v) - kLogSqrt2Pi;
  g.constant = static_cast<float>(constant);
  return g;
}

// Equal weights.
inline model_writer::LabeledMixture mixture(const std::string &label,
                                            const std::vector<model_writer::Gaussian> &gaussians) {
  model_writer::LabeledMixture m;
  m.label = label;
  m.gaussians = gaussians;
  for (std::size_t i = 0; i < gaussians.size(); ++i) {
    m.header.weights.push_back(1.0f / static_cast<float>(gaussians.size()));
    m.header.log_weights.push_back(static_cast<float>(-std::log(static_cast<double>(gaussians.size()))));
  }
  return m;
}

}  // namespace vtn_test
