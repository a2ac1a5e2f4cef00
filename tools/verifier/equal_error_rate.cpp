/*
 * Tries each score as a decision threshold and returns the mean of the two error rates where they
 * lie closest, without interpolating.
 */
#include "equal_error_rate.h"

#include <algorithm>
#include <cmath>

namespace cohort_tool {

double EqualErrorRate(const std::vector<double> &targets, const std::vector<double> &impostors) {
  if (targets.empty() || impostors.empty()) return 0.0;
  std::vector<double> thresholds = targets;
  thresholds.insert(thresholds.end(), impostors.begin(), impostors.end());
  std::sort(thresholds.begin(), thresholds.end());
  // One threshold above every score adds the point where everything is rejected.
  thresholds.push_back(thresholds.back() + 1.0);
  // Gaps never exceed 1, so the first threshold replaces this.
  double best_gap = 2.0;
  double rate = 0.0;
  // Accept when the score is at least the threshold.
  for (double t : thresholds) {
    const double rejected = static_cast<double>(std::count_if(targets.begin(), targets.end(), [&](double s) { return s < t; }));
    const double accepted =
        static_cast<double>(std::count_if(impostors.begin(), impostors.end(), [&](double s) { return s >= t; }));
    const double frr = rejected / static_cast<double>(targets.size());
    const double far = accepted / static_cast<double>(impostors.size());
    // Ties keep the lower threshold: targets {2, 3} and impostors {1, 2} give 0.25 at threshold 2.
    if (std::fabs(frr - far) < best_gap) {
      best_gap = std::fabs(frr - far);
      rate = 0.5 * (frr + far);
    }
  }
  return rate;
}

}  // namespace cohort_tool
