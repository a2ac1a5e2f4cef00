#pragma once
// The repository's front-end data sets (tests/data/front-end/, made by tools/front_end_data) and
// the configuration that runs the whole feature chain over one of them. Header-only, so that the
// benchmarks can use it too.

#include <string>
#include <utility>
#include <vector>

#include "utilities/config.h"

namespace mivra_test {

struct FrontEndDataSet {
  const char *dir;  // below tests/data/front-end/
  int rate, fft, channels, advance;
};

inline constexpr FrontEndDataSet kFrontEndDataSets[] = {{"8k", 8000, 256, 20, 80}, {"16k", 16000, 512, 24, 160}};

// The settings of the chain over a data set under `data_dir` (tests/data): its three files, a
// window as long as the FFT, pre-emphasis -0.97, D = DD = 2, no RASTA, lookahead normalisation of
// the cepstrum and the energy.
inline std::vector<std::pair<std::string, std::string>> FrontEndDataSettings(const FrontEndDataSet &set,
                                                                             const std::string &data_dir) {
  const std::string dir = data_dir + "/front-end/" + set.dir;
  return {{"mp.Version", "2"},
          {"rec.SamplingRate", std::to_string(set.rate)},
          {"fe.WindowFilename", dir + "/window.txt"},
          {"fe.FilterbankEnergyIntegrationFilename", dir + "/filterbank.txt"},
          {"fe.MelCepstraCosineTransformFilename", dir + "/transform.txt"},
          {"fe.FftSize", std::to_string(set.fft)},
          {"fe.WindowSize", std::to_string(set.fft)},
          {"fe.FrameAdvanceNumSamples", std::to_string(set.advance)},
          {"fe.Preemphasis", "-0.97"},
          {"fe.DeltaCepstrumFrameDifference", "2"},
          {"fe.DeltaDeltaCepstrumFrameDifference", "2"},
          {"fe.RastaFilt", "FALSE"},
          {"fe.la.Cep", "TRUE"},
          {"fe.la.C0", "TRUE"}};
}

// A configuration holding the settings; the caller frees it with VoxiraConfigFree.
inline VoxiraConfig *FrontEndDataConfig(const FrontEndDataSet &set, const std::string &data_dir) {
  VoxiraConfig *config = AllocConfigInternal();
  for (const auto &[name, value] : FrontEndDataSettings(set, data_dir)) {
    AddParameterToConfiguration(config, name.c_str(), value.c_str(), "front-end data set", 0);
  }
  return config;
}

}  // namespace mivra_test
