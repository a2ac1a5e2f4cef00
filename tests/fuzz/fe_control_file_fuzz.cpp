// Front-end control files. $FE_DIR names a directory of small valid data files (a window of 64
// values, 4 filterbank channels, a 3 x 4 cosine transform, weights, a leaf mapping, a codebook) so that
// inputs can load them with any constants; a record that loads then computes its frames up to
// the cepstrum from a fixed signal. Nothing may crash, and what loads must fit what the frame
// computations read.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "front-end/record/asdf.h"
#include "front-end/record/asdf_frames.h"
#include "front-end/dsp/f_vector.h"
#include "platform/environment.h"
#include "support/front_end_data_dir.h"
#include "support/fuzz_input.h"
#include "utilities/resource_pool.h"

namespace {

std::string make_data_dir() { return mivra_test::MakeFrontEndDataDir("mivra-fuzz-fe"); }

void *frame(ASDF *record, COMPUTE_STRUCT *cs, int t) { return gsf_fast_read(record, cs, t); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static mivra_fuzz::NamedInput input;
  static const std::string dir = [] {
    mivra_fuzz::QuietSetUp();
    std::string made = make_data_dir();
    platform_set_env_override("FE_DIR", made.c_str());
    return made;
  }();
  (void)dir;
  const char *path = input.Set(data, size);

  ResourcePool pool;
  ASDF *record = create_asdf();
  int loaded = 0;
  {
    ResourcePoolClient client(&pool);
    loaded = ReadControlFileAndLoadAllObjects(&record->attributes, path, &client);
  }
  if (loaded) {
    const FE_FAST_ATTRIB &a = record->attributes;
    FUZZ_CHECK(a.window == nullptr || a.fft_size == 0 || a.window->length / 2 == a.fft_size / 2);
    FUZZ_CHECK(a.fft_size == 0 || (a.window_size >= 0 && a.window_size <= a.fft_size));
    const int W = a.window != nullptr ? a.window->length : 0;
    struct Row {
      ComputeFunction compute;
      const char *name;
      int length;
      int slot;
    };
    const Row rows[] = {
        {frame_get_waveform_portion, "frame_waveform_portion", W, FAST_WAVEFORM_PORTION},
        {frame_compute_spectrum, "frame_spectrum", W / 2, FAST_SPECTRUM},
        {frame_compute_log_energy, "frame_log_energy", 1, -1},
        {frame_compute_filterbank_log_energy, "frame_filterbank_log_energy", a.filterbank_channels,
         FAST_FILTERBANK_LOG_ENERGY},
        {frame_compute_filterbank_energy, "frame_filterbank_energy", a.filterbank_channels, FAST_FILTERBANK_ENERGY},
        {frame_compute_rasta_filterbank_log_energy_1, "frame_rasta_filterbank_log_energy", a.filterbank_channels,
         FAST_RASTA_FILTERBANK_LOG_ENERGY},
        {frame_compute_cepstrum_1, "frame_cepstrum", a.cepstra, FAST_CEPSTRUM},
        {frame_compute_energy, "energy", 1, -1},
    };
    COMPUTE_STRUCT *last[3] = {nullptr, nullptr, nullptr};
    for (const Row &row : rows) {
      COMPUTE_STRUCT *cs = new_compute_struct(record, row.compute, 8, row.name, CS_FLOAT_VALUES, row.length);
      FUZZ_CHECK(cs != nullptr);
      if (row.slot >= 0) record->fast.slot[row.slot] = cs;
      if (row.compute == frame_compute_cepstrum_1) last[0] = cs;
      if (row.compute == frame_compute_log_energy) last[1] = cs;
      if (row.compute == frame_compute_energy) last[2] = cs;
    }
    reset_asdf(record);
    short samples[400];
    for (int i = 0; i < 400; ++i) samples[i] = static_cast<short>((i * 7919) % 4001 - 2000);
    for (int utterance = 0; utterance < 2; ++utterance) {
      AsdfResetRawSampleQueue(record);
      reset_asdf(record);
      AsdfAddSamples(record, samples, 400);
      for (int t = 0; t < 12; ++t) {
        for (COMPUTE_STRUCT *cs : last) (void)frame(record, cs, t);
      }
    }
  }
  free_asdf(record);
  return 0;
}
