#pragma once
// "frame_filterbank_energy": the power spectrum integrated over the channels of the filterbank
// file (each a start bin and weights), with optional energy offsets; and
// "frame_filterbank_log_energy": those energies in decibels.

#include "front-end/features/front_end_feature.h"
#include "front-end/features/front_end_shared_files.h"

class FrontEndFilterBankEnergy : public FrontEndFeature {
 public:
  FrontEndFilterBankEnergy() : FrontEndFeature(0, 4, 0, 0) {}
  // False after a NON-FATAL message when an input, a setting or the filterbank is missing, or a
  // channel lies outside the spectrum.
  bool build(FrontEnd *front_end, int capacity);
  void *compute(FrontEnd *front_end, int frame, void *out) override;

  int input = -1;
  SharedFilterbank filterbank;
  float filterbank_offset = 0.0f;
  float spectral_offset = 0.0f;
  VectorOf<float> channel_offsets;  // empty unless an offset is above 0
};

class FrontEndFilterBankLogEnergy : public FrontEndFeature {
 public:
  FrontEndFilterBankLogEnergy() : FrontEndFeature(0, 4, 0, 0) {}
  bool build(FrontEnd *front_end, int capacity);
  void *compute(FrontEnd *front_end, int frame, void *out) override;

  int input = -1;
};
