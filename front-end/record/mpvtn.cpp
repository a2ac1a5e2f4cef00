/*
 * Scores the un-warped cepstra of an utterance against one Gaussian mixture per warp factor and
 * keeps the factor with the best total. Set-up builds a complete MPVTN on the side and hangs it on
 * the record, with its reset and free hooks, only once every setting has been accepted. Each
 * MPVTNAccumulateScores call sees how far the record's lookahead has come, brings the energy peak
 * up to date and then adds the new frames' scores. Totals, peak and frame counters carry over
 * between calls until ResetMPVTN clears them.
 */
#include "front-end/record/mpvtn.h"

#include <cstring>

#include "front-end/record/asdf.h"
#include "front-end/record/asdf_lookahead.h"
#include "front-end/dsp/f_vector.h"
#include "front-end/models/gaussian_mixture.h"
#include "front-end/models/shortlist.h"
#include "front-end/record/vtn_setup.h"
#include "front-end/record/vtn_shortlist.h"
#include "utilities/config.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *ACCOUNT = "MPVTN_ACCOUNT";
constexpr const char *INIT = "MPVTNInitializeConfiguration";
constexpr int TEXT = 1024;
constexpr int MAX_GAUSSIANS = 256;

// Also takes a half-built object from a refused set-up: CALLOC left its unset pointers null and
// num_mixtures zero.
void free_mpvtn(MPVTN *m) {
  if (m == nullptr) return;
  VTNFreeGmm(m->mixtures, m->num_mixtures);
  free_shortlist(m->shortlist);
  FREE(m->shortlist_name);
  FREE(m->scales);
  FREE(m->scores);
  FREE(m);
}

// A refused set-up: the message, nothing kept.
int refuse(MPVTN *m, const char *format, const char *value) {
  report_nonfatal_error(INIT, format, value);
  free_mpvtn(m);
  return -1;
}

void reset_record_mpvtn(ASDF *record) {
  if (record->mpvtn != nullptr) ResetMPVTN(record->mpvtn);
}

// The amount that the frame adds to factor s, or 0 when it doesn't count. The caller brings
// m->peak up to date first, as the gate compares against it. report_fatal_error is relied on not
// to return, since the lines after each check use the pointers.
float likelihood_score(ASDF *record, MPVTN *m, int frame, int s) {
  const auto *x = static_cast<const F_VECTOR *>(gsf_read(record, "frame_cepstrum", frame));
  const auto *e = static_cast<const F_VECTOR *>(gsf_read(record, "frame_log_energy", frame));
  // Settled frames have both; a frame that can't be read is a broken record.
  if (x == nullptr || e == nullptr) report_fatal_error("MPVTNGetLikelihoodScore", "failed reading energy feature");
  if (x->length != m->cepstrum_size) {
    report_fatal_error("MPVTNGetLikelihoodScore", "cepstrum of %d values for mixtures of %d\n", x->length,
                       m->cepstrum_size);
  }
  const CONT_DIST_VECTOR *mixture = m->mixtures[s];
  unsigned char list[MAX_GAUSSIANS];
  int count = 0;
  // A frame without its shortlist leaf counts for no factor, like a quiet one.
  if (VTNGaussianList(record, m->shortlist, "frame_btvq_cep", frame, s, mixture->m, list, &count) == 0) return 0.0f;
  // With a peak of 80 and a threshold of 30, an energy of 50 is left out and one of 50.5 is
  // scored. The energy doesn't depend on the factor, so one peak serves them all.
  if (m->peak - e->values[0] >= m->score_threshold) return 0.0f;
  m->frames_scored += 1;
  return VTNFrameScore(mixture, x->values, list, count, m->gauss_threshold);
}

}  // namespace

int MPVTNInitializeConfiguration(ASDF *record, VoxiraConfig *config, int cepstrum_size) {
  if (config == nullptr) {
    report_nonfatal_error(INIT, "Configuration is NULL!\n");
    return 1;
  }
  int on = 0;
  if (VoxiraConfigGetIntParameter(config, "fe.mpvtn", &on) != 0 || on == 0) return 0;
  // Sees only a VTN attached before this call, so that set-up has to run first for the two to
  // exclude each other.
  if (record->vtn != nullptr) {
    report_info(INIT, "Since vocal tract normalization is on, don't need to start MPVTN");
    return 0;
  }
  if (LookAheadEnergyOn(record) == 0 || LookAheadCepstrumOn(record) == 0) {
    report_nonfatal_error(INIT, "Can't use vocal tract normalization without c0 AND cep lookahead, vtn disabled\n");
    return 0;
  }
  auto *m = static_cast<MPVTN *>(CALLOC(1, sizeof(MPVTN), ACCOUNT));
  m->best_score = -1e30f;
  m->num_mixtures = 0;
  m->peak = -1e30f;
  m->score_threshold = 30.0f;
  m->cepstrum_size = cepstrum_size;
  m->gauss_threshold = 100000.0f;
  int n = 0;
  if (VoxiraConfigGetIntParameter(config, "fe.vtn.NumScales", &n) != 0 || n < 1) {
    return refuse(m, "%s must be at least 1\n", "fe.vtn.NumScales");
  }
  m->num_scales = n;
  m->scales = static_cast<float *>(CALLOC(static_cast<std::size_t>(n), sizeof(float), ACCOUNT));
  m->scores = static_cast<float *>(CALLOC(static_cast<std::size_t>(n), sizeof(float), ACCOUNT));
  char scales[TEXT];
  if (VoxiraConfigGetStringParameter(config, "fe.vtn.Scales", scales, sizeof scales) != 0) {
    return refuse(m, "%s is not set\n", "fe.vtn.Scales");
  }
  if (VTNParseScales(scales, n, m->scales) == 0) return refuse(m, "Bad %s\n", "fe.vtn.Scales");
  char feature[TEXT] = "";
  if (VoxiraConfigGetStringParameter(config, "fe.vtn.feature", feature, sizeof feature) != 0 ||
      std::strcmp(feature, "frame_cepstrum") != 0) {
    return refuse(m, "Not implemented for features other than frame_cepstrum (%s)\n", feature);
  }
  VoxiraConfigGetFloatParameter(config, "fe.vtn.ScoreEnergyThreshold", &m->score_threshold);
  VoxiraConfigGetFloatParameter(config, "fe.vtn.GaussPrunThreshold", &m->gauss_threshold);
  // Scales the default as well as a configured value: 100000 becomes about 9.9995.
  m->gauss_threshold /= 10000.5f;
  char shortlist[TEXT] = "";
  if (VoxiraConfigGetStringParameter(config, "fe.vtn.Shortlist", shortlist, sizeof shortlist) == 0) {
    m->shortlist_name = STRDUP(shortlist);
    m->shortlist = read_shortlistfile_into_bitlists(nullptr, shortlist, nullptr, 0);
    if (m->shortlist == nullptr) return refuse(m, "Could not read the Gaussian shortlist %s\n", shortlist);
  }
  char gmm[TEXT];
  if (VoxiraConfigGetStringParameter(config, "fe.vtn.GaussianMixture", gmm, sizeof gmm) != 0) {
    return refuse(m, "%s is not set\n", "fe.vtn.GaussianMixture");
  }
  int count = 0;
  m->mixtures = VTNLoadGmm(gmm, n, cepstrum_size, &count);
  if (m->mixtures == nullptr) return refuse(m, "Could not load %s\n", gmm);
  // Stored before the checks below, because free_mpvtn needs the count to free the mixtures.
  m->num_mixtures = count;
  // likelihood_score picks mixtures[s] by factor, so one mixture shared by all factors can't be
  // served.
  if (count == 1) {
    report_nonfatal_error("MultiPassVocalTractNormalization", "Not set up with single gmm file");
    free_mpvtn(m);
    return -1;
  }
  if (m->shortlist != nullptr &&
      VTNCheckShortlist(m->shortlist, m->mixtures, count, VTNMelCodeCount(record, cepstrum_size), INIT) == 0) {
    free_mpvtn(m);
    return -1;
  }
  report_info("MultiPassVocalTractNormalization",
              "Initializing vocal-tract scoring with\n\tfeature_name %s\n\tenergy_threshold_during_scoring "
              "%f\n\tgmm_file %s\n\tshortlist %s\n\tGaussian_threshold %f\n",
              feature, static_cast<double>(m->score_threshold), gmm,
              m->shortlist_name != nullptr ? m->shortlist_name : "(none)", static_cast<double>(m->gauss_threshold));
  m->frames_scored = 0;
  // Nothing can be refused any more, so an earlier MPVTN is replaced only here; a failed set-up
  // leaves it attached.
  FreeMPVTN(record);
  record->mpvtn = m;
  record->mpvtn_hooks = {reset_record_mpvtn, FreeMPVTN};
  return 0;
}

int MPVTNIsActive(const ASDF *record) { return record != nullptr && record->mpvtn != nullptr ? 1 : 0; }

void MPVTNAccumulateScores(ASDF *record, int) {
  if (record == nullptr || record->mpvtn == nullptr || record->lookahead == nullptr) return;
  MPVTN *m = record->mpvtn;
  // The peak runs ahead of the scores. With 30 frames taken and last_requested at 10, the peak
  // covers frames 0 to 29 while scoring stops at frame 9, so an early frame is judged against
  // louder speech that follows it.
  const int settled = record->lookahead->last_requested;
  const int taken = record->lookahead->next_frame;
  for (int k = m->peak_frames; k < taken; ++k) {
    const auto *e = static_cast<const F_VECTOR *>(gsf_read(record, "frame_log_energy", k));
    if (e == nullptr) report_fatal_error("MPVTNAccumulateScores", "failed reading energy feature");
    VTNFrameEnergyGate(&m->peak, e->values[0], m->score_threshold);  // only the peak is wanted
  }
  if (taken > m->peak_frames) m->peak_frames = taken;
  for (int s = 0; s < m->num_scales; ++s) {
    for (int f = m->frames_done; f < settled; ++f) m->scores[s] += likelihood_score(record, m, f, s);
  }
  // Chosen afresh on each call from the totals so far, so the best factor can still change while
  // frames arrive.
  const int best = VTNBestScale(m->scores, m->num_scales);
  m->best_score = m->scores[best];
  m->best_scale = m->scales[best];
  // Moves forward only, so that the next call starts where this one stopped and adds each frame
  // once.
  if (settled > m->frames_done) m->frames_done = settled;
}

// Keeps the set-up and clears what belongs to one utterance. best_scale goes too, so a later pass
// must fetch it beforehand.
void ResetMPVTN(MPVTN *m) {
  if (m == nullptr) report_fatal_error("ResetMPVTN", "MPVTN not setup");
  m->best_score = -1e30f;
  m->peak = -1e30f;
  m->frames_scored = 0;
  m->best_scale = 0.0f;
  m->frames_done = 0;
  m->peak_frames = 0;
  for (int s = 0; s < m->num_scales; ++s) m->scores[s] = 0.0f;
}

void FreeMPVTN(ASDF *record) {
  if (record == nullptr) return;
  free_mpvtn(record->mpvtn);
  record->mpvtn = nullptr;
}
