#pragma once
// One enrolled speaker: a model per cohort of the verifier (coded on file as byte-quantised
// differences from the cohort models) with its score statistics, and the two state machines over
// the utterances a recognizer object feeds it: a training sequence (enrolment) and single
// verification utterances. A verification kernel is taken from the pool for each utterance or
// training sequence and given back afterwards.

#include <cstdint>
#include <cstdio>

#include "verifier/sv_claimant_models.h"
#include "verifier/sv_kernel_client.h"

struct EXT_VECTOR_OF_CD_VECTORS;
class SV_Kernel;
class SV_Result;
class SV_Verifier;

inline constexpr std::int32_t kClaimantFileId = 0x01010101;
inline constexpr std::int32_t kClaimantFileVersion = 1;

class SV_Claimant : public SvKernelClient {
 public:
  SV_Claimant() = default;
  ~SV_Claimant() override;
  SV_Claimant(const SV_Claimant &) = delete;
  SV_Claimant &operator=(const SV_Claimant &) = delete;

  // Statuses: 0, 147 for an invalid verifier, 1 for too few models.
  int New(SV_Verifier *verifier, EXT_VECTOR_OF_CD_VECTORS **models, int count, int owns);
  int Load(const char *path);
  int Load(std::FILE *file);
  int Save(const char *path);
  int Save(std::FILE *file);

  int TrainStart();
  int TrainStartUtterance(int endpointing);
  int TrainLinearSamples(const short *samples, int count, int rate, int budget_ms);
  int TrainEndUtterance();
  int TrainAbortUtterance();
  int TrainEnd();
  int TrainAbort();

  int VerifyStartUtterance(int endpointing, int second_argument);
  int VerifyLinearSamples(const short *samples, int count, int rate, int budget_ms);
  int VerifyEndUtterance(SV_Result *result);
  int VerifyAbortUtterance();

  int ResetEP();
  int GrabAKernelObject();
  int ReleaseKernelObject();
  int Free();

  const SV_Verifier *client_verifier() const override { return verifier_; }
  SvClaimantModels *client_models() override { return &models_; }
  bool client_training() const override { return training_ != 0; }
  bool client_endpointing() const override { return endpointing_ != 0; }

  int valid() const { return valid_; }
  SV_Kernel *kernel() const { return kernel_; }
  int utterance_state() const { return state_; }
  int training() const { return training_; }
  int sentence_count() const { return sentences_; }
  const SvClaimantModels &models() const { return models_; }

 private:
  bool Invalid(const char *function) const;
  int LoadInternal(std::FILE *file);
  int SaveInternal(std::FILE *file);
  void DeriveUntrainedModels();

  int valid_ = 0;
  SV_Verifier *verifier_ = nullptr;
  SV_Kernel *kernel_ = nullptr;
  int state_ = 0;
  int training_ = 0;
  int training_utterances_ = 0;
  int training_call_ = 0;
  int sentences_ = 0;
  int endpointing_ = 0;
  int reset_pending_ = 0;
  int second_argument_ = 0;
  SvClaimantModels models_;
};
