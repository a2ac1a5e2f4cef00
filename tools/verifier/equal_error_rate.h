#pragma once
// The equal error rate of a detector from the scores of target and impostor trials: the rate at
// the threshold where the false rejections of targets and the false acceptances of impostors are
// closest (their mean there).

#include <vector>

namespace cohort_tool {

// In 0 .. 1; 0 for no trials of either kind.
double EqualErrorRate(const std::vector<double> &targets, const std::vector<double> &impostors);

}  // namespace cohort_tool
