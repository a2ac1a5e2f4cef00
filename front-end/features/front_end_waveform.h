#pragma once
// The bottom of the feature graph: the queued samples cut into overlapping frames of the window
// file's length, `advance` samples apart ("frame_waveform_portion").

#include "front-end/features/front_end_feature.h"

class FrontEndWaveform : public FrontEndFeature {
 public:
  FrontEndWaveform() : FrontEndFeature(0, 4, 0, 0) {}
  // Reads the window's length and the advance; false after a NON-FATAL message when a setting or
  // the window file is missing or unusable.
  bool build(FrontEnd *front_end, int capacity);

  void *compute(FrontEnd *front_end, int frame, void *out) override;
  void reset() override;

  int advance = 0;
  int last_frame = -1;
};
