#pragma once
// Cepstra and frame energies from the filterbank log energies: the cosine transform of a file
// ("frame_cepstrum", "frame_unnormalized_cepstrum"), the sum of the log energies
// ("frame_unnormalized_cepstral_energy") and that sum less a slowly sinking peak
// ("frame_cepstral_energy"), whose peak carries across utterances and is part of the state.

#include "front-end/features/front_end_feature.h"
#include "front-end/features/front_end_shared_files.h"

class FrontEndCepstrum : public FrontEndFeature {
 public:
  explicit FrontEndCepstrum(const char *input_name) : FrontEndFeature(0, 4, 0, 0), input_name(input_name) {}
  // False after a NON-FATAL message when the input or the transform is missing, or a row of the
  // transform is not as long as the input's frames.
  bool build(FrontEnd *front_end, int capacity);
  void *compute(FrontEnd *front_end, int frame, void *out) override;

  const char *input_name;
  int input = -1;
  SharedTransform transform;
};

class FrontEndCepstralEnergy : public FrontEndFeature {
 public:
  FrontEndCepstralEnergy() : FrontEndFeature(0, 4, 0, 0) {}
  bool build(FrontEnd *front_end, int capacity);
  void *compute(FrontEnd *front_end, int frame, void *out) override;

  int input = -1;
};

class FrontEndNormalizedCepstralEnergy : public FrontEndFeature {
 public:
  FrontEndNormalizedCepstralEnergy() : FrontEndFeature(0, 4, 0, 0) {}
  bool build(FrontEnd *front_end, int capacity);
  void *compute(FrontEnd *front_end, int frame, void *out) override;
  void reset_for_reuse() override;
  String get_state() override;
  int set_state(const String &state) override;

  int input = -1;
  int channels = 0;
  float peak = 0.0f;
};

// The frames that the features between the filterbank and the deltas ask their inputs to keep.
// Their readers differ in how far ahead they pull a shared input: the single feature reads frame
// t of the energy while the deltas' windows (h + 1 frames ahead each, h = half of D or DD) and the
// lookahead ("fe.la.MaxLa" frames, one more with "fe.la.AsMuch") pull the same input further. A
// ring of D + DD frames, or of 2, was overrun in such settings and the chain stalled; this span
// covers the whole reach: 2 (D/2 + 1) + 2 (DD/2 + 1) + max(MaxLa, 1) + 2. False after the
// NON-FATAL message of a missing setting.
bool input_span(FrontEnd *front_end, const char *reporter, int *span);
