#pragma once
// The feature set of an observation scorer: the method's features (name, size, weight), and the
// features that a model file (weights or VQ distributions) names, each mapped to the method
// feature of the same name.

#include "utilities/containers.h"
#include "utilities/memory.h"

inline constexpr int kObsMaxFeatures = 6;
// A model file naming more features than this is refused: counts come from files.
inline constexpr int kObsMaxModelFeatures = 64;

class Feature : public AccountedObject {
 public:
  Feature();
  ~Feature();
  Feature(const Feature &) = delete;
  Feature &operator=(const Feature &) = delete;

  // Method feature i (0 .. 5): a caller's invariant, fatal outside the range.
  void SetName(int i, const char *name);
  void SetSize(int i, int size);
  void SetWeight(int i, float weight);

  // Model features read from a file. False (after a NON-FATAL error) for a count outside
  // 0 .. kObsMaxModelFeatures or an index outside the count set.
  bool MwSetNumFeatures(int n);
  // Maps model feature i to the last method feature of that name (-1 when none).
  bool MwSetFeatureName(int i, const char *name);
  // Records the size; false with a NON-FATAL error when the feature has no mapping or its size
  // differs from the mapped method feature's.
  bool MwSetFeatureSize(int i, int size);

  int n = 0;  // method features in use
  String names[kObsMaxFeatures];
  int sizes[kObsMaxFeatures] = {};
  float weights[kObsMaxFeatures] = {};

  int model_count = 0;
  String *model_names = nullptr;
  int *model_sizes = nullptr;
  int *model_mapping = nullptr;  // method feature of each model feature, -1 when none

 private:
  void FreeModelFeatures();
};
