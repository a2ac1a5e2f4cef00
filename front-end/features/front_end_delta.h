#pragma once
// Time differences of a feature: the frame h ahead less the frame h behind, each smoothed over
// its two neighbours with the weights 1/4, 1/2, 1/4 (h = half the configured frame distance).
// Frames before 0 are reflected to their absolute value.

#include "front-end/features/front_end_feature.h"

class FrontEndDeltaFeature : public FrontEndFeature {
 public:
  FrontEndDeltaFeature(const char *input_name, const char *distance_parameter)
      : FrontEndFeature(0, 4, 0, 0), input_name(input_name), distance_parameter(distance_parameter) {}
  // False after a NON-FATAL message when the distance is missing or negative or the input is
  // missing.
  bool build(FrontEnd *front_end, int capacity);
  void *compute(FrontEnd *front_end, int frame, void *out) override;

  const char *input_name;
  const char *distance_parameter;
  int half = 0;
  int input = -1;
};
