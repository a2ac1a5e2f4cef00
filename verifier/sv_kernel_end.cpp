// The closing operations of the verification kernel: the end of a verification utterance (channel,
// normalised score, decision, report) and the end of a training sequence (the claimant's models).
#include <cmath>
#include <cstdio>
#include <vector>

#include "front-end/dsp/f_vector.h"
#include "utilities/messages.h"
#include "verifier/evcv.h"
#include "verifier/evcv_training.h"
#include "verifier/sv_claimant_models.h"
#include "verifier/sv_kernel.h"
#include "verifier/sv_kernel_client.h"
#include "verifier/sv_mtfo.h"
#include "verifier/sv_random.h"
#include "verifier/sv_result.h"
#include "verifier/sv_score_norm.h"
#include "verifier/sv_verifier.h"
#include "verifier/sv_vtfo.h"

namespace {

// Frames behind the claimant's own model for cohort k. A null claimant or an index outside
// trained_frames gives 0. Callers read a count above 0 as a matched channel, so a model that
// TrainEnd merely derived from another cohort's does not count as one.
int trained(const SvClaimantModels *models, int k) {
  if (models == nullptr || k < 0 || k >= static_cast<int>(models->trained_frames.size())) return 0;
  return models->trained_frames[static_cast<std::size_t>(k)];
}

}  // namespace

// Ends a training utterance through VerifyEndUtterance with no result to fill, which leaves the
// report, final_score_ and the per-cohort means. TrainEnd adds those means to the sequence sums,
// so this call belongs before it.
int SV_Kernel::TrainEndUtt() {
  if (!ProcessAvailableData(-2, nullptr)) {
    report_info("SV_Kernel::TrainEndUtt", "Unable to process rest of data.\n");
    return 0;
  }
  return VerifyEndUtterance(nullptr);
}

// Turns the utterance's running sums into means in place, picks the channel from the cohort means,
// then normalises and thresholds the score. Because the sums are overwritten, a second call for
// the same utterance would divide them again.
int SV_Kernel::VerifyEndUtterance(SV_Result *result) {
  constexpr const char *NAME = "SV_Kernel::VerifyEndUtterance";
  if (!ProcessAvailableData(-2, nullptr)) {
    report_info(NAME, "Unable to process rest of data.\n");
    return 0;
  }
  const SV_Settings &s = verifier_->settings();
  SvClaimantModels *models = claimant_ != nullptr ? claimant_->client_models() : nullptr;
  const bool has_models = models != nullptr && models->has_models();
  // Having models is not enough: in training mode the report leaves out the claimant and cohort
  // columns even when models exist.
  const bool scoring_claimant = has_models && !Training();
  std::fprintf(stderr, "SPEECH_FRAMES: %d\n", speech_frames_);
  std::fprintf(stderr, "SILENCE_FRAMES: %d\n", silence_frames_);
  std::fprintf(stderr, "WAVEFORM_SAMPLES: [%d, %d]\n", safe_start_sample_, queued_samples_);

  const int n = num_cohorts_;
  // Without a scored frame the means are 0 and the utterance has no channel.
  const float F = static_cast<float>(scored_frames_);
  for (int k = 0; k < n; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (scored_frames_ > 0) {
      utt_cohort_sums_[i] /= F;
      utt_claimant_sums_[i] /= F;
      diff_sums_[i] /= F;
      // Mean of the squares minus the squared mean, so diff_sums_ must already be divided.
      // Differences of 1 and 3 over two frames give a mean of 2 and a variance of 10 / 2 - 4 = 1.
      diff_sq_sums_[i] = diff_sq_sums_[i] / F - diff_sums_[i] * diff_sums_[i];
    }
    if (scoring_claimant)
      std::fprintf(stderr, "CH[%d]: %6.3f - CLAIMANT: %8.3f, COHORT: %8.3f\n", k, diff_sums_[i], utt_claimant_sums_[i],
                   utt_cohort_sums_[i]);
    else
      std::fprintf(stderr, "CH[%d]: %8.3f\n", k, diff_sums_[i]);
  }
  const std::vector<float> &C = utt_cohort_sums_;
  const std::vector<float> &D = diff_sums_;
  // The cohort with the highest mean is the channel, the lower index winning a tie. A channel of
  // -1 switches off the per-channel threshold and the accumulation below.
  const int c = scored_frames_ > 0 ? sv_first_best(C) : -1;
  if (c != -1) {
    std::fprintf(stderr, "CHANNEL: %d\n", c);
    if (s.cohort_gen_mode == 0 && has_models) std::fprintf(stderr, "CHANNEL_IS_MATCHED: %d\n", trained(models, c) > 0);
  }

  float S = static_cast<float>(
      sv_normalised_score(s.score_norm_method, C, D, c, models, s.score_norm_mean_fac, s.score_norm_var_fac));
  // Without a channel the normalised score is 0, so the final score is then just the negated
  // threshold.
  S -= s.score_threshold;
  // Comes on top of the common threshold: a normalised score of 1.5 with thresholds 1.0 and 0.25
  // ends at 0.25, a YES. Channels beyond the array use the common threshold alone.
  if (c != -1 && c < kChannelThresholdCount) S -= s.ch_score_delta_threshold[c];
  final_score_ = S;
  if (s.cohort_gen_mode == 0 && has_models) {
    std::fprintf(stderr, "FINAL_SCORE: %.4f\n", S);
    // The comparison is strict, so a score that exactly equals its thresholds prints NO.
    std::fprintf(stderr, "FINAL_RESULT: %s\n", S > 0.0f ? "YES" : "NO");
  }

  if (result != nullptr && result->valid) {
    // A cleared result, or one last filled with another number of cohorts, starts its accumulation
    // over, because the per-cohort sums would not line up.
    if (result->summed_cohort_scores.size() != static_cast<std::size_t>(n)) {
      result->summed_cohort_scores.assign(static_cast<std::size_t>(n), 0.0f);
      result->summed_claimant_scores.assign(static_cast<std::size_t>(n), 0.0f);
      result->score_sum = 0.0f;
      result->scored_utterances = 0;
      result->channel_matched = result->overall_channel_matched = 0;
    }
    result->score = S;
    result->channel = c;
    // An utterance without a channel leaves the sums and the count alone, so score_sum divided by
    // scored_utterances stays a mean over utterances that had one.
    if (c != -1) {
      result->score_sum += S;
      result->channel_matched = trained(models, c) > 0;
      ++result->scored_utterances;
    }
    result->last_cohort_scores.assign(C.begin(), C.end());
    result->last_claimant_scores.assign(utt_claimant_sums_.begin(), utt_claimant_sums_.end());
    if (c != -1)
      for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
        result->summed_claimant_scores[k] += utt_claimant_sums_[k];
        result->summed_cohort_scores[k] += C[k];
      }
    // Chosen from the sums over utterances, so it can differ from this utterance's channel: cohort
    // means of -50 and -52, then -53 and -52, sum to -103 and -104, which gives 0 overall but 1
    // for the second utterance.
    result->overall_channel = sv_first_best(result->summed_cohort_scores);
    if (result->overall_channel != -1) result->overall_channel_matched = trained(models, result->overall_channel) > 0;
  }
  return 1;
}

// Unless the size is fixed, it is the whole quotient of frames and frames per Gaussian, held
// within the limits. With 100 frames per Gaussian and limits of 8 and 64, 1250 frames give 12, 500
// give 5 raised to 8, and 10000 give 100 cut to 64.
int sv_scratch_num_gaussians(const SV_Settings &s, int frames) {
  if (s.train_use_fixed_num_gaussians) return s.train_num_gaussians;
  int size = frames / (s.train_frames_per_gaussian > 0 ? s.train_frames_per_gaussian : 1);
  if (size > s.train_max_num_gaussians)
    size = s.train_max_num_gaussians;
  else if (size < s.train_min_num_gaussians)
    size = s.train_min_num_gaussians;
  return size;
}

// Commits or rolls back the last utterance, picks the best cohort, adapts or trains one model, and
// in mode 0 derives the empty slots from it.
int SV_Kernel::TrainEnd() {
  constexpr const char *NAME = "SV_Kernel::TrainEnd";
  if (utt_train_frames_ == 0 && committed_train_frames_ == 0) {
    report_nonfatal_error(NAME, "There's no training data; aborting training.\n");
    TrainAbort();
    return 0;
  }
  const SV_Settings &s = verifier_->settings();
  SvClaimantModels *models = claimant_ != nullptr ? claimant_->client_models() : nullptr;
  if (models == nullptr) {
    report_nonfatal_error(NAME, "No claimant to train.\n");
    return 0;
  }
  const bool last_counted = utt_train_frames_ > 0;
  // The last utterance joins the sequence. Its frame pointers move to the committed list and the
  // old list is cleared, so each frame keeps one owner; the checkpoint is no longer needed as a
  // fallback.
  if (last_counted) {
    evcv_free(checkpoint_);
    checkpoint_ = nullptr;
    committed_train_frames_ += utt_train_frames_;
    committed_frames_.insert(committed_frames_.end(), utterance_frames_.begin(), utterance_frames_.end());
    utterance_frames_.clear();
    utt_train_frames_ = 0;
  } else if (checkpoint_ != nullptr) {
    // The last utterance brought no training frames, so the checkpoint becomes the working
    // statistics again. The pointer is moved, not copied, which keeps a single owner.
    evcv_free(working_);
    working_ = checkpoint_;
    checkpoint_ = nullptr;
  }
  std::fprintf(stderr, "TOT_NUM_FRAMES: %d\n", committed_train_frames_);
  const int n = num_cohorts_;
  int best = -1;
  for (int k = 0; k < n; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // An utterance that was rolled back is not part of the sequence.
    if (last_counted) sequence_cohort_sums_[i] += utt_cohort_sums_[i];
    std::fprintf(stderr, "COHORT_SCORE[%d: \"%s\"]: %f\n", k, verifier_->labels()[k], sequence_cohort_sums_[i]);
    // Unlike sv_first_best this has no lower bound: the first cohort is accepted whatever its sum,
    // so best is -1 only when there are no cohorts.
    if (best < 0 || sequence_cohort_sums_[i] > sequence_cohort_sums_[static_cast<std::size_t>(best)]) best = k;
  }
  if (best >= 0) std::fprintf(stderr, "BEST_COHORT: %d: \"%s\"\n", best, verifier_->labels()[best]);

  int slot = 0;
  // Mode 1 keeps a single claimant model in slot 0. Otherwise there is one slot per cohort, and
  // the best cohort's is the one trained.
  if (s.cohort_gen_mode == 1) {
    if (!models->has_models()) {
      const EXT_VECTOR_OF_CD_VECTORS *prior = best >= 0 ? verifier_->models()[best] : verifier_->root_model();
      models->owns = true;
      // The prior is copied because the verifier's models are only read. A null slot sends the
      // code below to training from scratch.
      models->models.assign(1, s.train_use_adaptation && prior != nullptr ? evcv_copy(prior) : nullptr);
    }
  } else {
    if (best < 0) {
      report_nonfatal_error(NAME, "The verifier has no cohorts to train a claimant against.\n");
      return 0;
    }
    if (Training() && !models->has_models()) {
      models->owns = true;
      models->models.assign(static_cast<std::size_t>(n), nullptr);
      if (s.train_use_adaptation) models->models[static_cast<std::size_t>(best)] = evcv_copy(verifier_->models()[best]);
    }
    slot = best;
  }
  // Models made before this call keep their own count, and outside training mode no slots are
  // created above, so the index may not fit.
  if (slot >= models->count()) {
    report_nonfatal_error(NAME, "The claimant has no model for cohort %d.\n", slot);
    return 0;
  }

  std::vector<F_VECTOR *> frames;
  // Takes the frames out of the kernel, so they are freed once at the end whether or not training
  // succeeds.
  frames.swap(committed_frames_);
  const int count = static_cast<int>(frames.size());
  // A reference to the slot itself, so a model built from scratch lands directly in the claimant's
  // array. The array must not be resized while it is in use.
  EXT_VECTOR_OF_CD_VECTORS *&model = models->models[static_cast<std::size_t>(slot)];
  int ok = 1;
  if (model != nullptr) {
    std::fprintf(stderr, "ADAPTING GMM\n");
    // Without statistics of its own the root only scores the frames.
    EXT_VECTOR_OF_CD_VECTORS *source =
        working_ != nullptr ? working_ : const_cast<EXT_VECTOR_OF_CD_VECTORS *>(verifier_->root_model());
    if (source == nullptr ||
        evcv_adapt(frames.data(), count, model, source, working_ != nullptr ? 1 : 0, s.train_adapt_alfa,
                   s.train_use_vq, 1, 1, 1) != 0)
      ok = 0;
  } else {
    const int size = sv_scratch_num_gaussians(s, committed_train_frames_);
    std::fprintf(stderr, "NUM_GAUSSIANS: %d\n", size);
    std::fprintf(stderr, "BUILDING GMM FROM SCRATCH\n");
    models->owns = true;
    // Starts from the default seed on each call, so the same frames and settings draw the same
    // random sequence.
    SvRandom random;
    model = evcv_train_from_scratch(frames.data(), count, size, s.train_num_vq_iterations,
                                    s.train_num_gauss_iterations, s.train_use_vq, s.train_threshold_fraction, &random);
    if (model == nullptr)
      ok = 0;
    else
      evcv_normalize_weights(model);
  }
  std::fprintf(stderr, "\n");
  evcv_free(working_);
  working_ = nullptr;

  if (ok && Training() && s.cohort_gen_mode == 0) {
    // The first training decides best_cohort; later ones still credit their frames to the cohort
    // they trained.
    if (models->best_cohort == -1) models->best_cohort = best;
    if (best < static_cast<int>(models->trained_frames.size()))
      models->trained_frames[static_cast<std::size_t>(best)] += committed_train_frames_;
    for (int k = 0; k < n && k < models->count(); ++k) {
      // Only empty slots are filled, so an existing model is never replaced by a derived one.
      if (k == best || models->models[static_cast<std::size_t>(k)] != nullptr) continue;
      EXT_VECTOR_OF_CD_VECTORS *derived = evcv_copy(models->models[static_cast<std::size_t>(best)]);
      if (const SV_Mtfo *mtfo = verifier_->mtfo()) mtfo->Apply(derived, best, verifier_->models()[k], k);
      if (const SV_Vtfo *vtfo = verifier_->vtfo()) vtfo->Apply(derived, s.vtfo_claimant_weight, s.vtfo_claimant_vscaling);
      models->models[static_cast<std::size_t>(k)] = derived;
    }
  }
  for (F_VECTOR *f : frames) free_f_vector(f);
  return ok;
}
