#pragma once
// "frame_single_feature": the cepstrum, its delta and delta-delta, then the energy, its delta and
// delta-delta, in one vector per frame; and "frame_btvq_single_feature": the leaf of that vector
// in the binary-tree codebook, one 32-bit integer per frame.

#include "front-end/features/front_end_feature.h"
#include "front-end/features/front_end_shared_files.h"

class FrontEndSingleFeature : public FrontEndFeature {
 public:
  FrontEndSingleFeature() : FrontEndFeature(0, 4, 0, 0) {}
  // False after a NON-FATAL message when a component is missing.
  bool build(FrontEnd *front_end, int capacity);
  void *compute(FrontEnd *front_end, int frame, void *out) override;

  static constexpr int COMPONENTS = 6;
  int components[COMPONENTS] = {};
  int offsets[COMPONENTS] = {};
};

class FrontEndBTVQSingleFeature : public FrontEndFeature {
 public:
  FrontEndBTVQSingleFeature() : FrontEndFeature(1, 4, 0, 0) {}
  // False after a NON-FATAL message when the single feature or the tree is missing, or the tree
  // is not made for vectors of the single feature's length.
  bool build(FrontEnd *front_end, int capacity);
  void *compute(FrontEnd *front_end, int frame, void *out) override;
  int get_checksum() override;
  int count_leaves() override;

  int input = -1;
  SharedTree tree;
};
