/*
 * Turns a control file and a configuration into a record whose features can be read. The steps
 * depend on each other: the control file gives the window, channel and cepstrum sizes, the
 * configuration then sets up lookahead and VTN, and only after that are the ring size and the set
 * of features known. Features are described as table rows, and one routine creates them row by
 * row. A record with VTN gets one chain of features per scale plus an un-warped chain in place of
 * the plain set. If a step fails, the record is freed and the caller gets null.
 */
#include "front-end/record/asdf_create.h"

#include <cstdio>
#include <iterator>

#include "front-end/record/asdf.h"
#include "front-end/record/asdf_augmented.h"
#include "front-end/record/asdf_deltas.h"
#include "front-end/record/asdf_energies.h"
#include "front-end/record/asdf_frames.h"
#include "front-end/record/asdf_lookahead.h"
#include "front-end/record/asdf_vq.h"
#include "front-end/dsp/f_vector.h"
#include "front-end/record/mpvtn.h"
#include "front-end/record/vtn.h"
#include "utilities/lbuf.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/timers.h"

namespace {

// Room of every first-pass filterbank channel.
constexpr int FIRST_PASS_CHANNEL_ROOM = 500;
// Frames every ring keeps beyond what lookahead needs.
constexpr int RING_MARGIN = 30;

// One feature to create. A null name drops the row, which lets a table switch features off in
// place; slot is used only when no VTN is passed to create_structures.
struct StructureSpec {
  const char *name;
  ComputeFunction compute;
  int length;
  int value_type;
  int slot;  // FeFastSlot, or -1
};

// A power of two shares no bit with the number below it: 256 & 255 is 0, while 400 & 399 is 384.
// Zero and negative numbers are refused before the bit test.
bool is_power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Every channel has room for FIRST_PASS_CHANNEL_ROOM weights; its length is cut to the
// spectrum's bins, so that the zero set integrates to zero energies until it is filled.
VECTOR_OF_OFFSET_F_VECTORS *zero_first_pass_filterbank(int channels, int bins) {
  VECTOR_OF_OFFSET_F_VECTORS *set = alloc_vector_of_offset_f_vectors(channels);
  if (set == nullptr) return nullptr;
  for (int c = 0; c < channels; ++c) {
    set->vectors[c] = alloc_offset_f_vector(FIRST_PASS_CHANNEL_ROOM);
    // The part-filled set is released here, so the caller sees either a complete set or null.
    if (set->vectors[c] == nullptr) {
      free_vector_of_offset_f_vectors(set);
      return nullptr;
    }
    set->vectors[c]->offset = 0;
    // Only the length shrinks, the room stays. With 128 bins the length becomes 128; with 500 or
    // more it stays as allocated; without a window bins is 0 and the channel is empty.
    if (bins < FIRST_PASS_CHANNEL_ROOM) set->vectors[c]->length = bins > 0 ? bins : 0;
  }
  return set;
}

// Creates the structures of the rows in order; with a VTN record, every name is the row's name
// with "_<scale>" appended, interned in the VTN's names, and slotted under the row's name.
bool create_structures(ASDF *record, int S, const StructureSpec *rows, std::size_t n, VTN *vtn, int scale) {
  // A failure stops at the bad row and leaves the structures already made in the record, so the
  // caller must free the record instead of using it.
  for (std::size_t i = 0; i < n; ++i) {
    const StructureSpec &row = rows[i];
    if (row.name == nullptr) continue;  // a structure this record's settings don't have
    // Lengths come from control file numbers, and new_compute_struct needs at least 0. A
    // discriminant window size of -1 with 12 cepstra would give (2 * -1 + 1) * 13 = -13.
    if (row.length < 0) {
      report_nonfatal_error("allocate_compute_structures", "feature %s would have a negative length\n", row.name);
      return false;
    }
    const char *name = row.name;
    char scaled[256];
    // For scale 2, "frame_cepstrum" becomes "frame_cepstrum_2". The local buffer is reused for the
    // next row, so the name is copied into the VTN's name buffer; if that copy gives null, the row
    // fails below.
    if (vtn != nullptr) {
      std::snprintf(scaled, sizeof scaled, "%s_%d", row.name, scale);
      name = strdup_in_lbuf(VTNGetNameBuffer(vtn), scaled);
    }
    COMPUTE_STRUCT *cs =
        name != nullptr ? new_compute_struct(record, row.compute, S, name, row.value_type, row.length) : nullptr;
    if (cs == nullptr) {
      report_nonfatal_error("allocate_compute_structures", "Could not create feature %s\n", row.name);
      return false;
    }
    // The VTN is told the row's plain name along with the scale, which is what lets that name be
    // bound to this structure later. The fast slots are left alone here.
    if (vtn != nullptr) {
      VTNAssignScaleStructure(vtn, cs, row.name, scale);
    } else if (row.slot >= 0) {
      record->fast.slot[row.slot] = cs;
    }
  }
  return true;
}

// The chains of every scale, then the un-warped one. The ordinary names are bound to a scale's
// chain later, by binding the scale.
bool create_vtn_structures(ASDF *record, int S) {
  const FE_FAST_ATTRIB &a = record->attributes;
  const int F = a.filterbank_channels;
  const int K = a.cepstra;
  constexpr int FL = CS_FLOAT_VALUES;
  constexpr int IN = CS_I32_VALUES;
  // These rows are created once per scale, so 5 scales make 75 structures. The compute functions
  // are the same for all scales: frame_compute_single_feature, for one, reads "frame_cepstrum" by
  // its plain name and so follows whichever scale is bound.
  const StructureSpec per_scale[] = {
      {"frame_filterbank_energy", vtn_compute_filterbank_energy, F, FL, -1},
      {"frame_filterbank_log_energy", frame_compute_filterbank_log_energy, F, FL, -1},
      {"frame_lookahead_average_cepstrum", vtn_compute_lookahead_average_cepstrum, K, FL, -1},
      {"frame_unnormalized_cepstrum", frame_compute_unnormalized_cepstrum, K, FL, -1},
      {"frame_cepstrum", frame_compute_cepstrum_2, K, FL, -1},
      {"frame_delta_cepstrum", frame_compute_delta_cepstrum, K, FL, -1},
      {"frame_delta_delta_cepstrum", frame_compute_delta_delta_cepstrum, K, FL, -1},
      {"frame_unnormalized_cepstral_energy", frame_compute_unnormalized_cepstral_energy, 1, FL, -1},
      {"frame_delta_cepstral_energy", frame_compute_delta_cepstral_energy, 1, FL, -1},
      {"frame_delta_delta_cepstral_energy", frame_compute_delta_delta_cepstral_energy, 1, FL, -1},
      {"frame_cepstral_energy", frame_compute_cepstral_energy_2, 1, FL, -1},
      {"frame_lookahead_max_cepstral_energy", vtn_compute_lookahead_max_cepstral_energy, 1, FL, -1},
      {"frame_single_feature", frame_compute_single_feature, 3 * (K + 1), FL, -1},
      {"frame_btvq_single_feature", frame_compute_btvq_single_feature, 1, IN, -1},
      {"frame_rasta_cepstral_energy", frame_compute_rasta_cepstral_energy, 1, FL, -1},
  };
  for (int s = 0; s < VTNGetNumScales(record); ++s) {
    if (!create_structures(record, S, per_scale, std::size(per_scale), record->vtn, s)) return false;
  }
  // These features have names of their own, so they stay readable whichever scale is bound.
  const StructureSpec unwarped[] = {
      {"frame_notvtn_lookahead_average_cepstrum", frame_notvtn_compute_lookahead_average_cepstrum, K, FL, -1},
      {"frame_notvtn_unnormalized_cepstrum", frame_notvtn_compute_unnormalized_cepstrum, K, FL, -1},
      {"frame_notvtn_unnormalized_cepstral_energy", frame_notvtn_compute_unnormalized_cepstral_energy, 1, FL, -1},
      {"frame_notvtn_filterbank_log_energy", frame_notvtn_compute_filterbank_log_energy, F, FL, -1},
      {"frame_notvtn_filterbank_energy", frame_compute_filterbank_energy, F, FL, -1},
      {"frame_notvtn_cepstrum", frame_notvtn_compute_normalized_cepstrum_with_lookahead, K, FL, -1},
      {"frame_notvtn_btvq_cep", frame_notvtn_compute_btvq_cep, 1, IN, -1},
  };
  // With no VTN passed, the names are used as they stand and the -1 for the scale is never looked
  // at.
  return create_structures(record, S, unwarped, std::size(unwarped), nullptr, -1);
}

}  // namespace

// The larger of the two lookaheads counts, not their sum: 40 and 25 give 40 + 30 = 70 frames, and
// none at all gives 30. A negative lookahead counts as 0. The result is only right once lookahead
// and VTN have been configured.
int AsdfRingSize(const ASDF *record) {
  int lookahead = LookAheadMaximumLookahead(record);
  const int vtn = VTNGetMaxLookahead(record);
  if (vtn > lookahead) lookahead = vtn;
  return (lookahead > 0 ? lookahead : 0) + RING_MARGIN;
}

// Gives 1 on success and 0 on failure. The control file must have been read before, since the
// channel count, cepstrum count and window are taken from the attributes.
int AsdfInitializeConfiguration(ASDF *record, VoxiraConfig *config) {
  static const char *const REPORTER = "AsdfInitializeConfiguration";
  if (config == nullptr) {
    // The record is still usable, with the control file's settings only.
    report_nonfatal_error(REPORTER, "Configuration is NULL!\n");
    return 1;
  }
  // The offset is cleared first so that a configuration without the parameter gives 0. The getter
  // returns 0 when it has delivered a value.
  record->filterbank_offset = 0.0f;
  float offset = 0.0f;
  if (VoxiraConfigGetFloatParameter(config, "fe.fbank.Offset", &offset) == 0) record->filterbank_offset = offset;
  report_info(REPORTER, "Filterbank offset = %f\n", static_cast<double>(record->filterbank_offset));

  FE_FAST_ATTRIB &a = record->attributes;
  // Any set already there is freed and the pointer cleared, so that a repeated call doesn't leak
  // and a switched-off first pass leaves null behind.
  free_vector_of_offset_f_vectors(a.first_pass_filterbank);
  a.first_pass_filterbank = nullptr;
  int first_pass = 0;
  if (VoxiraConfigGetIntParameter(config, "fe.UseFirstPassVtnScore", &first_pass) == 0 && first_pass != 0) {
    // Half the window length is also the length of "frame_spectrum", so a window of 256 gives 128
    // bins.
    const int bins = a.window != nullptr ? a.window->length / 2 : 0;
    a.first_pass_filterbank = zero_first_pass_filterbank(a.filterbank_channels, bins);
    if (a.first_pass_filterbank == nullptr) {
      report_nonfatal_error(REPORTER, "Could not allocate the first-pass filterbank\n");
      return 0;
    }
    report_info(REPORTER, "Using vocal tract score from first pass");
  }

  const int K = a.cepstra;
  // The three parts report failure differently: lookahead by any non-zero value, VTN and MPVTN by
  // a negative one. Testing them all alike would take a positive VTN result for a failure.
  if (LookAheadInitializeConfiguration(record, config, K) != 0) return 0;
  if (VTNInitializeConfiguration(record, config, K) < 0) return 0;
  return MPVTNInitializeConfiguration(record, config, K) < 0 ? 0 : 1;
}

// Gives non-zero when every structure was made. It must run after the configuration, which decides
// the ring size, the lookahead variants and whether there is a VTN.
int allocate_compute_structures(ASDF *record) {
  static const char *const SEGMENT = "allocate_compute_structures()";
  print_process_size_pre(SEGMENT);
  const FE_FAST_ATTRIB &a = record->attributes;
  const int S = AsdfRingSize(record);
  const int W = a.window != nullptr ? a.window->length : 0;
  const int F = a.filterbank_channels;
  const int K = a.cepstra;
  const int D = a.discriminant_window_size;
  // This only warns, and creation goes on. A missing window has length 0 and is warned about too.
  if (!is_power_of_two(W)) report_warning("allocate_compute_structures", "window size is not a power of 2\n");

  // Each flag does two things in the table below: it picks the compute function behind an
  // unchanged feature name, and it adds the lookahead feature which that variant goes with.
  // Readers of "frame_cepstrum" or "frame_cepstral_energy" needn't know which variant is in use.
  const bool cepstral_lookahead = LookAheadCepstrumOn(record) != 0;
  const bool energy_lookahead = LookAheadEnergyOn(record) != 0;
  constexpr int FL = CS_FLOAT_VALUES;
  constexpr int IN = CS_I32_VALUES;
  // These rows are made with or without VTN, always under their plain names and with their fast
  // slots filled.
  const StructureSpec table[] = {
      {"frame_waveform_portion", frame_get_waveform_portion, W, FL, FAST_WAVEFORM_PORTION},
      {"frame_spectrum", frame_compute_spectrum, W / 2, FL, FAST_SPECTRUM},
      {"frame_log_energy", frame_compute_log_energy, 1, FL, -1},
  };
  // Lengths must match what the compute functions write, as those refuse a vector that isn't
  // filled exactly. With 12 cepstra and a discriminant window size of 3, the single feature has 39
  // values, the three-frame one 9 * 13 = 117 and the multi-frame one 7 * 13 = 91. Rows for absent
  // matrices have a null name and are skipped before their length is looked at.
  const StructureSpec plain[] = {
      {"frame_filterbank_log_energy", frame_compute_filterbank_log_energy, F, FL, FAST_FILTERBANK_LOG_ENERGY},
      {"frame_filterbank_energy", frame_compute_filterbank_energy, F, FL, FAST_FILTERBANK_ENERGY},
      {"frame_rasta_filterbank_log_energy", frame_compute_rasta_filterbank_log_energy_1, F, FL,
       FAST_RASTA_FILTERBANK_LOG_ENERGY},
      {"frame_vq_cep", frame_compute_vq_cep, 1, IN, -1},
      {"frame_vq_dcep", frame_compute_vq_dcep, 1, IN, -1},
      {"frame_vq_ddcep", frame_compute_vq_ddcep, 1, IN, -1},
      {"frame_vq_single_feature", frame_compute_vq_single_feature, 1, IN, -1},
      {"frame_btvq_cep", frame_compute_btvq_cep, 1, IN, -1},
      {"frame_btvq_dcep", frame_compute_btvq_dcep, 1, IN, -1},
      {"frame_btvq_ddcep", frame_compute_btvq_ddcep, 1, IN, -1},
      {"frame_btvq_single_feature", frame_compute_btvq_single_feature, 1, IN, -1},
      {"frame_vq_egy", frame_compute_vq_egy, 1, IN, -1},
      {"frame_vq_degy", frame_compute_vq_degy, 1, IN, -1},
      {"frame_vq_ddegy", frame_compute_vq_ddegy, 1, IN, -1},
      {"frame_cepstrum", cepstral_lookahead ? frame_compute_cepstrum_2 : frame_compute_cepstrum_1, K, FL,
       FAST_CEPSTRUM},
      {cepstral_lookahead ? "frame_lookahead_average_cepstrum" : nullptr, frame_compute_lookahead_average_cepstrum,
       K, FL, -1},
      {"frame_unnormalized_cepstrum", frame_compute_unnormalized_cepstrum, K, FL, -1},
      {"frame_delta_cepstrum", frame_compute_delta_cepstrum, K, FL, FAST_DELTA_CEPSTRUM},
      {"frame_delta_delta_cepstrum", frame_compute_delta_delta_cepstrum, K, FL, FAST_DELTA_DELTA_CEPSTRUM},
      {"frame_augmented_cepstrum", frame_compute_augmented_cepstrum, K + 1, FL, -1},
      {"frame_normalized_augmented_cepstrum", frame_compute_normalized_augmented_cepstrum, K + 1, FL, -1},
      {"frame_unnormalized_cepstral_energy", frame_compute_unnormalized_cepstral_energy, 1, FL,
       FAST_UNNORMALIZED_CEPSTRAL_ENERGY},
      {"frame_delta_cepstral_energy", frame_compute_delta_cepstral_energy, 1, FL, FAST_DELTA_CEPSTRAL_ENERGY},
      {"frame_delta_delta_cepstral_energy", frame_compute_delta_delta_cepstral_energy, 1, FL,
       FAST_DELTA_DELTA_CEPSTRAL_ENERGY},
      {"frame_rasta_cepstral_energy", frame_compute_rasta_cepstral_energy, 1, FL, FAST_RASTA_CEPSTRAL_ENERGY},
      {"frame_normalized_cepstral_energy", frame_compute_normalized_cepstral_energy, 1, FL,
       FAST_NORMALIZED_CEPSTRAL_ENERGY},
      {"frame_cepstral_energy",
       energy_lookahead ? frame_compute_cepstral_energy_2 : frame_compute_normalized_cepstral_energy, 1, FL, -1},
      {energy_lookahead ? "frame_lookahead_max_cepstral_energy" : nullptr, frame_compute_lookahead_max_cepstral_energy,
       1, FL, -1},
      {"energy", frame_compute_energy, 1, FL, -1},
      {"waveform_cepstral_mean", waveform_cepstral_mean_1, K, FL, -1},
      {"frame_single_feature", frame_compute_single_feature, 3 * (K + 1), FL, FAST_SINGLE_FEATURE},
      {"frame_energy_feature", frame_compute_energy_feature, 3, FL, -1},
      {"three_frame_cepstrum", frame_compute_three_frame_cepstrum, 3 * K, FL, -1},
      {"three_frame_single_feature", frame_compute_three_frame_single_feature, 9 * (K + 1), FL, -1},
      {a.linear_discriminants[0] != nullptr ? "three_frame_transformed_feature" : nullptr,
       frame_compute_three_frame_transformed_feature, a.linear_discriminant_rows[0], FL, -1},
      {a.linear_discriminants[1] != nullptr ? "frame_transformed_feature" : nullptr,
       frame_compute_transformed_feature, a.linear_discriminant_rows[1], FL, -1},
      {D != 0 ? "multi_frame_cepstrum" : nullptr, frame_compute_multi_frame_cepstrum, (2 * D + 1) * (K + 1), FL, -1},
      {a.linear_discriminants[2] != nullptr ? "multi_frame_transformed_feature" : nullptr,
       frame_compute_multi_frame_transformed_feature, a.linear_discriminant_rows[2], FL, -1},
  };
  // The two sets are alternatives. The VTN set makes no structure called "frame_cepstrum", for
  // example, and leaves that name to be bound to a scale. If the first table fails, neither set is
  // tried.
  int ok = create_structures(record, S, table, std::size(table), nullptr, -1) &&
           (record->vtn == nullptr ? create_structures(record, S, plain, std::size(plain), nullptr, -1)
                                   : create_vtn_structures(record, S));
  print_process_size_post(SEGMENT);
  return ok;
}

// The caller owns the record and frees it with free_asdf. A null path fails, but a null
// configuration doesn't: AsdfInitializeConfiguration reports it and still gives 1, so the record
// runs on the control file's settings.
ASDF *create_asdf_from_control_file(const char *path, VoxiraConfig *config, ResourcePoolClient *pool_client) {
  static const char *const REPORTER = "create_asdf_from_control_file";
  print_process_size_pre("create_asdf");
  ASDF *record = create_asdf();
  print_process_size_post("create_asdf");
  if (record == nullptr) {
    report_nonfatal_error(REPORTER, "Could not create the front-end record\n");
    return nullptr;
  }
  // The order matters and the first failure skips the rest: the configuration needs the sizes just
  // loaded, and the structures need both.
  if (path == nullptr || ReadControlFileAndLoadAllObjects(&record->attributes, path, pool_client) == 0 ||
      AsdfInitializeConfiguration(record, config) == 0 || allocate_compute_structures(record) == 0) {
    report_nonfatal_error(REPORTER, "Could not create a front end from control file %s\n",
                          path != nullptr ? path : "(none)");
    // This also releases whatever the finished steps have hung on the record, such as loaded
    // objects and structures.
    free_asdf(record);
    return nullptr;
  }
  // Until a scale is bound, the plain names of the warped features lead to no chain, so scale 0 is
  // bound before the record is handed out.
  if (VTNIsActive(record)) VTNSetScale(record, 0);
  reset_asdf(record);
  return record;
}
