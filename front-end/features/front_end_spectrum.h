#pragma once
// "frame_spectrum": each frame of samples has the running offset removed, is pre-emphasised,
// windowed, zero padded to the FFT size, optionally has its mean over "fe.WindowSize" values
// removed again, and becomes a power spectrum of FFT size / 2 bins.

#include "front-end/features/front_end_feature.h"
#include "front-end/features/front_end_shared_files.h"

class FrontEndSpectralEnergy : public FrontEndFeature {
 public:
  FrontEndSpectralEnergy() : FrontEndFeature(0, 4, 0, 0) {}
  // False after a NON-FATAL message when an input, a setting or the window is missing, or when
  // the window and sizes do not fit the FFT.
  bool build(FrontEnd *front_end, int capacity);

  void *compute(FrontEnd *front_end, int frame, void *out) override;
  void reset() override;

  int input = -1;
  double preemphasis = 0.0;
  int start = 1;
  SharedWindow window;
  VectorOf<float> centred;
  VectorOf<float> fft_buffer;
  int bins = 0;
  double sum_of_means = 0.0;
  double frames_seen = 0.0;
  int window_size = 0;
  int second_dc_removal = 1;
};
