/*
 * Integrates a power spectrum into channel energies and converts those to decibels. The energy
 * feature checks the channels of its bank against the spectrum once, while building, so that
 * computing can index the spectrum without further tests. It also folds both offsets into one
 * constant per channel there. The log feature reads the energies by name and works value by value,
 * so it takes its length from them.
 */
#include "front-end/features/front_end_filterbank.h"

#include <cmath>

#include "front-end/dsp/double_sums.h"
#include "front-end/features/front_end.h"
#include "utilities/messages.h"

namespace {
constexpr const char *ENERGY = "FrontEndFilterBankEnergy";
constexpr const char *LOG_ENERGY = "FrontEndFilterBankLogEnergy";
}  // namespace

bool FrontEndFilterBankEnergy::build(FrontEnd *front_end, int ring_capacity) {
  // A ring of one frame is enough for this reader, since output frame t uses input frame t alone.
  input = front_end->get_feature_index("frame_spectrum", 1, 0);
  if (input < 0) {
    report_nonfatal_error(ENERGY, "can't get/create \"frame_spectrum\"\n");
    return false;
  }
  String path;
  if (!front_end->get_string("fe.FilterbankEnergyIntegrationFilename", ENERGY, &path)) return false;
  filterbank.open(front_end, path.c_str(), ENERGY);
  const VectorOfOffsetFVector *bank = filterbank.get();
  if (bank == nullptr) return false;
  // Channels come from the file: each must lie inside the spectrum it integrates.
  const int bins = front_end->length(input);
  for (int c = 0; c < bank->Count(); ++c) {
    const OffsetFVector &channel = (*bank)[c];
    // An empty channel takes in no bins, so its offset is not checked.
    if (channel.Count() == 0) continue;
    // Subtracting the count from the bins, instead of adding it to the offset, keeps a huge offset
    // from the file from overflowing. With 129 bins and 5 weights the last valid offset is 124,
    // covering bins 124 to 128.
    if (channel.offset < 0 || channel.offset > bins - channel.Count()) {
      report_nonfatal_error(ENERGY, "channel %d of \"%s\" (bins %d to %lld) lies outside the spectrum of %d bins\n", c,
                            path.c_str(), channel.offset,
                            static_cast<long long>(channel.offset) + channel.Count() - 1, bins);
      return false;
    }
  }
  front_end->try_get_float("fe.FilterbankEnergyOffset", &filterbank_offset);
  front_end->try_get_float("fe.SpectralEnergyOffset", &spectral_offset);
  if (filterbank_offset > 0.0f || spectral_offset > 0.0f) {
    channel_offsets.Resize(bank->Count());
    for (int c = 0; c < bank->Count(); ++c) {
      const OffsetFVector &channel = (*bank)[c];
      // Adding spectral_offset to each bin before integration equals adding it times the sum of
      // the weights afterwards, so it costs one addition per channel and frame. Weights 0.5, 1 and
      // 0.5 with a spectral offset of 2 and a filterbank offset of 1 give 2 * 2 + 1 = 5.
      double sum = 0.0;
      for (int j = 0; j < channel.Count(); ++j) sum += channel[j];
      channel_offsets[c] = static_cast<float>(spectral_offset * sum + filterbank_offset);
    }
  }
  allocate(ring_capacity, bank->Count());
  return true;
}

void *FrontEndFilterBankEnergy::compute(FrontEnd *front_end, int frame, void *out) {
  const float *spectrum = front_end->get_frame(input, frame);
  if (spectrum == nullptr) return nullptr;
  // The bank can be dereferenced because build fails when it is null.
  const VectorOfOffsetFVector &bank = *filterbank.get();
  float *energies = static_cast<float *>(out);
  for (int c = 0; c < bank.Count(); ++c) {
    const OffsetFVector &channel = bank[c];
    energies[c] = static_cast<float>(double_dot(spectrum + channel.offset, channel.Data(), channel.Count()));
  }
  if (channel_offsets.Count() > 0) {
    for (int c = 0; c < bank.Count(); ++c) energies[c] += channel_offsets[c];
  }
  return out;
}

bool FrontEndFilterBankLogEnergy::build(FrontEnd *front_end, int ring_capacity) {
  input = front_end->get_feature_index("frame_filterbank_energy", 1, 0);
  if (input < 0) {
    report_nonfatal_error(LOG_ENERGY, "can't get/create \"frame_filterbank_energy\"\n");
    return false;
  }
  allocate(ring_capacity, front_end->length(input));
  return true;
}

void *FrontEndFilterBankLogEnergy::compute(FrontEnd *front_end, int frame, void *out) {
  const float *energies = front_end->get_frame(input, frame);
  if (energies == nullptr) return nullptr;
  float *log_energies = static_cast<float *>(out);
  for (int c = 0; c < dimension; ++c) {
    // The logarithm needs a positive argument; other energies give 0, the same as an energy of 1.
    // An energy of 1000 gives 30.
    log_energies[c] = energies[c] > 0.0f ? static_cast<float>(10.0 * std::log10(static_cast<double>(energies[c]))) : 0.0f;
  }
  return out;
}
