// The upper features of the record-based front end over any control file. $FE_DIR names a
// directory of small valid data files (a window of 64 values, 4 filterbank channels, a 3 x 4
// cosine transform, weights, a codebook and a binary tree of 3 values with a leaf mapping, a
// single-feature tree and codebook of 12 values, a 2 x 12 discriminant matrix) so that inputs can
// combine them with any constants. A record that loads computes every energy, delta, bin, code
// and assembled feature from a fixed signal, without and with lookahead. Nothing may crash or
// end the process, and what is computed must be what the feature holds.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "front-end/record/asdf.h"
#include "front-end/record/asdf_augmented.h"
#include "front-end/record/asdf_deltas.h"
#include "front-end/record/asdf_energies.h"
#include "front-end/record/asdf_frames.h"
#include "front-end/record/asdf_lookahead.h"
#include "front-end/record/asdf_vq.h"
#include "front-end/dsp/f_vector.h"
#include "platform/environment.h"
#include "support/front_end_data_dir.h"
#include "support/fuzz_input.h"
#include "utilities/config.h"
#include "utilities/resource_pool.h"

namespace {

using mivra_test::WriteFuzzDataFile;

// Writes a directory of small data files once, points FE_DIR at it, then loads the input as a
// control file twice, without and with lookahead. be32 and be_float append big-endian words to
// strings that make_data_dir saves as binary files. For each load, run makes a fresh pool and
// record; if loading succeeds, it builds one compute structure per table row, feeds two utterances
// and reads the features back. Lookahead must be set up before the structures, whose size depends
// on it, and the structures must exist before samples are queued and read.
void be32(std::string &out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}
// Copies the bits with memcpy, which keeps to the aliasing rules, so 1.0f is written as the bytes
// 3f 80 00 00.
void be_float(std::string &out, float f) {
  std::uint32_t v = 0;
  static_assert(sizeof v == sizeof f);
  __builtin_memcpy(&v, &f, sizeof v);
  be32(out, v);
}

// A tree of n values: the root splits on the first value into leaves 0 and 1.
std::string tree_file(int n) {
  std::string out = "123888\n";
  // Each node opens with four words: 0, the value count n, 0 and a leaf flag. The flag is 0 for
  // the root and 1 for a leaf, and a leaf's next word is its index.
  auto head = [&](int leaf) {
    be32(out, 0);
    be32(out, static_cast<std::uint32_t>(n));
    be32(out, 0);
    be32(out, static_cast<std::uint32_t>(leaf));
  };
  head(0);
  be32(out, 0);
  for (int i = 0; i < n; ++i) be_float(out, i == 0 ? 1.0f : 0.0f);
  be_float(out, 0.0f);
  for (int i = 0; i < n; ++i) be_float(out, 0.0f);
  be32(out, 0);
  for (int leaf = 0; leaf < 2; ++leaf) {
    head(1);
    be32(out, static_cast<std::uint32_t>(leaf));
    for (int i = 0; i < n; ++i) be_float(out, 0.0f);
    be_float(out, 0.0f);
  }
  return out;
}

std::string make_data_dir() {
  const std::string dir = mivra_test::MakeFrontEndDataDir("mivra-fuzz-asdf");
  WriteFuzzDataFile(dir + "/tree.bin", tree_file(3));
  // The single feature holds 3 * (K + 1) values, so the 3 cepstra of the 3 x 4 transform give 3 *
  // 4 = 12. A transform with another row count would need a new tree, weights, codebook and matrix
  // width to match.
  WriteFuzzDataFile(dir + "/sf_tree.bin", tree_file(12));
  WriteFuzzDataFile(dir + "/sf_weights.txt", "0 12 1 1 1 1 1 1 1 1 1 1 1 1\n");
  WriteFuzzDataFile(dir + "/sf_codebook.txt", "1 2  12 0 0 0 0 0 0 0 0 0 0 0 0  12 1 1 1 1 1 1 1 1 1 1 1 1\n");
  std::string matrix = "3622\n";
  be32(matrix, 1);
  be32(matrix, 2);
  be32(matrix, 12);
  // Fills 2 rows of 12 with the cycle -2, -1, 0, 1, 2. As 12 is not a multiple of 5, the second
  // row starts at 0 and the two rows differ.
  for (int i = 0; i < 24; ++i) be_float(matrix, static_cast<float>(i % 5) - 2.0f);
  WriteFuzzDataFile(dir + "/lda.bin", matrix);
  return dir;
}

struct Row {
  ComputeFunction compute;
  const char *name;
  int length;
  // Index in record->fast.slot under which the structure is also stored, or -1 for a feature that
  // gets no slot.
  int slot;
  int type;
};

void run(const char *path, bool lookahead) {
  ResourcePool pool;
  ASDF *record = create_asdf();
  int loaded = 0;
  {
    // The inner block ends the client's life once loading is over, while the pool lasts until run
    // returns, after free_asdf.
    ResourcePoolClient client(&pool);
    loaded = ReadControlFileAndLoadAllObjects(&record->attributes, path, &client);
  }
  if (loaded) {
    const FE_FAST_ATTRIB &a = record->attributes;
    if (lookahead) {
      // The settings serve this one call and are freed right after it, so whatever lookahead needs
      // later has to be held by the record. Setup must succeed for whatever number of cepstra the
      // control file loads with.
      VoxiraConfig *config = AllocConfigInternal();
      AddParameterToConfiguration(config, "fe.la.C0", "TRUE", "fuzz", 0);
      AddParameterToConfiguration(config, "fe.la.Cep", "TRUE", "fuzz", 0);
      AddParameterToConfiguration(config, "fe.la.MaxLa", "6", "fuzz", 0);
      AddParameterToConfiguration(config, "fe.la.Fail", "FALSE", "fuzz", 0);
      FUZZ_CHECK(LookAheadInitializeConfiguration(record, config, a.cepstra) == 0);
      VoxiraConfigFree(config);
    }
    const int W = a.window != nullptr ? a.window->length : 0;
    const int F = a.filterbank_channels;
    const int K = a.cepstra;
    const int D = a.discriminant_window_size;
    const bool la = record->lookahead != nullptr;
    constexpr int I = CS_I32_VALUES;
    // Rows run from the waveform up to features built on others; the read loop goes through them
    // backwards and relies on this order. Lengths follow from the loaded constants: K = 3 and D =
    // 2 give a multi-frame cepstrum of (2 * 2 + 1) * (3 + 1) = 20 values, and a negative D counts
    // as 0, which leaves K + 1.
    const Row rows[] = {
        {frame_get_waveform_portion, "frame_waveform_portion", W, FAST_WAVEFORM_PORTION, 0},
        {frame_compute_spectrum, "frame_spectrum", W / 2, FAST_SPECTRUM, 0},
        {frame_compute_filterbank_energy, "frame_filterbank_energy", F, FAST_FILTERBANK_ENERGY, 0},
        {frame_compute_filterbank_log_energy, "frame_filterbank_log_energy", F, FAST_FILTERBANK_LOG_ENERGY, 0},
        {frame_compute_rasta_filterbank_log_energy_1, "frame_rasta_filterbank_log_energy", F,
         FAST_RASTA_FILTERBANK_LOG_ENERGY, 0},
        {frame_compute_unnormalized_cepstrum, "frame_unnormalized_cepstrum", K, -1, 0},
        {frame_compute_unnormalized_cepstral_energy, "frame_unnormalized_cepstral_energy", 1,
         FAST_UNNORMALIZED_CEPSTRAL_ENERGY, 0},
        {frame_compute_rasta_cepstral_energy, "frame_rasta_cepstral_energy", 1, FAST_RASTA_CEPSTRAL_ENERGY, 0},
        {frame_compute_normalized_cepstral_energy, "frame_normalized_cepstral_energy", 1,
         FAST_NORMALIZED_CEPSTRAL_ENERGY, 0},
        {frame_compute_lookahead_average_cepstrum, "frame_lookahead_average_cepstrum", K, -1, 0},
        {frame_compute_lookahead_max_cepstral_energy, "frame_lookahead_max_cepstral_energy", 1, -1, 0},
        {la ? frame_compute_cepstrum_2 : frame_compute_cepstrum_1, "frame_cepstrum", K, FAST_CEPSTRUM, 0},
        {la ? frame_compute_cepstral_energy_2 : frame_compute_normalized_cepstral_energy, "frame_cepstral_energy", 1,
         -1, 0},
        {frame_compute_delta_cepstrum, "frame_delta_cepstrum", K, FAST_DELTA_CEPSTRUM, 0},
        {frame_compute_delta_delta_cepstrum, "frame_delta_delta_cepstrum", K, FAST_DELTA_DELTA_CEPSTRUM, 0},
        {frame_compute_delta_cepstral_energy, "frame_delta_cepstral_energy", 1, FAST_DELTA_CEPSTRAL_ENERGY, 0},
        {frame_compute_delta_delta_cepstral_energy, "frame_delta_delta_cepstral_energy", 1,
         FAST_DELTA_DELTA_CEPSTRAL_ENERGY, 0},
        {frame_compute_single_feature, "frame_single_feature", 3 * (K + 1), FAST_SINGLE_FEATURE, 0},
        {frame_compute_energy_feature, "frame_energy_feature", 3, -1, 0},
        {frame_compute_three_frame_cepstrum, "three_frame_cepstrum", 3 * K, -1, 0},
        {frame_compute_three_frame_single_feature, "three_frame_single_feature", 9 * (K + 1), -1, 0},
        {frame_compute_multi_frame_cepstrum, "multi_frame_cepstrum", (2 * (D > 0 ? D : 0) + 1) * (K + 1), -1, 0},
        {frame_compute_three_frame_transformed_feature, "three_frame_transformed_feature",
         a.linear_discriminant_rows[0], -1, 0},
        {frame_compute_transformed_feature, "frame_transformed_feature", a.linear_discriminant_rows[1], -1, 0},
        {frame_compute_multi_frame_transformed_feature, "multi_frame_transformed_feature",
         a.linear_discriminant_rows[2], -1, 0},
        {frame_compute_augmented_cepstrum, "frame_augmented_cepstrum", K + 1, -1, 0},
        {frame_compute_normalized_augmented_cepstrum, "frame_normalized_augmented_cepstrum", K + 1, -1, 0},
        {frame_compute_vq_egy, "frame_vq_egy", 1, -1, I},
        {frame_compute_vq_degy, "frame_vq_degy", 1, -1, I},
        {frame_compute_vq_ddegy, "frame_vq_ddegy", 1, -1, I},
        {frame_compute_vq_cep, "frame_vq_cep", 1, -1, I},
        {frame_compute_vq_dcep, "frame_vq_dcep", 1, -1, I},
        {frame_compute_vq_ddcep, "frame_vq_ddcep", 1, -1, I},
        {frame_compute_vq_single_feature, "frame_vq_single_feature", 1, -1, I},
        {frame_compute_btvq_cep, "frame_btvq_cep", 1, -1, I},
        {frame_compute_btvq_dcep, "frame_btvq_dcep", 1, -1, I},
        {frame_compute_btvq_ddcep, "frame_btvq_ddcep", 1, -1, I},
        {frame_compute_btvq_single_feature, "frame_btvq_single_feature", 1, -1, I},
    };
    // Worked out after lookahead setup because the maximum widens the ring: a lookahead of 6 gives
    // 8 + 6 = 14.
    const int ring = 8 + LookAheadMaximumLookahead(record);
    COMPUTE_STRUCT *made[sizeof rows / sizeof rows[0]] = {};
    int count = 0;
    for (const Row &row : rows) {
      COMPUTE_STRUCT *cs = new_compute_struct(record, row.compute, ring, row.name, row.type, row.length);
      FUZZ_CHECK(cs != nullptr);
      if (row.slot >= 0) record->fast.slot[row.slot] = cs;
      made[count++] = cs;
    }
    reset_asdf(record);
    short samples[1200];
    // Stays within -2000..2000 and is the same on each run, so a failure repeats. Sample 0 is
    // -2000 and sample 1 is 7919 % 4001 - 2000 = 1918.
    for (int i = 0; i < 1200; ++i) samples[i] = static_cast<short>((i * 7919) % 4001 - 2000);
    // The second pass replays the same samples over structures already used by the first, which
    // exercises the resets as well as the computing.
    for (int utterance = 0; utterance < 2; ++utterance) {
      AsdfResetRawSampleQueue(record);
      reset_asdf(record);
      if (record->lookahead != nullptr) ResetLookAhead(record->lookahead);
      AsdfAddSamples(record, samples, 1200);
      SetLookAheadEndOfData(record);
      // The most dependent features first, each only as far as the samples reach.
      for (int t = 0; t < 16; ++t) {
        for (int i = count - 1; i >= 0; --i) {
          // Null is accepted, since 1200 samples need not reach frame t; a vector that does come
          // back must have the length its structure was made with.
          const auto *v = static_cast<const F_VECTOR *>(gsf_fast_read(record, made[i], t));
          FUZZ_CHECK(v == nullptr || v->length == made[i]->length);
        }
      }
    }
    FreeLookAhead(record);
  }
  free_asdf(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static mivra_fuzz::NamedInput input;
  // Runs on the first input only, and before the first load, so that FE_DIR is in place when a
  // control file is read.
  static const std::string dir = [] {
    mivra_fuzz::QuietSetUp();
    std::string made = make_data_dir();
    platform_set_env_override("FE_DIR", made.c_str());
    return made;
  }();
  (void)dir;
  const char *path = input.Set(data, size);
  run(path, false);
  run(path, true);
  return 0;
}
