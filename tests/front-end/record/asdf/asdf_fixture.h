/*
 * Sets up front-end records from control text and synthetic data files, so that tests can feed
 * samples and check features frame by frame. Data files go into a temporary directory first, then
 * the control text that names them is loaded into a record, and the compute structures are added
 * last because their lengths come from the loaded attributes. After that, samples go into the
 * record's queue and frames are read back by name. The records of one test share its directory and
 * its resource pool, and the teardown frees them.
 */
#pragma once
// Records of the record-based front end built from control files that the tests write, with the
// structures of the features from the waveform up to the cepstrum, and the data files of a small
// mel front end (Hamming window, triangular filters, cosine transform) made here.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "front-end/record/asdf.h"
#include "front-end/record/asdf_frames.h"
#include "front-end/dsp/f_vector.h"
#include "platform/sleep.h"
#include "support/front_end_files.h"
#include "support/temp_dir.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"

namespace asdf_test {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRing = 30;

// Both ends come out at 0.08, since the divisor n - 1 makes the window symmetric. It needs n of at
// least 2: one point would divide zero by zero.
inline std::vector<float> hamming(int n) {
  std::vector<float> w(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) w[static_cast<std::size_t>(i)] = static_cast<float>(0.54 - 0.46 * std::cos(2 * kPi * i / (n - 1)));
  return w;
}

// Channels of triangles with peaks evenly spaced on the mel scale over bins 1 .. bins - 1.
inline std::vector<mivra_test::OffsetVector> mel_filterbank(int channels, int bins, int rate) {
  auto mel = [](double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); };
  auto hz = [](double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); };
  const double top = mel(rate / 2.0);
  std::vector<double> edges;
  // Edges are fractional bin numbers. With 128 bins at 8000 Hz a bin is 31.25 Hz wide, and channel
  // c takes edges c, c + 1 and c + 2 as start, peak and end, so neighbours overlap.
  for (int i = 0; i < channels + 2; ++i) edges.push_back(hz(top * i / (channels + 1)) / (rate / 2.0) * bins);
  std::vector<mivra_test::OffsetVector> out;
  for (int c = 0; c < channels; ++c) {
    const double lo = edges[static_cast<std::size_t>(c)];
    const double mid = edges[static_cast<std::size_t>(c) + 1];
    const double hi = edges[static_cast<std::size_t>(c) + 2];
    const int first = static_cast<int>(std::ceil(lo));
    int last = static_cast<int>(std::floor(hi));
    // The last edge lies at about `bins`, one past the last index, and the loader refuses a
    // channel that reaches beyond the spectrum.
    if (last > bins - 1) last = bins - 1;
    mivra_test::OffsetVector channel{first, {}};
    for (int b = first; b <= last; ++b) {
      const double w = b <= mid ? (b - lo) / (mid - lo) : (hi - b) / (hi - mid);
      channel.values.push_back(static_cast<float>(w < 0 ? 0 : w));
    }
    out.push_back(channel);
  }
  return out;
}

// Rows start at k = 1, so the plain mean over the channels is left out. For k = 1, j = 0 and 8
// channels the entry is cos(pi / 16) / 8, about 0.1226.
inline std::vector<std::vector<float>> dct(int cepstra, int channels) {
  std::vector<std::vector<float>> rows;
  for (int k = 1; k <= cepstra; ++k) {
    std::vector<float> row;
    for (int j = 0; j < channels; ++j) {
      row.push_back(static_cast<float>(std::cos(kPi * k * (j + 0.5) / channels) / channels));
    }
    rows.push_back(row);
  }
  return rows;
}

inline void no_sleep(unsigned) {}

class AsdfTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_hook_ = platform_set_sleep_hook(&no_sleep); }
  void TearDown() override {
    // The list also holds records whose load failed. A test that frees a record itself must take
    // it out of the list first.
    for (ASDF *record : records_) free_asdf(record);
    platform_set_sleep_hook(previous_hook_);
  }

  // The mel front end's files for an FFT of n points: window of n values, 8 channels, 4 cepstra.
  std::string standard_entries(int n = 256, int advance = 80, int channels = 8, int cepstra = 4) {
    const std::string window = dir_.Write("hamming.txt", mivra_test::VectorFileText(hamming(n)));
    const std::string filterbank =
        dir_.Write("mel.txt", mivra_test::OffsetVectorsFileText(mel_filterbank(channels, n / 2, 8000)));
    const std::string transform = dir_.Write("dct.txt", mivra_test::VectorOfVectorsFileText(dct(cepstra, channels)));
    // The text ends in a line end so that tests can append entries, and the filterbank and the
    // transform are already in place for keys that must follow them.
    return "sampling_rate int 8000\nfft_size int " + std::to_string(n) + "\nframe_advance_num_samples int " +
           std::to_string(advance) + "\nwindow_size int " + std::to_string(n) +
           "\npreemphasis float -0.97\npreemphasis_delay int 1\nwindow_filename string " + window +
           "\nfilterbank_energy_integration_filename string " + filterbank +
           "\nmel_cepstra_cosine_transform_filename string " + transform + "\nrasta_time_constant float 0.94\n";
  }

  // A record read from the control text (INFO messages off when quiet); null when the load failed.
  ASDF *load(const std::string &control, bool quiet = true, const std::string &name = "fe.ctl") {
    const std::string path = dir_.Write(name, control);
    return load_file(path, quiet);
  }
  ASDF *load_file(const std::string &path, bool quiet = true) {
    ASDF *record = create_asdf();
    // Registered before the load, so that a failed load doesn't leak the record.
    records_.push_back(record);
    if (quiet) disable_info_messages();
    ResourcePoolClient client(&pool_);
    const int ok = ReadControlFileAndLoadAllObjects(&record->attributes, path.c_str(), &client);
    enable_info_messages();
    return ok ? record : nullptr;
  }

  // The structures of the features up to the cepstrum, in their fast slots.
  static void add_structures(ASDF *record, int ring = kRing) {
    const FE_FAST_ATTRIB &a = record->attributes;
    const int W = a.window != nullptr ? a.window->length : 0;
    const int F = a.filterbank_channels;
    const int K = a.cepstra;
    auto make = [&](ComputeFunction f, const char *name, int length, int slot) {
      COMPUTE_STRUCT *cs = new_compute_struct(record, f, ring, name, CS_FLOAT_VALUES, length);
      ASSERT_NE(cs, nullptr) << name;
      // A slot of -1 means that the structure has no fast slot and is reached by name.
      if (slot >= 0) record->fast.slot[slot] = cs;
    };
    make(frame_get_waveform_portion, "frame_waveform_portion", W, FAST_WAVEFORM_PORTION);
    make(frame_compute_spectrum, "frame_spectrum", W / 2, FAST_SPECTRUM);
    make(frame_compute_log_energy, "frame_log_energy", 1, -1);
    make(frame_compute_filterbank_log_energy, "frame_filterbank_log_energy", F, FAST_FILTERBANK_LOG_ENERGY);
    make(frame_compute_filterbank_energy, "frame_filterbank_energy", F, FAST_FILTERBANK_ENERGY);
    make(frame_compute_rasta_filterbank_log_energy_1, "frame_rasta_filterbank_log_energy", F,
         FAST_RASTA_FILTERBANK_LOG_ENERGY);
    make(frame_compute_cepstrum_1, "frame_cepstrum", K, FAST_CEPSTRUM);
    make(frame_compute_unnormalized_cepstrum, "frame_unnormalized_cepstrum", K, -1);
    make(frame_compute_energy, "energy", 1, -1);
    make(waveform_cepstral_mean_1, "waveform_cepstral_mean", K, -1);
    reset_asdf(record);
  }

  static void queue(ASDF *record, const std::vector<short> &samples) {
    ASSERT_EQ(AsdfAddSamples(record, samples.data(), static_cast<int>(samples.size())), 1);
  }

  // The vector is the ring's own slot, which a later frame reuses.
  static const F_VECTOR *read(ASDF *record, const char *name, int frame) {
    return static_cast<const F_VECTOR *>(gsf_read(record, name, frame));
  }

  mivra_test::TempDir dir_;
  ResourcePool pool_;
  std::vector<ASDF *> records_;
  PlatformSleepHook previous_hook_ = nullptr;
};

}  // namespace asdf_test
