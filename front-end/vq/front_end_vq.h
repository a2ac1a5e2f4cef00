#pragma once
// The vector-quantised features, one 32-bit integer per frame: "frame_vq_cep", "frame_vq_dcep"
// and "frame_vq_ddcep" give the nearest codeword of the cepstrum, its delta and its delta-delta in
// a weighted codebook; "frame_vq_egy", "frame_vq_degy" and "frame_vq_ddegy" give the uniform bin of
// the energy, its delta and its delta-delta.

#include "front-end/features/front_end_feature.h"
#include "front-end/vq/weighted_codebook.h"

class FrontEndVQFeature : public FrontEndFeature {
 public:
  FrontEndVQFeature(const char *input_name, const char *weights_parameter, const char *codebook_parameter)
      : FrontEndFeature(1, 4, 0, 0),
        input_name(input_name),
        weights_parameter(weights_parameter),
        codebook_parameter(codebook_parameter) {}
  // False after a NON-FATAL message when the input, a file name or the codebook is missing, or the
  // input's dimension is not the number of weights.
  bool build(FrontEnd *front_end, int capacity);
  void *compute(FrontEnd *front_end, int frame, void *out) override;

  const char *input_name;
  const char *weights_parameter;
  const char *codebook_parameter;
  SharedCodebook codebook;
  int input = -1;
};

class FrontEndVQEnergyFeature : public FrontEndFeature {
 public:
  FrontEndVQEnergyFeature(const char *input_name, const char *bins_parameter, const char *size_parameter,
                          const char *bottom_parameter)
      : FrontEndFeature(1, 4, 0, 0),
        input_name(input_name),
        bins_parameter(bins_parameter),
        size_parameter(size_parameter),
        bottom_parameter(bottom_parameter) {}
  // False after a NON-FATAL message when the input or a mandatory setting is missing, there are
  // no bins or the bin size is 0.
  bool build(FrontEnd *front_end, int capacity);
  void *compute(FrontEnd *front_end, int frame, void *out) override;

  const char *input_name;
  const char *bins_parameter;
  const char *size_parameter;
  const char *bottom_parameter;
  float bin_size = 0.0f;
  float bottom = 0.0f;
  int bin_count = 0;
  int input = -1;
};

// The bin of an energy: (e - bottom) / size truncated toward zero, below 1 giving 0 and from the
// bin count on giving the last bin.
int energy_bin(float energy, float bottom, float bin_size, int bin_count);

// The registry's creators of the six features.
FrontEndFeature *create_vq_cepstrum(FrontEnd *front_end, int capacity);
FrontEndFeature *create_vq_delta_cepstrum(FrontEnd *front_end, int capacity);
FrontEndFeature *create_vq_delta_delta_cepstrum(FrontEnd *front_end, int capacity);
FrontEndFeature *create_vq_energy(FrontEnd *front_end, int capacity);
FrontEndFeature *create_vq_delta_energy(FrontEnd *front_end, int capacity);
FrontEndFeature *create_vq_delta_delta_energy(FrontEnd *front_end, int capacity);
