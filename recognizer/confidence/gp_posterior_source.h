#pragma once
// The grammar processor's confidence data as a result list's posterior source: frame log
// probabilities from the rejection records and segment confidences from their means.

#include "recognizer/results/posterior_source.h"

struct GRAMMAR_PROCESSOR;

class GpPosteriorSource : public PosteriorSource {
 public:
  explicit GpPosteriorSource(GRAMMAR_PROCESSOR *gp) : gp_(gp) {}
  bool FrameLogProb(int frame, int *value) const override;
  bool SegmentConfidence(int first, int last, int *confidence) const override;

 private:
  GRAMMAR_PROCESSOR *gp_;
};
