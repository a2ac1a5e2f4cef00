#pragma once
// Lookahead normalisation: per frame, an energy normaliser (the highest frame energy taken so
// far, plus a bias while little speech has been heard) and the mean cepstrum so far, over every
// frame up to a lookahead that is decided per frame ("frame_lookahead_average_cepstrum"); and the
// cepstrum and energy less them ("frame_lookahead_cepstrum", "frame_lookahead_cepstral_energy").

#include "front-end/features/front_end_feature.h"

class FrontEndLookaheadAverageCepstrum : public FrontEndFeature {
 public:
  FrontEndLookaheadAverageCepstrum() : FrontEndFeature(0, 4, 0, 0) {}
  bool build(FrontEnd *front_end, int capacity);
  void *compute(FrontEnd *front_end, int frame, void *out) override;
  void reset() override;

  // Takes frame k into the statistics; 0 when it is not available yet.
  int process_frame(FrontEnd *front_end, int k);
  // Settles the lookahead of frame t; 0 when frame t must wait for more frames.
  int prepare(FrontEnd *front_end, int t);
  // The bias added to the energy normaliser for the high frames counted so far.
  float energy_bias() const;

  int cepstrum = -1;
  int energy = -1;
  int use_c0 = 0;
  int use_cepstrum = 0;
  int high_energy = 300;
  int max_lookahead = 75;  // 0 is taken as 1
  int min_lookahead = 0;
  int recommended_lookahead = 20;
  int high_start_count = 5;
  int sufficient = 25;
  int bias = 1;
  int fail = 1;
  int as_much = 0;

  int prepared = -1;
  int next = 0;
  int high_count = 0;
  int high_start = -1;
  float max_energy = -1000000.0f;
  VectorOf<float> sum;
};

class FrontEndLookaheadCepstrum : public FrontEndFeature {
 public:
  FrontEndLookaheadCepstrum() : FrontEndFeature(0, 4, 0, 0) {}
  bool build(FrontEnd *front_end, int capacity);
  void *compute(FrontEnd *front_end, int frame, void *out) override;

  int cepstrum = -1;
  int average = -1;
};

class FrontEndLookaheadCepstralEnergy : public FrontEndFeature {
 public:
  FrontEndLookaheadCepstralEnergy() : FrontEndFeature(0, 4, 0, 0) {}
  bool build(FrontEnd *front_end, int capacity);
  void *compute(FrontEnd *front_end, int frame, void *out) override;

  int energy = -1;
  int average = -1;
};
