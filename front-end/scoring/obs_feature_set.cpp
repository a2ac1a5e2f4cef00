/*
 * Keeps two lists of features side by side: the method's own, in fixed arrays, and those named by
 * a model file, in arrays allocated to the file's count. Each model feature is tied by name to a
 * method feature, and its size is then checked against that one. The method features and n must
 * therefore be set first, then the model count, then each name before its size.
 */
#include "front-end/scoring/obs_feature_set.h"

#include <new>

#include "utilities/messages.h"

namespace {

constexpr const char *kAccount = "Feature";

void check_method_index(int i) {
  if (i < 0 || i >= kObsMaxFeatures) report_fatal_error("Feature", "feature index %d outside 0 .. 5\n", i);
}

}  // namespace

Feature::Feature() = default;

Feature::~Feature() {
  FreeModelFeatures();
}

// The strings were built by placement new in raw memory, so they are destroyed by hand before
// FREE. Clearing the pointers and the count makes a second call harmless.
void Feature::FreeModelFeatures() {
  for (int i = 0; i < model_count; ++i) model_names[i].~String();
  FREE(model_names);
  FREE(model_sizes);
  FREE(model_mapping);
  model_names = nullptr;
  model_sizes = nullptr;
  model_mapping = nullptr;
  model_count = 0;
}

void Feature::SetName(int i, const char *name) {
  check_method_index(i);
  names[i] = name;
}

void Feature::SetSize(int i, int size) {
  check_method_index(i);
  sizes[i] = size;
}

void Feature::SetWeight(int i, float weight) {
  check_method_index(i);
  weights[i] = weight;
}

// The range is checked before anything is freed, so a refused count leaves the former model
// features as they were.
bool Feature::MwSetNumFeatures(int count) {
  if (count < 0 || count > kObsMaxModelFeatures) {
    report_nonfatal_error("Feature :: MwSetNumFeatures", "number of features %d outside 0 .. %d\n", count,
                          kObsMaxModelFeatures);
    return false;
  }
  FreeModelFeatures();
  // A count of 0 still asks for one slot, which avoids a zero-sized request.
  const std::size_t slots = count > 0 ? static_cast<std::size_t>(count) : 1;
  model_names = static_cast<String *>(MALLOC(slots, sizeof(String), kAccount));
  model_sizes = static_cast<int *>(CALLOC(slots, sizeof(int), kAccount));
  model_mapping = static_cast<int *>(MALLOC(slots, sizeof(int), kAccount));
  for (int i = 0; i < count; ++i) {
    new (&model_names[i]) String("");
    model_mapping[i] = -1;
  }
  model_count = count;
  return true;
}

bool Feature::MwSetFeatureName(int i, const char *name) {
  if (i < 0 || i >= model_count) {
    report_nonfatal_error("Feature :: MwSetFeatureName", "model feature %d outside 0 .. %d\n", i, model_count - 1);
    return false;
  }
  model_names[i] = name;
  model_mapping[i] = -1;
  for (int j = 0; j < n; ++j)
    if (names[j] == name) model_mapping[i] = j;
  return true;
}

bool Feature::MwSetFeatureSize(int i, int size) {
  const char *function = "Feature :: MwSetFeatureSize";
  if (i < 0 || i >= model_count) {
    report_nonfatal_error(function, "model feature %d outside 0 .. %d\n", i, model_count - 1);
    return false;
  }
  // The size is recorded before the checks and stays recorded when they give false.
  model_sizes[i] = size;
  const int j = model_mapping[i];
  if (j < 0) {
    report_nonfatal_error(function, "mapping not set for feature %d\n", i);
    return false;
  }
  if (size != sizes[j]) {
    report_nonfatal_error(function, "inconsistent size for feature %d (new %d != old %d)\n", i, size, sizes[j]);
    return false;
  }
  return true;
}
