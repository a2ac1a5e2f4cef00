#pragma once
// RASTA filtering, y(n) = a y(n-1) + x(n) - x(n-1): of every filterbank log energy
// ("frame_rasta_filterbank_log_energy"), whose memory may continue from one utterance to the next
// and is part of the front end's state, and of the frame energy ("frame_rasta_cepstral_energy").

#include "front-end/features/front_end_feature.h"

class FrontEndRastaFilterBankLogEnergy : public FrontEndFeature {
 public:
  FrontEndRastaFilterBankLogEnergy() : FrontEndFeature(0, 4, 0, 0) {}
  bool build(FrontEnd *front_end, int capacity);
  void *compute(FrontEnd *front_end, int frame, void *out) override;
  void reset_for_reuse() override;
  String get_state() override;
  // Refuses (0) a text without the feature's part or with fewer values than the history holds;
  // the history is then left as it was.
  int set_state(const String &state) override;

  int input = -1;
  double time_constant = 0.0;
  int across_sentences = 0;
  VectorOf<float> last_input;
  VectorOf<float> last_output;
  int have_history = 0;
};

class FrontEndRastaCepstralEnergy : public FrontEndFeature {
 public:
  FrontEndRastaCepstralEnergy() : FrontEndFeature(0, 4, 0, 0) {}
  bool build(FrontEnd *front_end, int capacity);
  void *compute(FrontEnd *front_end, int frame, void *out) override;

  int input = -1;
  float time_constant = 0.0f;
};
