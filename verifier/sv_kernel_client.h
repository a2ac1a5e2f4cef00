#pragma once
// What a verification kernel needs from the claimant it serves: the verifier the claimant's
// models are coded against, the models themselves, and the claimant's mode. The claimant
// implements it, so the kernel never depends on the claimant's own header.

class SV_Verifier;
struct SvClaimantModels;

class SvKernelClient {
 public:
  virtual ~SvKernelClient() = default;
  virtual const SV_Verifier *client_verifier() const = 0;
  // The claimant's models, one per cohort, or none before enrolment; the end of training fills
  // them.
  virtual SvClaimantModels *client_models() = 0;
  virtual bool client_training() const = 0;
  // False while the utterance runs without endpointing: then no frame is silence.
  virtual bool client_endpointing() const = 0;
};
