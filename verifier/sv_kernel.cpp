/*
 * Scores an utterance's frames against the verifier's cohort models and a claimant's models, and
 * gathers statistics or frame copies for training. ProcessAvailableData pulls frames from the
 * source and hands them to TrainFrame, which stores copies, or through VerifyFrame to
 * ProcessFrame, which scores the root model and then the other models only at the root's best
 * Gaussians. New or NewWithFrames must succeed first; TrainStart opens a training session, and
 * TrainStartUtterance or VerifyStartUtterance begins an utterance. Adaptation keeps two models:
 * checkpoint_ holds the committed utterances, while working_ also takes in the current one.
 */
#include "verifier/sv_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "audio/endpointer.h"
#include "front-end/dsp/f_vector.h"
#include "front-end/models/gaussian.h"
#include "platform/times.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "verifier/evcv.h"
#include "verifier/sv_claimant_models.h"
#include "verifier/sv_kernel_client.h"
#include "verifier/sv_verifier.h"

namespace {

// Marks an empty shortlist slot and is the score of a model with nothing to evaluate. It is
// finite, so the difference of two such scores is 0, where minus infinity would give NaN.
constexpr float kNoScore = -1e30f;

void free_frames(std::vector<F_VECTOR *> *frames) {
  for (F_VECTOR *f : *frames) free_f_vector(f);
  frames->clear();
}

void zero(std::vector<float> *values) {
  for (float &v : *values) v = 0.0f;
}

}  // namespace

SV_Kernel::~SV_Kernel() { Free(); }

int SV_Kernel::New(SV_Verifier *verifier, SvKernelClient *claimant) {
  constexpr const char *NAME = "SV_Kernel::New";
  Free();
  verifier_ = verifier;
  claimant_ = claimant;
  const auto &file = verifier->settings().front_end_ctrl_file;
  if (!file) {
    report_nonfatal_error(NAME, "No front-end control file specified.\n");
    return 0;
  }
  auto frames = std::make_unique<SvFrontEndFrames>();
  if (!frames->Open(file->c_str(), verifier->config(), verifier->pool_client(), NAME)) return 0;
  // Only an opened front end reaches frames_; after a failed Open the local pointer destroys it
  // and valid_ stays 0.
  frames_ = std::move(frames);
  return Init(verifier, claimant);
}

int SV_Kernel::NewWithFrames(SV_Verifier *verifier, SvKernelClient *claimant, std::unique_ptr<SvFrameSource> frames) {
  Free();
  frames_ = std::move(frames);
  return Init(verifier, claimant);
}

// Sets valid_ last, so a failure on the way leaves a kernel that SetClaimant and
// ProcessAvailableData refuse.
int SV_Kernel::Init(SV_Verifier *verifier, SvKernelClient *claimant) {
  constexpr const char *NAME = "SV_Kernel::New";
  verifier_ = verifier;
  claimant_ = claimant;
  // The character after "fe." tells the two names apart below: 'W' fills window_size_, otherwise
  // the value goes to frame_advance_.
  for (const char *name : {"fe.WindowSize", "fe.FrameAdvanceNumSamples"}) {
    int value = 0;
    if (VoxiraConfigGetIntParameter(verifier->config(), name, &value) != 0) {
      report_nonfatal_error(NAME, "Unable to get value for parameter \"%s\".\n", name);
      return 0;
    }
    (name[3] == 'W' ? window_size_ : frame_advance_) = value;
  }
  sampling_rate_ = frames_->sampling_rate();
  if (sampling_rate_ <= 0) {
    report_nonfatal_error(NAME, "Unable to get sampling rate from asdf.\n");
    return 0;
  }
  endpointer_ = EpInitialize(verifier->config(), sampling_rate_);
  if (endpointer_ == nullptr) {
    report_nonfatal_error(NAME, "EpInitialize() failed.\n");
    return 0;
  }
  num_cohorts_ = verifier->num_cohorts();
  const auto n = static_cast<std::size_t>(num_cohorts_);
  for (std::vector<float> *v : {&utt_cohort_sums_, &utt_claimant_sums_, &frame_cohort_scores_,
                                &frame_claimant_scores_, &diff_sums_, &diff_sq_sums_, &sequence_cohort_sums_})
    v->assign(n, 0.0f);
  const int N = verifier->settings().verify_decode_n;
  // An N of 0 or less gives an empty shortlist, and then shortlist_best returns kNoScore for each
  // model.
  shortlist_score_.assign(static_cast<std::size_t>(N > 0 ? N : 0), kNoScore);
  shortlist_index_.assign(shortlist_score_.size(), -1);
  if (const EXT_VECTOR_OF_CD_VECTORS *root = verifier->root_model()) {
    root_scores_.assign(static_cast<std::size_t>(root->m), 0.0f);
    posteriors_.assign(static_cast<std::size_t>(root->m), 0.0f);
  }
  if (clock_ == nullptr) clock_ = platform_monotonic_seconds;
  valid_ = 1;
  return 1;
}

// Null detaches the claimant. A refused claimant leaves the previous one in place.
int SV_Kernel::SetClaimant(SvKernelClient *claimant) {
  constexpr const char *NAME = "SV_Kernel::SetClaimant";
  if (!valid_) {
    report_nonfatal_error(NAME, "Kernel object invalid.\n");
    return 0;
  }
  if (claimant == nullptr) {
    claimant_ = nullptr;
    return 1;
  }
  const SV_Verifier *theirs = claimant->client_verifier();
  if (theirs == nullptr || theirs->compatibility_word() != verifier_->compatibility_word()) {
    report_nonfatal_error(NAME, "Claimant's verifier & kernel's verifier are not compatible.\n");
    return 0;
  }
  // Claimant models are scored at the root's shortlist indices.
  if (const EXT_VECTOR_OF_CD_VECTORS *root = verifier_->root_model()) {
    for (const EXT_VECTOR_OF_CD_VECTORS *model : claimant->client_models()->models) {
      if (model == nullptr) continue;
      // More Gaussians than the root are accepted, fewer are not: a root of 8 can put index 7 on
      // the shortlist, which a model of 4 does not have.
      if (model->m < root->m || evcv_dimension(model) != evcv_dimension(root)) {
        report_nonfatal_error(NAME, "A claimant model has %d Gaussians of dimension %d; the root has %d of %d.\n", model->m, evcv_dimension(model), root->m, evcv_dimension(root));
        return 0;
      }
    }
  }
  claimant_ = claimant;
  return 1;
}

// Leaves out sequence_cohort_sums_, because this runs at each utterance start while that total
// spans the whole training session.
void SV_Kernel::ClearSums() {
  for (std::vector<float> *v : {&utt_cohort_sums_, &utt_claimant_sums_, &frame_cohort_scores_,
                                &frame_claimant_scores_, &diff_sums_, &diff_sq_sums_})
    zero(v);
}

// Keeps the front end, the endpointer and valid_, so no new Init is needed. The frame counters and
// the silence cache are left to VerifyStartUtterance, which has to run before the next data.
void SV_Kernel::ResetForReuse() {
  claimant_ = nullptr;
  ClearSums();
  zero(&sequence_cohort_sums_);
  free_frames(&committed_frames_);
  free_frames(&utterance_frames_);
  if (frames_) frames_->Reset();
  if (endpointer_ != nullptr) {
    EpReset(endpointer_);
    if (verifier_ != nullptr && verifier_->settings().ep_use_barge_in) EpPrepareForBargeIn(endpointer_);
  }
}

// Handles are nulled as they are released, so the destructor can follow an earlier Free without
// releasing anything twice. The verifier and claimant are not owned and are left alone.
void SV_Kernel::Free() {
  if (endpointer_ != nullptr) EpFree(endpointer_);
  endpointer_ = nullptr;
  frames_.reset();
  free_frames(&committed_frames_);
  free_frames(&utterance_frames_);
  evcv_free(checkpoint_);
  evcv_free(working_);
  checkpoint_ = working_ = nullptr;
  valid_ = 0;
}

bool SV_Kernel::Training() const { return claimant_ != nullptr && claimant_->client_training(); }

int SV_Kernel::HasFrame(int frame) { return frames_ && frames_->Frame(frame) != nullptr ? 1 : 0; }

// Averages the speech probability at one and three quarters of the frame's window and calls the
// frame silent when the mean is below the threshold. With window 200, advance 80 and safe start 0,
// frame 2 starts at 160 and is probed at 210 and 310; probabilities 0.2 and 0.4 give 0.3, silence
// for a threshold of 0.5. If either probe fails, both count as 1.0.
int SV_Kernel::IsSilenceFrame(int frame) {
  const float threshold = verifier_->settings().ep_speech_silence_threshold;
  if (endpointer_ == nullptr || threshold <= 0.0f || (claimant_ != nullptr && !claimant_->client_endpointing()))
    return 0;
  // One frame can be asked about by ProcessAvailableData, TrainFrame and VerifyFrame in turn; the
  // cache spares the repeated probes.
  if (frame == silence_cache_frame_) return silence_cache_decision_;
  const int start = safe_start_sample_ + frame * frame_advance_;
  float first = 0.0f;
  float second = 0.0f;
  if (EpFrameSpeechProbability(endpointer_, start + window_size_ / 4, &first) != 0 ||
      EpFrameSpeechProbability(endpointer_, start + (3 * window_size_) / 4, &second) != 0)
    first = second = 1.0f;
  silence_cache_frame_ = frame;
  silence_cache_decision_ = 0.5f * (first + second) < threshold ? 1 : 0;
  return silence_cache_decision_;
}

// A budget of 0 does nothing, a positive one is a limit in milliseconds, -2 first marks the end of
// data, and other negative values run until no frame is available. Running out of time still
// returns 1, and the next call resumes at next_frame_.
int SV_Kernel::ProcessAvailableData(int budget_ms, int *timed_out) {
  constexpr const char *NAME = "SV_Kernel::ProcessAvailableData";
  if (timed_out != nullptr) *timed_out = 0;
  if (!valid_) {
    report_nonfatal_error(NAME, "Kernel object invalid.\n");
    return 0;
  }
  if (budget_ms == 0) return 1;
  const SV_Settings &s = verifier_->settings();
  const double started = budget_ms > 0 ? clock_() : 0.0;
  if (budget_ms == -2) frames_->MarkEndOfData();
  while (HasFrame(next_frame_)) {
    const int f = next_frame_;
    if (IsSilenceFrame(f))
      ++silence_frames_;
    else
      ++speech_frames_;
    if (Training()) {
      if (s.train_incr_frame > 0 && f % s.train_incr_frame == 0) TrainFrame(f);
      // Without cohorts and without a working model there is nothing to score or adapt, so the
      // frame is passed over. On failure next_frame_ is not advanced and still names this frame.
      if (s.train_verify_incr_frame > 0 && f % s.train_verify_incr_frame == 0 &&
          (num_cohorts_ > 0 || working_ != nullptr) && !VerifyFrame(f)) {
        report_nonfatal_error(NAME, "Cannot verify frame# %d.\n", f);
        return 0;
      }
      next_frame_ = f + 1;
    } else {
      if (!VerifyFrame(f)) {
        report_nonfatal_error(NAME, "Cannot verify frame# %d.\n", f);
        return 0;
      }
      // Skipped frames are never looked at, so they are missing from the silence and speech counts
      // too: a step of 3 visits 0, 3, 6. Training visits every frame and selects by remainder
      // instead.
      next_frame_ = f + (s.verify_incr_frame > 0 ? s.verify_incr_frame : 1);
    }
    // Checked after the frame, so a call with a positive budget handles at least one available
    // frame however small the budget.
    if (budget_ms > 0 && (clock_() - started) * 1000.0 > budget_ms) {
      if (timed_out != nullptr) *timed_out = 1;
      return 1;
    }
  }
  return 1;
}

void SV_Kernel::TrainFrame(int frame) {
  const F_VECTOR *x = frames_->Frame(frame);
  // With a working model, ProcessFrame accumulates the statistics directly and counts the frame
  // itself, so no copy is stored here.
  if (x == nullptr || working_ != nullptr) return;
  if (verifier_->settings().train_ss_detection && IsSilenceFrame(frame)) return;
  utterance_frames_.push_back(copy_f_vector(x));
  ++utt_train_frames_;
}

int SV_Kernel::VerifyFrame(int frame) {
  const F_VECTOR *x = frames_->Frame(frame);
  if (x == nullptr) return 0;
  const SV_Settings &s = verifier_->settings();
  // A skipped silent frame counts as success. During training the skip also needs
  // train_ss_detection, so that silence wanted for training still reaches ProcessFrame.
  if (s.verify_ss_detection && IsSilenceFrame(frame) && (!Training() || s.train_ss_detection)) return 1;
  return ProcessFrame(x);
}

namespace {

// s(g) = a ln w_g + b ln N(x; g).
float gaussian_score(const EXT_VECTOR_OF_CD_VECTORS *e, int g, const float *x, float a, float b) {
  return a * e->log_weights[g] + b * continuous_distribution_log_prob(e->gaussians[g], x, kNoScore);
}

// Returns the best single Gaussian's score, not a sum over the mixture. Negative indices are
// unfilled slots.
float shortlist_best(const EXT_VECTOR_OF_CD_VECTORS *e, const std::vector<int> &shortlist, const float *x, float a,
                     float b) {
  float best = kNoScore;
  for (int g : shortlist) {
    if (g < 0) continue;
    const float s = gaussian_score(e, g, x, a, b);
    if (s > best) best = s;
  }
  return best;
}

}  // namespace

int SV_Kernel::ProcessFrame(const F_VECTOR *x) {
  const EXT_VECTOR_OF_CD_VECTORS *root = verifier_->root_model();
  // A verifier without cohorts has nothing to score against.
  if (root == nullptr) return 1;
  if (x == nullptr || x->length != evcv_dimension(root)) return 0;
  const SV_Settings &s = verifier_->settings();
  const float a = s.verify_scale_weight;
  const float b = s.verify_scale_gaussian;
  const int N = static_cast<int>(shortlist_score_.size());
  for (int i = 0; i < N; ++i) {
    shortlist_score_[static_cast<std::size_t>(i)] = kNoScore;
    shortlist_index_[static_cast<std::size_t>(i)] = -1;
  }
  zero(&frame_cohort_scores_);
  zero(&frame_claimant_scores_);

  float best = std::numeric_limits<float>::lowest();
  int best_index = -1;
  int smallest = 0;
  for (int g = 0; g < root->m; ++g) {
    const float score = gaussian_score(root, g, x->values, a, b);
    root_scores_[static_cast<std::size_t>(g)] = score;
    if (working_ != nullptr && working_->scores != nullptr) working_->scores[g] = score;
    if (best_index < 0 || score > best) {
      best = score;
      best_index = g;
    }
    // smallest is the slot of the weakest entry, the one to be replaced. With N = 2 and scores -5,
    // -3, -4, the first two fill the slots, then -4 displaces -5, leaving Gaussians 2 and 1. The
    // list is unsorted, and on a tie the earlier Gaussian stays.
    if (N > 0 && score > shortlist_score_[static_cast<std::size_t>(smallest)]) {
      shortlist_score_[static_cast<std::size_t>(smallest)] = score;
      shortlist_index_[static_cast<std::size_t>(smallest)] = g;
      smallest = 0;
      for (int i = 1; i < N; ++i)
        if (shortlist_score_[static_cast<std::size_t>(i)] < shortlist_score_[static_cast<std::size_t>(smallest)])
          smallest = i;
    }
  }

  if (working_ != nullptr) {
    // The weights added for one frame sum to 1 in each scheme that selects a Gaussian, so
    // total_occupancy grows by about one per frame.
    auto add = [&](int g, float p) {
      cont_dist_accumulate(working_->gaussians[g], x->values, p);
      working_->occupancies[g] += p;
      working_->total_occupancy += p;
    };
    if (s.train_use_top_n_vq) {
      // Subtracting best before exp keeps very negative log scores from all underflowing to 0.
      // Scores -4 and -3 give 0.368 and 1, which divided by 1.368 become 0.269 and 0.731.
      float sum = 0.0f;
      std::vector<float> p(static_cast<std::size_t>(N), 0.0f);
      for (int i = 0; i < N; ++i)
        if (shortlist_index_[static_cast<std::size_t>(i)] >= 0)
          sum += p[static_cast<std::size_t>(i)] = std::exp(shortlist_score_[static_cast<std::size_t>(i)] - best);
      for (int i = 0; i < N; ++i)
        if (shortlist_index_[static_cast<std::size_t>(i)] >= 0)
          add(shortlist_index_[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(i)] / sum);
    } else if (s.train_use_vq) {
      add(best_index, 1.0f);
    } else {
      float sum = 0.0f;
      for (int g = 0; g < root->m; ++g) {
        // Gaussians further than kPosteriorCutoff below the best get weight 0; the others are
        // normalised as in the shortlist case.
        const float gap = root_scores_[static_cast<std::size_t>(g)] - best;
        sum += posteriors_[static_cast<std::size_t>(g)] = gap >= -kPosteriorCutoff ? std::exp(gap) : 0.0f;
      }
      for (int g = 0; g < root->m; ++g) {
        posteriors_[static_cast<std::size_t>(g)] /= sum;
        if (working_->posteriors != nullptr) working_->posteriors[g] = posteriors_[static_cast<std::size_t>(g)];
        add(g, posteriors_[static_cast<std::size_t>(g)]);
      }
    }
    // A count above 0 is what makes the next TrainStartUtterance commit this utterance.
    ++utt_train_frames_;
  }

  for (int k = 0; k < num_cohorts_; ++k) {
    // The root's indices are reused for the cohort, so a model costs at most N Gaussian
    // evaluations instead of a full pass.
    const float score = shortlist_best(verifier_->models()[k], shortlist_index_, x->values, a, b);
    utt_cohort_sums_[static_cast<std::size_t>(k)] += score;
    frame_cohort_scores_[static_cast<std::size_t>(k)] = score;
  }
  if (claimant_ != nullptr && !claimant_->client_training()) {
    const SvClaimantModels *models = claimant_->client_models();
    // The sums have num_cohorts_ entries, so surplus claimant models must not be indexed.
    const int count = std::min(models->count(), num_cohorts_);
    for (int k = 0; k < count; ++k) {
      const EXT_VECTOR_OF_CD_VECTORS *model = models->models[static_cast<std::size_t>(k)];
      if (model == nullptr) continue;
      const float score = shortlist_best(model, shortlist_index_, x->values, a, b);
      utt_claimant_sums_[static_cast<std::size_t>(k)] += score;
      frame_claimant_scores_[static_cast<std::size_t>(k)] = score;
    }
  }
  for (int k = 0; k < num_cohorts_; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const float d = frame_claimant_scores_[i] - frame_cohort_scores_[i];
    // Together with scored_frames_ these sums yield the mean and variance of the difference: 1 and
    // 3 add up to 4 and 10, so mean 2 and variance 10/2 - 4 = 1.
    diff_sums_[i] += d;
    diff_sq_sums_[i] += d * d;
  }
  ++scored_frames_;
  return 1;
}

// Leaves working_ null; under adaptation TrainStartUtterance must follow to create it from the
// checkpoint, or ProcessFrame would accumulate nothing.
int SV_Kernel::TrainStart() {
  zero(&sequence_cohort_sums_);
  free_frames(&committed_frames_);
  free_frames(&utterance_frames_);
  evcv_free(working_);
  evcv_free(checkpoint_);
  working_ = checkpoint_ = nullptr;
  utt_train_frames_ = committed_train_frames_ = 0;
  if (verifier_->settings().train_use_adaptation && verifier_->root_model() != nullptr) {
    checkpoint_ = evcv_copy(verifier_->root_model());
    // Statistics start empty so that only this session's frames count; the verifier's root model
    // itself is not touched.
    evcv_clear_statistics(checkpoint_);
  }
  return 1;
}

// Decides the fate of the previous utterance by its training frame count: above 0 it is committed,
// while 0, as after an abort or at the session's start, restarts from the checkpoint.
int SV_Kernel::TrainStartUtterance() {
  if (utt_train_frames_ > 0) {
    // Commit the previous utterance.
    if (checkpoint_ != nullptr) {
      evcv_free(checkpoint_);
      // working_ carries on with its statistics; the checkpoint is a separate copy, so a later
      // rollback can discard working_ alone.
      checkpoint_ = evcv_copy(working_);
    }
    committed_train_frames_ += utt_train_frames_;
    committed_frames_.insert(committed_frames_.end(), utterance_frames_.begin(), utterance_frames_.end());
    // The pointers now belong to committed_frames_, so they are only forgotten here; free_frames
    // would destroy the committed vectors.
    utterance_frames_.clear();
    // Has to come before VerifyStartUtterance below, which zeroes the utterance sums.
    for (int k = 0; k < num_cohorts_; ++k)
      sequence_cohort_sums_[static_cast<std::size_t>(k)] += utt_cohort_sums_[static_cast<std::size_t>(k)];
  } else if (checkpoint_ != nullptr) {
    // Roll back (or begin): the working model restarts from the last commit.
    evcv_free(working_);
    working_ = evcv_copy(checkpoint_);
  }
  ClearUtteranceFrames();
  next_frame_ = 0;
  utt_train_frames_ = 0;
  return VerifyStartUtterance();
}

int SV_Kernel::VerifyStartUtterance() {
  ClearSums();
  final_score_ = 0.0f;
  next_frame_ = scored_frames_ = silence_frames_ = speech_frames_ = 0;
  // Frame numbers restart at 0, so a decision cached for the old utterance would otherwise be
  // taken for the new one. -1 matches no frame.
  silence_cache_frame_ = -1;
  silence_cache_decision_ = 0;
  return 1;
}

void SV_Kernel::ClearUtteranceFrames() {
  free_frames(&utterance_frames_);
  utt_train_frames_ = 0;
}

// The working model keeps the aborted statistics for now; the zeroed count makes the next
// TrainStartUtterance replace it from the checkpoint.
int SV_Kernel::AbortUtterance() {
  std::fprintf(stderr, "ABORTING VERIFICATION OF UTTERANCE...\n");
  ClearUtteranceFrames();
  return 1;
}

int SV_Kernel::TrainAbortUtterance() {
  std::fprintf(stderr, "ABORTING TRAINING UTTERANCE...\n");
  return AbortUtterance();
}

// Drops committed utterances as well as the current one. Adapting again needs a new TrainStart,
// since no checkpoint is left.
int SV_Kernel::TrainAbort() {
  TrainAbortUtterance();
  std::fprintf(stderr, "ABORTING TRAINING SESSION...\n");
  free_frames(&committed_frames_);
  evcv_free(checkpoint_);
  evcv_free(working_);
  checkpoint_ = working_ = nullptr;
  committed_train_frames_ = 0;
  return 1;
}

// A kernel needs an SV_Verifier, which this signature cannot carry; make_kernel receives one.
int SV_KernelResourceType::Create(const char *) {
  report_fatal_error("SV_Kernel", "Can't use resource-pool constructor.\n");
}

// Borrows a kernel from the verifier's pool just to read its rate, and returns 0 when none can be
// had.
int sv_kernel_sampling_rate(SV_Verifier *verifier) {
  SV_Kernel *kernel = nullptr;
  SV_KernelResourceType holder(&kernel);
  const char *name = verifier->control_file_name().c_str();
  if (verifier->pool_client()->Get(holder, name) != RESOURCE_POOL_OK || kernel == nullptr) return 0;
  const int rate = kernel->sampling_rate();
  // A kernel the pool does not take back is still ours to delete. The rate was read earlier
  // because the kernel must not be used after Put.
  if (verifier->pool_client()->Put(holder, name) != RESOURCE_POOL_OK) delete kernel;
  return rate;
}

namespace {

// The kernel starts without a claimant, to be attached with SetClaimant; null reports that New
// failed.
PooledResource *make_kernel(SV_Verifier *verifier) {
  auto *kernel = new SV_Kernel();
  if (!kernel->New(verifier, nullptr)) {
    delete kernel;
    return nullptr;
  }
  return kernel;
}

// The comma expression registers make_kernel during static initialisation, and the bool exists
// only to carry that call.
[[maybe_unused]] const bool kMakerInstalled = (sv_kernel_install_maker(), true);

}  // namespace

void sv_kernel_install_maker() { SV_Verifier::SetKernelMaker(make_kernel); }
