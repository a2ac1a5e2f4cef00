#pragma once
// The verification kernel: the per-utterance, scratch half of speaker verification. It turns each
// available frame into one feature vector and either collects it (or its statistics) for training
// or scores it against the root model, every cohort model and the claimant's models. Kernels are
// pooled under the verifier's control-file name; one serves one claimant at a time.
//
// The verifier's models are only read: every scratch array lives in the kernel.

#include <memory>
#include <vector>

#include "front-end/models/gaussian_mixture.h"
#include "utilities/resource_pool.h"
#include "verifier/sv_frame_source.h"

struct EpStruct;
struct F_VECTOR;
class SV_Result;
class SV_Verifier;
struct SV_Settings;
class SvKernelClient;

class SV_Kernel : public PooledResource {
 public:
  SV_Kernel() = default;
  ~SV_Kernel() override;
  SV_Kernel(const SV_Kernel &) = delete;
  SV_Kernel &operator=(const SV_Kernel &) = delete;

  // Builds the kernel's front end from the verifier's front-end control file. 1 or 0.
  int New(SV_Verifier *verifier, SvKernelClient *claimant);
  // The same over a frame source the kernel takes over (no front end is built).
  int NewWithFrames(SV_Verifier *verifier, SvKernelClient *claimant, std::unique_ptr<SvFrameSource> frames);
  // Refuses a claimant of an incompatible verifier, or whose models cannot be scored at the
  // root's Gaussian indices (fewer Gaussians than the root, another dimension). 1 or 0.
  int SetClaimant(SvKernelClient *claimant);
  void reset_for_reuse() override { ResetForReuse(); }
  void ResetForReuse();
  void Free();

  // Budget in milliseconds: 0 nothing, -1 everything available, -2 end of data then everything,
  // positive: stops after the frame during which the budget ran out (timed_out set). 1 or 0.
  int ProcessAvailableData(int budget_ms, int *timed_out);

  int TrainStart();
  // Finishes the data and prints the utterance's report lines.
  int TrainEndUtt();
  // Builds the claimant's models from the training sequence: the best cohort's model by
  // adaptation or from scratch, the others derived through the transforms. 1 or 0.
  int TrainEnd();
  int TrainStartUtterance();
  int TrainAbortUtterance();
  int TrainAbort();
  int VerifyStartUtterance();
  // Scores the utterance: channel, normalised score and decision, report lines, and the result
  // when one is given. 1 or 0.
  int VerifyEndUtterance(SV_Result *result);
  int AbortUtterance();

  int HasFrame(int frame);
  int IsSilenceFrame(int frame);
  void TrainFrame(int frame);
  int VerifyFrame(int frame);
  int ProcessFrame(const F_VECTOR *x);

  // The clock of positive budgets, in seconds; tests shorten time with their own.
  using Clock = double (*)();
  void set_clock(Clock clock) { clock_ = clock; }

  int valid() const { return valid_; }
  SV_Verifier *verifier() const { return verifier_; }
  SvKernelClient *claimant() const { return claimant_; }
  SvFrameSource *frames() const { return frames_.get(); }
  EpStruct *endpointer() const { return endpointer_; }
  int sampling_rate() const { return sampling_rate_; }
  int num_cohorts() const { return num_cohorts_; }

  // Per-cohort sums of the utterance (claimant minus cohort for the differences).
  const std::vector<float> &utterance_cohort_sums() const { return utt_cohort_sums_; }
  const std::vector<float> &utterance_claimant_sums() const { return utt_claimant_sums_; }
  const std::vector<float> &frame_cohort_scores() const { return frame_cohort_scores_; }
  const std::vector<float> &frame_claimant_scores() const { return frame_claimant_scores_; }
  const std::vector<float> &difference_sums() const { return diff_sums_; }
  const std::vector<float> &squared_difference_sums() const { return diff_sq_sums_; }
  const std::vector<float> &sequence_cohort_sums() const { return sequence_cohort_sums_; }
  // The shortlist of the last scored frame: root Gaussian indices, -1 for an empty entry.
  const std::vector<int> &shortlist() const { return shortlist_index_; }

  float final_score() const { return final_score_; }
  void set_final_score(float score) { final_score_ = score; }
  const EXT_VECTOR_OF_CD_VECTORS *working_model() const { return working_; }
  const EXT_VECTOR_OF_CD_VECTORS *checkpoint_model() const { return checkpoint_; }
  int utterance_training_frames() const { return utt_train_frames_; }
  int committed_training_frames() const { return committed_train_frames_; }
  int scored_frames() const { return scored_frames_; }
  int next_frame() const { return next_frame_; }
  const std::vector<F_VECTOR *> &committed_frames() const { return committed_frames_; }
  const std::vector<F_VECTOR *> &utterance_frames() const { return utterance_frames_; }
  int silence_frames() const { return silence_frames_; }
  int speech_frames() const { return speech_frames_; }

  // Set by the claimant: the sample where the endpointed utterance starts and the samples queued.
  void set_safe_start_sample(int sample) { safe_start_sample_ = sample; }
  void set_queued_samples(int count) { queued_samples_ = count; }
  int queued_samples() const { return queued_samples_; }

 private:
  int Init(SV_Verifier *verifier, SvKernelClient *claimant);
  bool Training() const;
  void ClearUtteranceFrames();
  void ClearSums();

  SV_Verifier *verifier_ = nullptr;
  SvKernelClient *claimant_ = nullptr;
  int valid_ = 0;
  int num_cohorts_ = 0;
  std::vector<float> utt_cohort_sums_;
  std::vector<float> utt_claimant_sums_;
  std::vector<float> frame_cohort_scores_;
  std::vector<float> frame_claimant_scores_;
  std::vector<float> diff_sums_;
  std::vector<float> diff_sq_sums_;
  float final_score_ = 0.0f;
  EXT_VECTOR_OF_CD_VECTORS *working_ = nullptr;
  EXT_VECTOR_OF_CD_VECTORS *checkpoint_ = nullptr;
  int utt_train_frames_ = 0;
  int committed_train_frames_ = 0;
  int scored_frames_ = 0;
  int next_frame_ = 0;
  std::vector<F_VECTOR *> committed_frames_;
  std::vector<F_VECTOR *> utterance_frames_;
  std::vector<float> sequence_cohort_sums_;
  std::unique_ptr<SvFrameSource> frames_;
  EpStruct *endpointer_ = nullptr;
  int sampling_rate_ = 0;
  int safe_start_sample_ = 0;
  int queued_samples_ = 0;
  int window_size_ = 0;
  int frame_advance_ = 0;
  int silence_frames_ = 0;
  int speech_frames_ = 0;
  int silence_cache_frame_ = -1;
  int silence_cache_decision_ = 0;
  // Scratch of the root's frame scores and the shortlist.
  std::vector<float> root_scores_;
  std::vector<float> shortlist_score_;
  std::vector<int> shortlist_index_;
  std::vector<float> posteriors_;
  Clock clock_ = nullptr;
};

// The size of a claimant model trained from scratch on that many frames.
int sv_scratch_num_gaussians(const SV_Settings &settings, int frames);

// The pool's holder of a kernel: kernels are made by their users, never by the pool.
class SV_KernelResourceType : public ResourceType<SV_Kernel> {
 public:
  using ResourceType<SV_Kernel>::ResourceType;
  int Create(const char *argument) override;
  ResourceHolder<PooledResource> *Clone() const override { return new SV_KernelResourceType(*this); }
};

// The sampling rate of the verifier's pooled kernel (taken and given back), 0 when none is pooled.
int sv_kernel_sampling_rate(SV_Verifier *verifier);

// Installs the kernel maker of SV_Verifier::New (done at load time by this module).
void sv_kernel_install_maker();
