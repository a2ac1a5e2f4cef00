/*
 * Builds records whose features can be read by name and frame, either from frames a test supplies
 * or computed from the waveform up. A scripted source is an ordinary compute structure whose
 * function looks up its frames in a shared map, so the code that reads it needs no special case. A
 * test fills in the record's attributes first, by hand or from a control file, then adds
 * structures, and then reads them. Lookahead has to be set up before the whole chain is added,
 * because it decides both functions and ring sizes.
 */
#pragma once
// Records of the record-based front end for the tests of the upper features: the whole chain of
// compute structures over a control file, and scripted sources, structures whose frames a test
// sets by hand, to feed one compute function with known values.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../asdf/asdf_fixture.h"
#include "front-end/record/asdf_augmented.h"
#include "front-end/record/asdf_deltas.h"
#include "front-end/record/asdf_energies.h"
#include "front-end/record/asdf_lookahead.h"
#include "front-end/record/asdf_vq.h"
#include "support/config_ptr.h"
#include "utilities/config.h"

namespace asdf_features_test {

// The frames of every scripted source, by structure name; a frame past the script isn't there
// (yet). Reset per test.
struct Script {
  // The outer index is the frame number, the inner one the value within the frame.
  std::vector<std::vector<float>> frames;
  int computed = 0;
};
// A static inside an inline function is one object for the whole program, so every test file that
// includes this header shares the same map.
inline std::map<std::string, Script> &scripts() {
  static std::map<std::string, Script> all;
  return all;
}

// The compute function behind every scripted source. It knows which script to play only from the
// name in its output vector, so one function serves any number of sources. Null means the frame
// isn't there, and the output is then left untouched.
inline void *scripted(ASDF *, int frame, void *out) {
  auto *v = static_cast<F_VECTOR *>(out);
  // A name without a script gets an empty one here, and so no frames at all.
  Script &script = scripts()[v->name];
  if (frame < 0 || frame >= static_cast<int>(script.frames.size())) return nullptr;
  const std::vector<float> &values = script.frames[static_cast<std::size_t>(frame)];
  EXPECT_EQ(static_cast<int>(values.size()), v->length) << v->name;
  // Stops at the shorter of the two lengths, so a mismatch is reported above without reading or
  // writing past an end.
  for (int i = 0; i < v->length && i < static_cast<int>(values.size()); ++i) v->values[i] = values[i];
  script.computed += 1;
  return v;
}

class FeaturesTest : public asdf_test::AsdfTest {
 protected:
  void SetUp() override {
    AsdfTest::SetUp();
    // The map outlives a test, so without this the scripts of the previous test would still be
    // there.
    scripts().clear();
  }

  // A record without a control file: the test sets its attributes.
  ASDF *empty() {
    ASDF *record = create_asdf();
    records_.push_back(record);
    return record;
  }

  // Adds one structure and, for a slot of 0 or more, also enters it in the record's fast slots;
  // with the default of -1 it is known by name only. A failure to create it is reported here, so
  // callers may ignore the result.
  static COMPUTE_STRUCT *add(ASDF *record, ComputeFunction f, const char *name, int length, int slot = -1,
                             int ring = asdf_test::kRing, int type = CS_FLOAT_VALUES) {
    COMPUTE_STRUCT *cs = new_compute_struct(record, f, ring, name, type, length);
    EXPECT_NE(cs, nullptr) << name;
    if (cs != nullptr && slot >= 0) record->fast.slot[slot] = cs;
    return cs;
  }
  // A scripted source of the frames given.
  static void source(ASDF *record, const char *name, int slot, const std::vector<std::vector<float>> &frames,
                     int ring = asdf_test::kRing) {
    // The first frame sets the length of the structure, so there has to be one. In a void function
    // the assertion only returns, and the calling test goes on without the source.
    ASSERT_FALSE(frames.empty());
    // Scripts are kept by name and not by record: two records with a source of the same name play
    // the same frames, and a second call replaces them for both.
    scripts()[name].frames = frames;
    add(record, scripted, name, static_cast<int>(frames.front().size()), slot, ring);
  }
  // The first value of an integer feature, or -1 when there is no value. The cast isn't checked,
  // so the name has to be that of an integer structure.
  static int index(ASDF *record, const char *name, int frame) {
    const auto *v = static_cast<const I32_VECTOR *>(gsf_read(record, name, frame));
    return v == nullptr ? -1 : v->values[0];
  }
  // Returns a copy, so a test can hold on to a frame while it reads others. An empty vector means
  // there is no value.
  static std::vector<float> values(ASDF *record, const char *name, int frame) {
    const F_VECTOR *v = read(record, name, frame);
    return v == nullptr ? std::vector<float>{} : std::vector<float>(v->values, v->values + v->length);
  }

  // Every float feature of the chain, from the waveform to the augmented features, in their fast
  // slots; the lookahead forms of the cepstrum and the energy when the record has lookahead.
  static void add_chain(ASDF *record) {
    const FE_FAST_ATTRIB &a = record->attributes;
    // Features that look ahead need later frames while earlier ones are still in use, so every
    // ring is longer by the greatest lookahead.
    const int ring = asdf_test::kRing + LookAheadMaximumLookahead(record);
    const int W = a.window != nullptr ? a.window->length : 0;
    const int F = a.filterbank_channels;
    const int K = a.cepstra;
    add(record, frame_get_waveform_portion, "frame_waveform_portion", W, FAST_WAVEFORM_PORTION, ring);
    add(record, frame_compute_spectrum, "frame_spectrum", W / 2, FAST_SPECTRUM, ring);
    add(record, frame_compute_filterbank_energy, "frame_filterbank_energy", F, FAST_FILTERBANK_ENERGY, ring);
    add(record, frame_compute_filterbank_log_energy, "frame_filterbank_log_energy", F, FAST_FILTERBANK_LOG_ENERGY,
        ring);
    add(record, frame_compute_rasta_filterbank_log_energy_1, "frame_rasta_filterbank_log_energy", F,
        FAST_RASTA_FILTERBANK_LOG_ENERGY, ring);
    add(record, frame_compute_unnormalized_cepstrum, "frame_unnormalized_cepstrum", K, -1, ring);
    add(record, frame_compute_unnormalized_cepstral_energy, "frame_unnormalized_cepstral_energy", 1,
        FAST_UNNORMALIZED_CEPSTRAL_ENERGY, ring);
    add(record, frame_compute_rasta_cepstral_energy, "frame_rasta_cepstral_energy", 1, FAST_RASTA_CEPSTRAL_ENERGY,
        ring);
    add(record, frame_compute_normalized_cepstral_energy, "frame_normalized_cepstral_energy", 1,
        FAST_NORMALIZED_CEPSTRAL_ENERGY, ring);
    if (record->lookahead != nullptr) {
      add(record, frame_compute_lookahead_average_cepstrum, "frame_lookahead_average_cepstrum", K, -1, ring);
      add(record, frame_compute_lookahead_max_cepstral_energy, "frame_lookahead_max_cepstral_energy", 1, -1, ring);
    }
    // The feature keeps its name and slot whichever function computes it, so the deltas and joined
    // features after it are added the same way with or without lookahead.
    add(record, LookAheadCepstrumOn(record) ? frame_compute_cepstrum_2 : frame_compute_cepstrum_1, "frame_cepstrum",
        K, FAST_CEPSTRUM, ring);
    // Without lookahead this is the same function as for frame_normalized_cepstral_energy above,
    // and both then move the record's one energy peak.
    add(record,
        LookAheadEnergyOn(record) ? frame_compute_cepstral_energy_2 : frame_compute_normalized_cepstral_energy,
        "frame_cepstral_energy", 1, -1, ring);
    add(record, frame_compute_delta_cepstrum, "frame_delta_cepstrum", K, FAST_DELTA_CEPSTRUM, ring);
    add(record, frame_compute_delta_delta_cepstrum, "frame_delta_delta_cepstrum", K, FAST_DELTA_DELTA_CEPSTRUM, ring);
    add(record, frame_compute_delta_cepstral_energy, "frame_delta_cepstral_energy", 1, FAST_DELTA_CEPSTRAL_ENERGY,
        ring);
    add(record, frame_compute_delta_delta_cepstral_energy, "frame_delta_delta_cepstral_energy", 1,
        FAST_DELTA_DELTA_CEPSTRAL_ENERGY, ring);
    add(record, frame_compute_single_feature, "frame_single_feature", 3 * (K + 1), FAST_SINGLE_FEATURE, ring);
    add(record, frame_compute_energy_feature, "frame_energy_feature", 3, -1, ring);
    add(record, frame_compute_three_frame_cepstrum, "three_frame_cepstrum", 3 * K, -1, ring);
    add(record, frame_compute_three_frame_single_feature, "three_frame_single_feature", 9 * (K + 1), -1, ring);
    // A window of w frames on either side holds 2w + 1 frames of K + 1 values: 65 for w = 2 and K
    // = 12. At 0 the feature is left out.
    if (a.discriminant_window_size > 0) {
      add(record, frame_compute_multi_frame_cepstrum, "multi_frame_cepstrum",
          (2 * a.discriminant_window_size + 1) * (K + 1), -1, ring);
    }
    // The position here is the index into linear_discriminants, so the functions, the names and
    // the matrices have to stay in the same order.
    const ComputeFunction transforms[3] = {frame_compute_three_frame_transformed_feature,
                                           frame_compute_transformed_feature,
                                           frame_compute_multi_frame_transformed_feature};
    const char *const transform_names[3] = {"three_frame_transformed_feature", "frame_transformed_feature",
                                            "multi_frame_transformed_feature"};
    for (int i = 0; i < 3; ++i) {
      if (a.linear_discriminants[i] != nullptr) {
        // The output has one value for each row of the matrix.
        add(record, transforms[i], transform_names[i], a.linear_discriminant_rows[i], -1, ring);
      }
    }
    // Comes last, so that the reset takes in every structure of the chain before the first frame
    // is read.
    reset_asdf(record);
  }
};

}  // namespace asdf_features_test
