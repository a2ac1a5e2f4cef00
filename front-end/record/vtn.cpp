/*
 * Estimates which of several warp factors fits the speaker best and makes the record compute its
 * features with that factor. Every scale has its own lookahead, warped filterbank and structures;
 * binding a scale points the plain feature names and the fast slots at that scale's structures.
 * The caller binds each scale with VTNSetScale and has FeDataAvailableForVTN compute its frames,
 * then FeEstimateAndSetVocalTract scores them and binds the best scale. The compute functions at
 * the end fill the bound scale's features and, in the notvtn chain, the un-warped ones that
 * scoring uses.
 */
#include "front-end/record/vtn.h"

#include <cstdio>
#include <cstring>

#include "front-end/record/asdf.h"
#include "front-end/record/asdf_lookahead.h"
#include "front-end/record/asdf_vq.h"
#include "front-end/dsp/f_vector.h"
#include "front-end/models/gaussian_mixture.h"
#include "front-end/models/shortlist.h"
#include "front-end/dsp/spectral.h"
#include "front-end/record/vtn_setup.h"
#include "front-end/record/vtn_shortlist.h"
#include "utilities/config.h"
#include "utilities/hash_table.h"
#include "utilities/lbuf.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *ACCOUNT = "vocal_tract_normalization";
constexpr const char *INIT = "VTNInitializeConfiguration";
constexpr int TEXT = 1024;
constexpr int MAX_GAUSSIANS = 256;

// The first two are plain names that VTNBindScale redirects, so reading them gives the bound
// scale's values. The two notvtn names are never redirected here and mean the same feature
// whichever scale is bound.
constexpr const char *ENERGY_NAME = "frame_unnormalized_cepstral_energy";
constexpr const char *CEPSTRUM_NAME = "frame_unnormalized_cepstrum";
constexpr const char *COUNT_NAME = "frame_notvtn_unnormalized_cepstral_energy";
constexpr const char *NOTVTN_CEPSTRUM_NAME = "frame_notvtn_unnormalized_cepstrum";

// A feature can be reached through its name or through its fast slot. The pair is kept together so
// that binding always switches both.
struct SlotName {
  const char *name;
  FeFastSlot fast;
};

// In VtnSlot order.
constexpr SlotName SLOTTED[VTN_SLOT_COUNT] = {
    {"frame_cepstrum", FAST_CEPSTRUM},
    {"frame_delta_cepstral_energy", FAST_DELTA_CEPSTRAL_ENERGY},
    {"frame_delta_delta_cepstral_energy", FAST_DELTA_DELTA_CEPSTRAL_ENERGY},
    {"frame_delta_cepstrum", FAST_DELTA_CEPSTRUM},
    {"frame_delta_delta_cepstrum", FAST_DELTA_DELTA_CEPSTRUM},
    {"frame_filterbank_energy", FAST_FILTERBANK_ENERGY},
    {"frame_filterbank_log_energy", FAST_FILTERBANK_LOG_ENERGY},
    {"frame_single_feature", FAST_SINGLE_FEATURE},
    {"frame_unnormalized_cepstral_energy", FAST_UNNORMALIZED_CEPSTRAL_ENERGY},
    {"frame_rasta_cepstral_energy", FAST_RASTA_CEPSTRAL_ENERGY},
};

// Bound by name to the structure of the scale's own suffixed name.
constexpr const char *SUFFIXED[] = {
    "frame_lookahead_average_cepstrum", "frame_unnormalized_cepstrum", "frame_cepstral_energy",
    "frame_lookahead_max_cepstral_energy", "frame_btvq_single_feature",
};

const F_VECTOR *read(ASDF *record, const char *name, int frame) {
  return static_cast<const F_VECTOR *>(gsf_read(record, name, frame));
}

// Serves refused set-ups too, so each array is tested before its elements are visited; CALLOC
// leaves everything not yet built null. The slot arrays are freed but not the structures they
// point to, which the VTN only refers to.
void free_vtn(VTN *v) {
  if (v == nullptr) return;
  for (int s = 0; v->lookaheads != nullptr && s < v->num_scales; ++s) FreeLookAheadRecord(v->lookaheads[s]);
  FREE(v->lookaheads);
  FreeLookAheadRecord(v->unwarped_lookahead);
  VTNFreeGmm(v->mixtures, v->num_mixtures);
  free_shortlist(v->shortlist);
  FREE(v->shortlist_name);
  free_f_vector(v->buffer);
  for (int s = 0; v->warped_filterbanks != nullptr && s < v->num_scales; ++s) {
    free_vector_of_offset_f_vectors(v->warped_filterbanks[s]);
  }
  FREE(v->warped_filterbanks);
  for (COMPUTE_STRUCT **slot : v->slots) FREE(slot);
  if (v->names != nullptr) free_lbuf(v->names);
  FREE(v->feature_name);
  FREE(v->scales);
  FREE(v->scores);
  FREE(v->peaks);
  FREE(v);
}

// A refused set-up: the message, nothing kept.
int refuse(VTN *v, const char *format, const char *value) {
  report_nonfatal_error(INIT, format, value);
  free_vtn(v);
  return -1;
}

VTN *active(const ASDF *record) { return record != nullptr ? record->vtn : nullptr; }

void reset_record_vtn(ASDF *record) {
  if (record->vtn != nullptr) ResetVTN(record->vtn);
}

// bound_index starts at 0 from CALLOC, so scale 0's lookahead is used until another scale is
// bound.
LOOKAHEAD *bound_lookahead(const VTN *v) { return v->lookaheads[v->bound_index]; }

// The last frame the bound scale's lookahead settled (-1 before any).
int bound_settled(const VTN *v) { return bound_lookahead(v)->last_requested; }

}  // namespace

// Returns 0 when set up or left off, 1 without a configuration and -1 when a setting is refused.
// The record's lookahead and control-file attributes must already be in place, because they are
// copied and warped here. The record itself changes only in the last steps, so a refusal leaves an
// earlier VTN attached.
int VTNInitializeConfiguration(ASDF *record, VoxiraConfig *config, int cepstrum_size) {
  if (config == nullptr) {
    report_nonfatal_error(INIT, "Configuration is NULL!\n");
    return 1;
  }
  int on = 0;
  if (VoxiraConfigGetIntParameter(config, "fe.vtn", &on) != 0 || on == 0) return 0;
  if (LookAheadEnergyOn(record) == 0 || LookAheadCepstrumOn(record) == 0) {
    report_nonfatal_error(INIT, "Can't use vocal tract normalization without c0 AND cep lookahead, vtn disabled\n");
    return 0;
  }
  auto *v = static_cast<VTN *>(CALLOC(1, sizeof(VTN), ACCOUNT));
  v->best_score = -1e30f;
  v->num_mixtures = 1;
  v->score_threshold = 30.0f;
  v->recognize_threshold = 10000.0f;
  v->warp_threshold = 25.0f;
  v->cepstrum_size = cepstrum_size;
  v->gauss_threshold = 100000.0f;
  v->use_max = 1;
  int n = 0;
  if (VoxiraConfigGetIntParameter(config, "fe.vtn.NumScales", &n) != 0 || n < 1) {
    return refuse(v, "%s must be at least 1\n", "fe.vtn.NumScales");
  }
  v->num_scales = n;
  const auto count = static_cast<std::size_t>(n);
  v->scales = static_cast<float *>(CALLOC(count, sizeof(float), ACCOUNT));
  v->scores = static_cast<float *>(CALLOC(count, sizeof(float), ACCOUNT));
  v->peaks = static_cast<float *>(CALLOC(count, sizeof(float), ACCOUNT));
  // Lower than any real log energy, so the first frame of a scale sets its peak.
  for (int s = 0; s < n; ++s) v->peaks[s] = -1e30f;
  char scales[TEXT];
  if (VoxiraConfigGetStringParameter(config, "fe.vtn.Scales", scales, sizeof scales) != 0) {
    return refuse(v, "%s is not set\n", "fe.vtn.Scales");
  }
  if (VTNParseScales(scales, n, v->scales) == 0) return refuse(v, "Bad %s\n", "fe.vtn.Scales");
  char feature[TEXT] = "";
  // Scoring reads no other feature: a package asking for one is refused here rather than ending
  // the process at the first estimate.
  if (VoxiraConfigGetStringParameter(config, "fe.vtn.feature", feature, sizeof feature) != 0 ||
      std::strcmp(feature, "frame_cepstrum") != 0) {
    return refuse(v, "Not implemented for features other than frame_cepstrum (%s)\n", feature);
  }
  v->feature_name = STRDUP(feature);

  v->lookaheads = static_cast<LOOKAHEAD **>(CALLOC(count, sizeof(LOOKAHEAD *), ACCOUNT));
  // Each scale gets its own copy because the warped cepstra, and with them the running averages,
  // differ from scale to scale.
  for (int s = 0; s < n; ++s) v->lookaheads[s] = LookAheadCopy(record->lookahead);

  VoxiraConfigGetIntParameter(config, "fe.vtn.ContinuousUpdate", &v->continuous_update);
  VoxiraConfigGetFloatParameter(config, "fe.vtn.ScoreEnergyThreshold", &v->score_threshold);
  VoxiraConfigGetFloatParameter(config, "fe.vtn.RecognizeEnergyThreshold", &v->recognize_threshold);
  VoxiraConfigGetFloatParameter(config, "fe.vtn.GaussPrunThreshold", &v->gauss_threshold);
  // Applies to the default too: 100000 becomes about 9.9995.
  v->gauss_threshold /= 10000.5f;
  char shortlist[TEXT] = "";
  if (VoxiraConfigGetStringParameter(config, "fe.vtn.Shortlist", shortlist, sizeof shortlist) == 0) {
    v->shortlist_name = STRDUP(shortlist);
    v->shortlist = read_shortlistfile_into_bitlists(nullptr, shortlist, nullptr, 0);
    if (v->shortlist == nullptr) return refuse(v, "Could not read the Gaussian shortlist %s\n", shortlist);
  }
  char gmm[TEXT];
  if (VoxiraConfigGetStringParameter(config, "fe.vtn.GaussianMixture", gmm, sizeof gmm) != 0) {
    return refuse(v, "%s is not set\n", "fe.vtn.GaussianMixture");
  }
  int mixtures = 0;
  v->mixtures = VTNLoadGmm(gmm, n, cepstrum_size, &mixtures);
  if (v->mixtures == nullptr) return refuse(v, "Could not load %s\n", gmm);
  // Set before the shortlist checks so that a refusal frees all the mixtures. The count also
  // selects the scoring method later: above 1 the un-warped cepstrum is scored, otherwise each
  // scale's own cepstrum.
  v->num_mixtures = mixtures;
  if (v->shortlist != nullptr) {
    // The lists are per scale's mixture over the un-warped cepstrum's regions.
    if (mixtures == 1) return refuse(v, "%s\n", "Not tested for single gmms");
    if (VTNCheckShortlist(v->shortlist, v->mixtures, mixtures, VTNMelCodeCount(record, cepstrum_size), INIT) == 0) {
      free_vtn(v);
      return -1;
    }
  }
  // Needed only when the un-warped cepstrum is scored. With one mixture it stays null, and the
  // notvtn average refuses to compute.
  if (mixtures > 1) v->unwarped_lookahead = LookAheadCopy(v->lookaheads[0]);
  report_info("VocalTractNormalization",
              "Initializing vocal-tract scoring with\n\tfeature_name %s\n\tenergy_threshold_during_scoring "
              "%f\n\tenergy_threshold_during_recognition %f\n\tgmm_file %s\n\tshortlist %s\n\tGaussian_threshold "
              "%f\n\tContinuousUpdate %d\n",
              feature, static_cast<double>(v->score_threshold), static_cast<double>(v->recognize_threshold), gmm,
              v->shortlist_name != nullptr ? v->shortlist_name : "(none)", static_cast<double>(v->gauss_threshold),
              v->continuous_update);
  // Scratch room for the mean-free cepstrum that VTNGetLikelihoodScore builds when there is one
  // mixture.
  v->buffer = alloc_f_vector(cepstrum_size);

  const FE_FAST_ATTRIB &a = record->attributes;
  // A window of 512 values gives 256 bins; without a window the count is 0.
  const int bins = a.window != nullptr ? a.window->length / 2 : 0;
  v->warped_filterbanks =
      static_cast<VECTOR_OF_OFFSET_F_VECTORS **>(CALLOC(count, sizeof(VECTOR_OF_OFFSET_F_VECTORS *), ACCOUNT));
  for (int s = 0; s < n; ++s) {
    // Refuses spectra past the warping's fixed room and channels warped wider than theirs.
    v->warped_filterbanks[s] = VTNWarpFilterbank(a.filterbank, v->scales[s], bins);
    if (v->warped_filterbanks[s] == nullptr) return refuse(v, "Can't warp the filterbank of %s\n", "fe.vtn.Scales");
  }
  // One pointer per scale in each slot, all null until VTNAssignScaleStructure fills them. The
  // loop variable is a reference so that the new array lands in v->slots.
  for (COMPUTE_STRUCT **&slot : v->slots) {
    slot = static_cast<COMPUTE_STRUCT **>(CALLOC(count, sizeof(COMPUTE_STRUCT *), ACCOUNT));
  }
  v->names = new_lbuf(ACCOUNT);
  // Also unbinds the old VTN's structures from the record, which has to happen while that VTN is
  // still attached.
  FreeVTN(record);
  record->vtn = v;
  record->vtn_hooks = {reset_record_vtn, FreeVTN};
  return 0;
}

int VTNIsActive(const ASDF *record) { return active(record) != nullptr ? 1 : 0; }

int VTNGetNumScales(const ASDF *record) { return active(record) != nullptr ? record->vtn->num_scales : 0; }

// Scale 0 speaks for all scales, since every lookahead began as a copy of the record's.
int VTNGetMaxLookahead(const ASDF *record) {
  const VTN *v = active(record);
  return v != nullptr && v->lookaheads[0] != nullptr ? v->lookaheads[0]->max_lookahead : 0;
}

// Makes s the scale that the plain feature names stand for. Scores and the estimate are left
// alone, so a caller can step through all scales while collecting data. An index out of range ends
// the process.
void VTNSetScale(ASDF *record, int s) {
  VTN *v = active(record);
  if (v == nullptr || s < 0 || s >= v->num_scales) report_fatal_error("VTNSetScale", "no vtn scale %d\n", s);
  v->current_scale = v->scales[s];
  v->bound_index = s;
  VTNBindScale(record);
}

// Repeats the binding for bound_index without changing which scale is chosen. It has to run again
// after structures are assigned, because assigning alone doesn't touch the record's tables.
void VTNBindScale(ASDF *record) {
  VTN *v = active(record);
  if (v == nullptr) return;
  const int s = v->bound_index;
  // The last created structure shortcuts reads by name: it must not outlive a rebinding.
  record->last_created = nullptr;
  for (int i = 0; i < VTN_SLOT_COUNT; ++i) {
    // May be null when the scale has no such structure. The null is stored as well, so that the
    // name doesn't go on leading to the scale bound before.
    COMPUTE_STRUCT *cs = v->slots[i][s];
    record->fast.slot[SLOTTED[i].fast] = cs;
    put_string_hash(SLOTTED[i].name, reinterpret_cast<std::intptr_t>(cs), 1, record->names);
  }
  char name[TEXT];
  for (const char *base : SUFFIXED) {
    std::snprintf(name, sizeof name, "%s_%d", base, s);
    int found = 0;
    // For scale 2, "frame_cepstral_energy" takes over the entry of "frame_cepstral_energy_2". A
    // name that isn't found stores 0, again so that no other scale's structure is left behind.
    const std::intptr_t cs = get_string_hash(name, record->names, &found);
    put_string_hash(base, found ? cs : 0, 1, record->names);
  }
}

// Clears the same names and fast slots that VTNBindScale sets. The suffixed names keep their
// entries, so binding a scale later can find them again.
void VTNUnbindScales(ASDF *record) {
  if (active(record) == nullptr) return;
  record->last_created = nullptr;
  for (const SlotName &slot : SLOTTED) {
    record->fast.slot[slot.fast] = nullptr;
    put_string_hash(slot.name, 0, 1, record->names);
  }
  for (const char *base : SUFFIXED) put_string_hash(base, 0, 1, record->names);
}

LBUF *VTNGetNameBuffer(VTN *vtn) { return vtn != nullptr ? vtn->names : nullptr; }

// Files a structure under its base name for scale s. A name outside SLOTTED is ignored without a
// message; the features in SUFFIXED need no slot, as they are looked up by their suffixed name.
// The new structure is read only after the next VTNBindScale.
void VTNAssignScaleStructure(VTN *vtn, COMPUTE_STRUCT *cs, const char *base_name, int s) {
  if (vtn == nullptr || s < 0 || s >= vtn->num_scales) {
    report_fatal_error("VTNAssignScaleStructure", "no vtn scale %d\n", s);
  }
  for (int i = 0; i < VTN_SLOT_COUNT; ++i) {
    if (std::strcmp(SLOTTED[i].name, base_name) == 0) vtn->slots[i][s] = cs;
  }
}

// Tells every scale's lookahead, and the un-warped one if present, that no more frames will come.
// Returns 0 without a VTN or at the first missing lookahead, in which case the scales before it
// are already marked.
int VTNSetLookAheadEndOfData(ASDF *record) {
  VTN *v = active(record);
  if (v == nullptr) return 0;
  for (int s = 0; s < v->num_scales; ++s) {
    if (v->lookaheads[s] == nullptr) return 0;
    v->lookaheads[s]->end_of_data = 1;
  }
  if (v->unwarped_lookahead != nullptr) v->unwarped_lookahead->end_of_data = 1;
  return 1;
}

// Scores one frame for scale s, which need not be the bound scale. With several mixtures the same
// un-warped cepstrum goes to each scale's own mixture, so the models differ; with one mixture each
// scale's warped cepstrum goes to the shared model, so the features differ. A frame that doesn't
// count gives 0.
float VTNGetLikelihoodScore(ASDF *record, VTN *v, int frame, int s) {
  static const char *const REPORTER = "VTNGetLikelihoodScore";
  const CONT_DIST_VECTOR *mixture = v->num_mixtures > 1 ? v->mixtures[s] : v->mixtures[0];
  const float *x = nullptr;
  char name[TEXT];
  if (v->num_mixtures > 1) {
    const F_VECTOR *c = read(record, "frame_notvtn_cepstrum", frame);
    if (c == nullptr) report_fatal_error(REPORTER, "failed getting cepstrum for frame %d", frame);
    x = c->values;
  } else {
    // The suffixed name is needed because the estimate scores all scales without rebinding, and
    // the plain name would give the bound scale's cepstrum every time.
    std::snprintf(name, sizeof name, "frame_unnormalized_cepstrum_%d", s);
    const F_VECTOR *c = read(record, name, frame);
    std::snprintf(name, sizeof name, "frame_lookahead_average_cepstrum_%d", s);
    // Read at the last requested frame rather than at the scored one, so the frames of a batch
    // have the scale's latest average subtracted. A value of 4.0 with an average of 1.5 is scored
    // as 2.5.
    const F_VECTOR *average = read(record, name, v->lookaheads[s]->last_requested);
    if (c == nullptr || average == nullptr) {
      report_fatal_error(REPORTER, "failed getting average cepstrum for frame %d", frame);
    }
    for (int i = 0; i < v->cepstrum_size; ++i) v->buffer->values[i] = c->values[i] - average->values[i];
    x = v->buffer->values;
  }
  unsigned char list[MAX_GAUSSIANS];
  int count = 0;
  // A frame without its shortlist leaf counts for no scale, like a quiet one.
  if (VTNGaussianList(record, v->shortlist, "frame_notvtn_btvq_cep", frame, s, mixture->m, list, &count) == 0) {
    return 0.0f;
  }
  const F_VECTOR *e = read(record, "frame_log_energy", frame);
  if (e == nullptr) report_fatal_error(REPORTER, "failed reading energy feature");
  // peaks[s] is raised by vtn_compute_filterbank_energy while scale s is bound, so that scale's
  // features must have been computed before this test means anything. With a peak of 90 and a
  // threshold of 30, an energy of 60 scores 0 and one of 61 is scored.
  if (v->peaks[s] - e->values[0] >= v->score_threshold) return 0.0f;
  v->frames_scored += 1;
  return VTNFrameScore(mixture, x, list, count, v->gauss_threshold);
}

// Computes what the estimate at this frame needs for scale s and returns 1 when it is there, 0
// when a feature can't be read yet. Without a VTN there is nothing to wait for, so it returns 1.
// Run it for each scale before FeEstimateAndSetVocalTract.
int FeDataAvailableForVTN(ASDF *record, int frame, int s) {
  VTN *v = active(record);
  if (v == nullptr) return 1;
  // The plain feature name read below belongs to the bound scale, so s must be bound first; a
  // caller that forgot gets a warning and the binding.
  if (s != v->bound_index) {
    report_warning("FeDataAvailableForVTNScore", "Mismatch vocal tract normalization scores");
    VTNSetScale(record, s);
  }
  int la = bound_settled(v) - frame;
  if (la < 0) la = 0;
  // Without continuous update the estimate is made once, at frame 1. Later frames just use it, and
  // reaching one without an estimate ends the process.
  if (v->continuous_update == 0 && frame != 1) {
    if (v->estimated) return 1;
    report_fatal_error("FeDataAvailableForVTN", "vtn scale is not available");
  }
  // From here on the filterbank gate uses the recognition threshold. Its default of 10000 is so
  // wide that in practice no frame is held back from warping.
  v->warp_threshold = v->recognize_threshold;
  if (v->continuous_update == 0) {
    if (gsf_read(record, v->feature_name, 0) == nullptr) return 0;
  } else {
    // Reads from the previous frame up to the last settled one, or to frame itself if that is
    // later. With frame 5 and last_requested at 12, la is 7 and frames 4 to 12 are read; with
    // last_requested at 3, la is 0 and frames 4 and 5 are read.
    for (int f = frame - 1 > 0 ? frame - 1 : 0; f <= frame + la; ++f) {
      if (gsf_read(record, v->feature_name, f) == nullptr) return 0;
    }
  }
  // Taken after the reads, which may have moved the lookahead on. One count serves all scales, so
  // the scale checked last sets how far the estimate goes.
  v->frames_available = v->lookaheads[s]->next_frame;
  return 1;
}

// Adds the newly available frames to every scale's total, then makes the best scale current and
// binds it. Under continuous update the totals keep growing over the utterance, so each estimate
// rests on all frames so far and may move to another scale.
void FeEstimateAndSetVocalTract(ASDF *record, int frame) {
  VTN *v = active(record);
  if (v == nullptr) return;
  if (v->continuous_update == 0 && frame != 1) {
    if (v->estimated) return;
    report_fatal_error("FeEstimateAndSetVocalTract", "vtn scale is not available");
  }
  v->warp_threshold = v->recognize_threshold;
  for (int s = 0; s < v->num_scales; ++s) {
    for (int f = v->frames_done; f < v->frames_available; ++f) v->scores[s] += VTNGetLikelihoodScore(record, v, f, s);
  }
  const int best = VTNBestScale(v->scores, v->num_scales);
  // With scales 0.9, 1.0 and 1.1 and totals of -510, -480 and -495, index 1 wins: the current
  // scale becomes 1.0, for which the un-warped filterbank is used.
  v->best_score = v->scores[best];
  v->estimated_scale = v->scales[best];
  v->current_scale = v->scales[best];
  v->bound_index = best;
  v->estimated = 1;
  // Moved on only after all scales are scored, so that every total covers the same frames and none
  // is added twice.
  v->frames_done = v->frames_available;
  VTNBindScale(record);
}

// Prepares for a new utterance and keeps the set-up, filterbanks and structures. The binding isn't
// undone: plain names go on reading the scale bound last until another is bound. Clearing
// estimated makes the one-time mode estimate again at frame 1.
void ResetVTN(VTN *v) {
  if (v == nullptr) report_fatal_error("ResetVTN", "VTN not setup");
  for (int s = 0; s < v->num_scales; ++s) {
    if (v->lookaheads[s] != nullptr) ResetLookAhead(v->lookaheads[s]);
  }
  if (v->unwarped_lookahead != nullptr) ResetLookAhead(v->unwarped_lookahead);
  v->frames_scored = 0;
  v->estimated_scale = 0.0f;
  v->current_scale = 0.0f;
  v->estimated = 0;
  v->frames_available = 0;
  v->frames_done = 0;
  v->best_score = -1e30f;
  for (int s = 0; s < v->num_scales; ++s) {
    v->scores[s] = 0.0f;
    v->peaks[s] = -1e30f;
  }
}

void FreeVTN(ASDF *record) {
  if (active(record) == nullptr) return;
  // Must come first: it does nothing once the VTN is gone, and the record would keep pointing at
  // the bound scale's structures.
  VTNUnbindScales(record);
  free_vtn(record->vtn);
  record->vtn = nullptr;
}

// The bound scale's filterbank energies. Frames far below the running energy peak keep the
// un-warped filterbank, as does the factor 1.0.
void *vtn_compute_filterbank_energy(ASDF *record, int frame, void *out) {
  static const char function[] = "vtn_compute_filterbank_energy";
  VTN *v = active(record);
  if (v == nullptr) report_fatal_error(function, "VTN not set");
  const auto *P = static_cast<const F_VECTOR *>(gsf_fast_read(record, record->fast.slot[FAST_SPECTRUM], frame));
  if (P == nullptr) return nullptr;
  const F_VECTOR *e = read(record, "frame_log_energy", frame);
  if (e == nullptr) return nullptr;
  // Also raises the bound scale's peak, which the scoring gate reads later. This call must
  // therefore run for every frame, even when the current scale is 1.0 and its answer makes no
  // difference.
  const int gate = VTNFrameEnergyGate(&v->peaks[v->bound_index], e->values[0], v->warp_threshold);
  const VECTOR_OF_OFFSET_F_VECTORS *filters = gate == 1 && v->current_scale != 1.0f
                                                  ? v->warped_filterbanks[v->bound_index]
                                                  : record->attributes.filterbank;
  if (filters == nullptr) {
    report_nonfatal_error(function, "the front-end control file gives no filterbank\n");
    return nullptr;
  }
  auto *E = static_cast<F_VECTOR *>(out);
  if (!filterbank_integration(P, filters, E)) return nullptr;
  // As the un-warped energies have it, so that both chains agree where no warping happens.
  if (record->filterbank_offset != 0.0f) {
    for (int i = 0; i < E->length; ++i) E->values[i] += record->filterbank_offset;
  }
  return E;
}

void *vtn_compute_lookahead_average_cepstrum(ASDF *record, int frame, void *out) {
  VTN *v = active(record);
  if (v == nullptr) report_fatal_error("VTNLookAhead", "VTN not set");
  const float *average = nullptr;
  float max_energy = 0.0f;
  if (!LookAheadStatisticsOn(record, bound_lookahead(v), frame, ENERGY_NAME, CEPSTRUM_NAME, COUNT_NAME, &average,
                             &max_energy)) {
    return nullptr;
  }
  auto *x = static_cast<F_VECTOR *>(out);
  // The average holds cepstrum_size values, so a longer output would read past its end. A shorter
  // one takes the leading values.
  if (x->length > v->cepstrum_size) return nullptr;
  for (int i = 0; i < x->length; ++i) x->values[i] = average[i];
  return x;
}

// Takes the maximum from the same statistics call, with the same inputs, as the average above, so
// the two features of a scale agree.
void *vtn_compute_lookahead_max_cepstral_energy(ASDF *record, int frame, void *out) {
  VTN *v = active(record);
  if (v == nullptr) report_fatal_error("VTNLookAhead", "VTN not set");
  const float *average = nullptr;
  float max_energy = 0.0f;
  auto *x = static_cast<F_VECTOR *>(out);
  // The length is tested first, so an output without room never touches the lookahead.
  if (x->length < 1 || !LookAheadStatisticsOn(record, bound_lookahead(v), frame, ENERGY_NAME, CEPSTRUM_NAME,
                                              COUNT_NAME, &average, &max_energy)) {
    return nullptr;
  }
  x->values[0] = max_energy;
  return x;
}

void *frame_notvtn_compute_filterbank_log_energy(ASDF *record, int frame, void *out) {
  const F_VECTOR *E = read(record, "frame_notvtn_filterbank_energy", frame);
  if (E == nullptr) return nullptr;
  auto *L = static_cast<F_VECTOR *>(out);
  return log_energies(E, L) ? L : nullptr;
}

void *frame_notvtn_compute_unnormalized_cepstral_energy(ASDF *record, int frame, void *out) {
  const F_VECTOR *L = read(record, "frame_notvtn_filterbank_log_energy", frame);
  auto *x = static_cast<F_VECTOR *>(out);
  if (L == nullptr || x->length < 1) return nullptr;
  // Adds up the log channels without any scaling: 2.0, 3.5 and 1.5 give 7.0. The double keeps
  // rounding small over many channels.
  double sum = 0.0;
  for (int i = 0; i < L->length; ++i) sum += L->values[i];
  x->values[0] = static_cast<float>(sum);
  return x;
}

void *frame_notvtn_compute_unnormalized_cepstrum(ASDF *record, int frame, void *out) {
  const F_VECTOR *L = read(record, "frame_notvtn_filterbank_log_energy", frame);
  if (L == nullptr) return nullptr;
  if (record->attributes.cosine_transform == nullptr) {
    report_nonfatal_error("frame_notvtn_compute_unnormalized_cepstrum",
                          "the front-end control file gives no cosine transform\n");
    return nullptr;
  }
  auto *c = static_cast<F_VECTOR *>(out);
  return f_vector_transform(L, record->attributes.cosine_transform, c) ? c : nullptr;
}

void *frame_notvtn_compute_lookahead_average_cepstrum(ASDF *record, int frame, void *out) {
  VTN *v = active(record);
  if (v == nullptr) report_fatal_error("VTNLookAhead", "VTN not set");
  if (v->unwarped_lookahead == nullptr) {
    // One mixture for all scales: nothing reads the un-warped cepstrum.
    report_nonfatal_error("VTNLookAhead", "Lookahead not setup");
    return nullptr;
  }
  const float *average = nullptr;
  float max_energy = 0.0f;
  // The un-warped energy serves as both the energy and the count input here, whereas the bound
  // scale's functions pass their own energy with it.
  if (!LookAheadStatisticsOn(record, v->unwarped_lookahead, frame, COUNT_NAME, NOTVTN_CEPSTRUM_NAME, COUNT_NAME,
                             &average, &max_energy)) {
    return nullptr;
  }
  auto *x = static_cast<F_VECTOR *>(out);
  if (x->length > v->cepstrum_size) return nullptr;
  for (int i = 0; i < x->length; ++i) x->values[i] = average[i];
  return x;
}

void *frame_notvtn_compute_normalized_cepstrum_with_lookahead(ASDF *record, int frame, void *out) {
  VTN *v = active(record);
  if (v == nullptr) report_fatal_error("frame_notvtn_compute_normalized_cepstrum_with_lookahead", "VTN not set");
  // The bound scale's lookahead decides at which frame the un-warped average is read. Before it
  // has settled anything the result is null, meaning not available yet.
  const int settled = bound_settled(v);
  if (settled < 0) return nullptr;
  const F_VECTOR *average = read(record, "frame_notvtn_lookahead_average_cepstrum", settled);
  if (average == nullptr) return nullptr;
  const F_VECTOR *c = read(record, NOTVTN_CEPSTRUM_NAME, frame);
  if (c == nullptr) return nullptr;
  auto *x = static_cast<F_VECTOR *>(out);
  if (c->length < x->length || average->length < x->length) return nullptr;
  for (int i = 0; i < x->length; ++i) x->values[i] = c->values[i] - average->values[i];
  return x;
}

void *frame_notvtn_compute_btvq_cep(ASDF *record, int frame, void *out) {
  // Uses the record's mel tree, so the regions are those of the un-warped cepstrum by which the
  // Gaussian shortlist is organised.
  return quantise_with_mel_tree(record, read(record, "frame_notvtn_cepstrum", frame), out,
                                "frame_notvtn_compute_btvq_cep");
}
