/*
 * Guards the order of calls for one speaker and passes the work to a kernel borrowed from the
 * verifier's pool. state_ is 0 between utterances, 1 after a start and 2 once samples were
 * accepted. Training calls reuse the verification methods for starting an utterance and feeding
 * samples: they first raise training_call_, a mark for one call by which those methods recognise a
 * verification call made during training. Training keeps its kernel across utterances, while
 * verification takes and returns one per utterance.
 */
#include "verifier/sv_claimant.h"

#include <cstdio>

#include "audio/endpointer.h"
#include "front-end/record/asdf.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"
#include "utilities/voxira_status.h"
#include "verifier/evcv.h"
#include "verifier/sv_kernel.h"
#include "verifier/sv_result.h"
#include "verifier/sv_verifier.h"

// A kernel still held goes back through the verifier's pool client, so the verifier has to outlive
// it.
SV_Claimant::~SV_Claimant() { Free(); }

bool SV_Claimant::Invalid(const char *function) const {
  if (valid_) return false;
  report_nonfatal_error(function, "Claimant object invalid.\n");
  return true;
}

int SV_Claimant::New(SV_Verifier *verifier, EXT_VECTOR_OF_CD_VECTORS **models, int count, int owns) {
  constexpr const char *NAME = "SV_Claimant::New";
  // Runs before verifier_ is replaced, so that a kernel still held returns to the pool of the
  // verifier it came from.
  Free();
  valid_ = 1;
  if (verifier == nullptr || !verifier->valid()) {
    report_nonfatal_error(NAME, "VerifierObj invalid.\n");
    return VOXIRA_VERIFIER_OBJ_INVALID;
  }
  const int n = verifier->num_cohorts();
  // A count of 0 is accepted and leaves the claimant without models, to be filled by training or
  // loading. In mode 0 with three cohorts, counts of 0 and 3 pass and 2 is refused.
  if (verifier->settings().cohort_gen_mode == 0 && count != 0 && n > count) {
    report_nonfatal_error(NAME, "Too few models specified.\n");
    return 1;
  }
  verifier_ = verifier;
  models_.Reset(n);
  models_.owns = owns != 0;
  // Copies the pointers, not the mixtures: the caller's array may go, but the mixtures have to
  // stay.
  if (models != nullptr && count > 0) models_.models.assign(models, models + count);
  return VOXIRA_OK;
}

// Does nothing when a kernel is already held. Otherwise it asks the pool for one filed under the
// verifier's control file name and builds a new one only if the pool gives none.
int SV_Claimant::GrabAKernelObject() {
  constexpr const char *NAME = "SV_Claimant::GrabAKernelObject";
  if (kernel_ != nullptr) return VOXIRA_OK;
  // The holder wraps the address of kernel_, so the pool delivers straight into the member.
  SV_KernelResourceType holder(&kernel_);
  if (verifier_->pool_client()->Get(holder, verifier_->control_file_name().c_str()) != RESOURCE_POOL_OK ||
      kernel_ == nullptr) {
    kernel_ = new SV_Kernel();
    if (!kernel_->New(verifier_, this) || !kernel_->valid()) {
      report_nonfatal_error(NAME, "Unable to create a new kernel object.\n");
      delete kernel_;
      kernel_ = nullptr;
      return 1;
    }
  }
  // Pooled and new kernels alike are bound to this claimant here. On failure the kernel goes back
  // to the pool, so no half-bound kernel stays in kernel_.
  if (!kernel_->SetClaimant(this)) {
    report_info(NAME, "Unable to set claimant in kernel object.\n");
    ReleaseKernelObject();
    return 1;
  }
  return VOXIRA_OK;
}

// Harmless without a kernel, so the end, abort and free paths can call it unconditionally.
int SV_Claimant::ReleaseKernelObject() {
  if (kernel_ == nullptr) return VOXIRA_OK;
  // Must come before the Put: once pooled, the kernel may be taken by another claimant, which must
  // not find this one's utterance in it.
  kernel_->ResetForReuse();
  SV_KernelResourceType holder(&kernel_);
  if (verifier_->pool_client()->Put(holder, verifier_->control_file_name().c_str()) != RESOURCE_POOL_OK) {
    report_warning("SV_Claimant::ReleaseKernelObject",
                   "Unable to PUT kernel object in resource-pool--kernel will be destroyed.\n");
    delete kernel_;
  }
  // Cleared after a successful Put as well, since the kernel then belongs to the pool.
  kernel_ = nullptr;
  return VOXIRA_OK;
}

int SV_Claimant::ResetEP() {
  constexpr const char *NAME = "Claimant_SV::ResetEP";
  if (Invalid(NAME)) return VOXIRA_VERIFIER_CLAIMANT_OBJ_INVALID;
  if (kernel_ == nullptr) {
    // There is no endpointer without a kernel, so the request is remembered; the next ResetEP that
    // finds a kernel clears it.
    reset_pending_ = 1;
    return VOXIRA_OK;
  }
  reset_pending_ = 0;
  if (EpReset(kernel_->endpointer()) <= 0) {
    report_nonfatal_error(NAME, "Failed call to EpReset().\n");
    return 1;
  }
  if (verifier_->settings().ep_use_barge_in) EpPrepareForBargeIn(kernel_->endpointer());
  return VOXIRA_OK;
}

int SV_Claimant::TrainStart() {
  constexpr const char *NAME = "SV_Claimant::TrainStart";
  if (Invalid(NAME)) return VOXIRA_VERIFIER_CLAIMANT_OBJ_INVALID;
  if (state_ != 0) {
    report_nonfatal_error(NAME, "Cannot start training before previous utterance is finished.\n");
    return VOXIRA_INVALID_SEQUENCE;
  }
  if (training_) {
    report_nonfatal_error(NAME, "Cannot start a new training before the previous training sequence is finished.\n");
    return VOXIRA_INVALID_SEQUENCE;
  }
  // Comes before any member changes, so a failed grab leaves the claimant idle and TrainStart can
  // be tried again.
  if (const int status = GrabAKernelObject(); status != VOXIRA_OK) {
    report_info(NAME, "Couldn't grab a kernel object.\n");
    return status;
  }
  training_ = 1;
  training_utterances_ = 0;
  kernel_->TrainStart();
  std::fprintf(stderr, "\nSTARTING TRAINING SEQUENCE\n");
  return VOXIRA_OK;
}

int SV_Claimant::TrainStartUtterance(int endpointing) {
  constexpr const char *NAME = "SV_Claimant::TrainStartUtterance";
  if (Invalid(NAME)) return VOXIRA_VERIFIER_CLAIMANT_OBJ_INVALID;
  if (!training_) {
    report_nonfatal_error(NAME, "Not in training mode.\n");
    return VOXIRA_INVALID_SEQUENCE;
  }
  if (state_ != 0) {
    report_nonfatal_error(NAME, "Cannot start new utterance before previous utterance is finished.\n");
    return VOXIRA_INVALID_SEQUENCE;
  }
  ++training_utterances_;
  // Without this mark VerifyStartUtterance would compare training_ 1 with training_call_ 0 and
  // refuse the call. It lowers the mark again, so each training call has to raise it anew.
  training_call_ = 1;
  return VerifyStartUtterance(endpointing, -1);
}

int SV_Claimant::TrainLinearSamples(const short *samples, int count, int rate, int budget_ms) {
  constexpr const char *NAME = "SV_Claimant::TrainLinearSamples";
  if (Invalid(NAME)) return VOXIRA_VERIFIER_CLAIMANT_OBJ_INVALID;
  if (!training_) {
    report_nonfatal_error(NAME, "Not in training mode.\n");
    return VOXIRA_INVALID_SEQUENCE;
  }
  training_call_ = 1;
  return VerifyLinearSamples(samples, count, rate, budget_ms);
}

int SV_Claimant::TrainEndUtterance() {
  constexpr const char *NAME = "SV_Claimant::TrainEndUtterance";
  if (Invalid(NAME)) return VOXIRA_VERIFIER_CLAIMANT_OBJ_INVALID;
  if (!training_) {
    report_nonfatal_error(NAME, "Mixed up training/testing.\n");
    return VOXIRA_INVALID_SEQUENCE;
  }
  // The kernel is kept, since further utterances of the sequence may follow.
  if (state_ == 2) {
    kernel_->TrainEndUtt();
    state_ = 0;
    return VOXIRA_OK;
  }
  report_nonfatal_error(NAME, "Didn't feed any samples to verifier.\n");
  // In state 1 the utterance was started but got no samples: it is dropped, and the training
  // sequence stays open for another one.
  if (state_ != 0) kernel_->TrainAbortUtterance();
  state_ = 0;
  return VOXIRA_INVALID_SEQUENCE;
}

// Drops only the current utterance. training_ and the kernel stay, so the sequence goes on with
// what the earlier utterances gave.
int SV_Claimant::TrainAbortUtterance() {
  constexpr const char *NAME = "SV_Claimant::TrainAbortUtterance";
  if (Invalid(NAME)) return VOXIRA_VERIFIER_CLAIMANT_OBJ_INVALID;
  if (!training_) {
    report_warning(NAME, "Not in training mode.\n");
    return VOXIRA_INVALID_SEQUENCE;
  }
  if (state_ == 0) {
    report_warning(NAME, "There's no utterance in progress.\n");
    return VOXIRA_INVALID_SEQUENCE;
  }
  kernel_->TrainAbortUtterance();
  state_ = 0;
  return VOXIRA_OK;
}

int SV_Claimant::TrainEnd() {
  constexpr const char *NAME = "SV_Claimant::TrainEnd";
  if (Invalid(NAME)) return VOXIRA_VERIFIER_CLAIMANT_OBJ_INVALID;
  if (!training_) {
    report_nonfatal_error(NAME, "Not in training mode.\n");
    return VOXIRA_INVALID_SEQUENCE;
  }
  if (state_ != 0) {
    report_nonfatal_error(NAME, "Cannot end traning before utterance is finished.\n");
    return VOXIRA_INVALID_SEQUENCE;
  }
  std::fprintf(stderr, "\nENDING TRAINING SEQUENCE\n");
  if (!kernel_->TrainEnd()) {
    report_info(NAME, "Unable to end training.\n");
    // Returns the kernel and clears the training flags, so a failed end closes the sequence too
    // and a new TrainStart is possible.
    TrainAbort();
    return 1;
  }
  ReleaseKernelObject();
  training_ = training_call_ = 0;
  return VOXIRA_OK;
}

int SV_Claimant::TrainAbort() {
  constexpr const char *NAME = " SV_Claimant::TrainAbort";
  if (Invalid(NAME)) return VOXIRA_VERIFIER_CLAIMANT_OBJ_INVALID;
  if (!training_) {
    report_warning(NAME, "Not in training mode.\n");
    return VOXIRA_INVALID_SEQUENCE;
  }
  if (kernel_ != nullptr) {
    // An open utterance is closed before the sequence that contains it; unlike TrainEnd, this call
    // is allowed in the middle of one.
    if (state_ != 0) kernel_->TrainAbortUtterance();
    kernel_->TrainAbort();
  }
  ReleaseKernelObject();
  state_ = training_ = training_call_ = 0;
  return VOXIRA_OK;
}

int SV_Claimant::VerifyStartUtterance(int endpointing, int second_argument) {
  constexpr const char *NAME = "SV_Claimant::VerifyStartUtterance";
  if (Invalid(NAME)) return VOXIRA_VERIFIER_CLAIMANT_OBJ_INVALID;
  if (state_ != 0) {
    report_nonfatal_error(NAME, "Cannot start new utterance before previous utterance is finished.\n");
    return VOXIRA_INVALID_SEQUENCE;
  }
  // The two agree as 1 and 1 for a call through TrainStartUtterance and as 0 and 0 for plain
  // verification. A direct call during training gives 1 and 0 and is refused.
  if (training_ != training_call_) {
    report_nonfatal_error(NAME, "Mixed up training/testing.\n");
    training_call_ = 0;
    return VOXIRA_INVALID_SEQUENCE;
  }
  // In training the kernel has been held since TrainStart.
  if (!training_) {
    if (const int status = GrabAKernelObject(); status != VOXIRA_OK) {
      report_info(NAME, "Couldn't grab a kernel object.\n");
      return status;
    }
  }
  kernel_->frames()->Reset();
  EpNewUtterance(kernel_->endpointer());
  // The kernel exists by now, so the reset happens at once and also settles one left pending.
  ResetEP();
  ++sentences_;
  training_call_ = 0;
  state_ = 1;
  endpointing_ = endpointing;
  second_argument_ = second_argument;
  // Sample positions count from the start of the utterance, so a kernel used before has to begin
  // again at 0.
  kernel_->set_safe_start_sample(0);
  kernel_->set_queued_samples(0);
  if (training_) {
    kernel_->TrainStartUtterance();
    std::fprintf(stderr, "\nSENTENCE: %d, TRAINING SENTENCE: %d\n", sentences_, training_utterances_);
  } else {
    kernel_->VerifyStartUtterance();
    std::fprintf(stderr, "\nSENTENCE: %d\n", sentences_);
  }
  return VOXIRA_OK;
}

namespace {

// The counter moves only after the front end has taken the samples. With no front end it still
// advances, so positions stay in step with the input.
int queue_samples(SV_Kernel *kernel, const short *samples, int count) {
  ASDF *front_end = kernel->frames()->front_end();
  if (count > 0 && front_end != nullptr && !AsdfAddSamples(front_end, samples, count)) {
    report_info("SV_Claimant::VerifyLinearSamples", "Couldn't send %d samples.\n", count);
    return 1;
  }
  kernel->set_queued_samples(kernel->queued_samples() + count);
  return VOXIRA_OK;
}

}  // namespace

int SV_Claimant::VerifyLinearSamples(const short *samples, int count, int rate, int budget_ms) {
  constexpr const char *NAME = "SV_Claimant::VerifyLinearSamples";
  if (Invalid(NAME)) return VOXIRA_VERIFIER_CLAIMANT_OBJ_INVALID;
  if (samples == nullptr || count < 0 || rate <= 0) {
    report_nonfatal_error(NAME, "One or more invalid argument values.\n");
    return 1;
  }
  if (state_ != 1 && state_ != 2) {
    report_nonfatal_error(NAME, "Didn't start utterance yet.\n");
    return VOXIRA_INVALID_SEQUENCE;
  }
  if (training_ != training_call_) {
    report_nonfatal_error(NAME, "Mixed up training/testing.\n");
    training_call_ = 0;
    return VOXIRA_INVALID_SEQUENCE;
  }
  training_call_ = 0;
  if (rate != kernel_->sampling_rate()) {
    report_nonfatal_error(NAME, "Input sampling rate (=%d) not equal to configured sampling rate (=%d).\n", rate,
                          kernel_->sampling_rate());
    return VOXIRA_BAD_SAMPLING_VALUE;
  }
  // Stays true when endpointing is off or fails, and then the block is queued unaltered, so an
  // endpointer error costs no speech.
  bool whole_block = true;
  if (endpointing_) {
    if (reset_pending_) ResetEP();
    EpResult r{};
    if (!EpEndpointLinearSamples(kernel_->endpointer(), samples, count, &r)) {
      report_nonfatal_error(NAME, "Endpointing error; using all samples\n");
    } else {
      whole_block = false;
      if (r.start_found) {
        std::fprintf(stderr, "Start detected @ %d.  Safely %d\n", r.start_index, r.safe_start_index);
        kernel_->set_safe_start_sample(r.safe_start_index);
        // Counting resumes at the safe start, so the counter remains a position in the utterance.
        // With a safe start of 1600, 400 backup and 800 main samples it goes 1600, 2000, 2800. The
        // raw queue is emptied as well, to drop what was queued before the speech.
        kernel_->set_queued_samples(r.safe_start_index);
        if (ASDF *front_end = kernel_->frames()->front_end(); front_end != nullptr && !AsdfResetRawSampleQueue(front_end)) {
          report_info(NAME, "Couldn't reset raw sample queue.\n");
          return 1;
        }
      }
      // Backup samples are queued ahead of the main ones, because the front end needs the audio in
      // time order.
      if (r.backup_samples != nullptr && r.backup_count > 0) {
        if (!r.start_found)
          report_warning(NAME, "backup_buffer non NULL, but not when start_happened.\n");
        else if (queue_samples(kernel_, r.backup_samples, r.backup_count) != VOXIRA_OK)
          return 1;
      }
      if (r.main_samples != nullptr && r.main_count > 0 &&
          queue_samples(kernel_, r.main_samples, r.main_count) != VOXIRA_OK)
        return 1;
      // A detected end is only logged; the caller still has to end the utterance.
      if (r.end_found) std::fprintf(stderr, "End detected @ %d.  Safely %d\n", r.end_index, r.safe_end_index);
    }
  }
  if (whole_block && queue_samples(kernel_, samples, count) != VOXIRA_OK) return 1;
  // Set even when the endpointer passed nothing on, so an utterance of pure silence can still be
  // ended in the normal way.
  state_ = 2;
  // A budget of 0 only queues the samples and leaves the processing to a later call.
  if (budget_ms == 0) return VOXIRA_OK;
  int timed_out = 0;
  if (!kernel_->ProcessAvailableData(budget_ms, &timed_out)) return 1;
  // Running out of time is a status of its own, and the utterance stays open in state 2.
  return timed_out ? VOXIRA_TIMED_OUT : VOXIRA_OK;
}

int SV_Claimant::VerifyEndUtterance(SV_Result *result) {
  constexpr const char *NAME = "SV_Claimant::VerifyEndUtterance";
  if (Invalid(NAME)) return VOXIRA_VERIFIER_CLAIMANT_OBJ_INVALID;
  if (training_) {
    report_nonfatal_error(NAME, "Mixed up training/testing.\n");
    return VOXIRA_INVALID_SEQUENCE;
  }
  if (state_ != 2) {
    report_nonfatal_error(NAME, "Didn't feed any samples to verifier.\n");
    // A started utterance without samples is aborted, which gives the kernel back; in state 0
    // there is nothing to undo.
    if (state_ != 0) VerifyAbortUtterance();
    return VOXIRA_INVALID_SEQUENCE;
  }
  if (!kernel_->VerifyEndUtterance(result)) {
    report_info(NAME, "Unable to end the utterance.\n");
    // The abort works because state_ is still 2 here; it returns the kernel and sets the state to
    // 0.
    VerifyAbortUtterance();
    return 1;
  }
  state_ = 0;
  ReleaseKernelObject();
  return VOXIRA_OK;
}

int SV_Claimant::VerifyAbortUtterance() {
  constexpr const char *NAME = "SV_Claimant:VerifyAbortUtterance";
  if (Invalid(NAME)) return VOXIRA_VERIFIER_CLAIMANT_OBJ_INVALID;
  if (training_) {
    report_warning(NAME, "Mixed up training/testing.\n");
    return VOXIRA_INVALID_SEQUENCE;
  }
  if (state_ == 0) {
    report_warning(NAME, "There's no utterance in progress.\n");
    return VOXIRA_INVALID_SEQUENCE;
  }
  if (kernel_ != nullptr) kernel_->AbortUtterance();
  ReleaseKernelObject();
  state_ = 0;
  return VOXIRA_OK;
}

int SV_Claimant::Free() {
  // Has to precede the clearing of verifier_, through which the kernel is returned.
  if (verifier_ != nullptr) ReleaseKernelObject();
  models_.Clear();
  verifier_ = nullptr;
  valid_ = 0;
  // sentences_ is not cleared, so the sentence numbers in the log run on over the life of the
  // object.
  state_ = training_ = training_call_ = 0;
  return VOXIRA_OK;
}
