#pragma once
// Where the per-entry posteriors and confidences of a result list come from: the per-frame log
// probabilities and segment confidences of the confidence computation. Either may be missing for
// a frame; a source that has nothing yet answers false everywhere.

class PosteriorSource {
 public:
  virtual ~PosteriorSource() = default;
  // The frame's log probability (truncated toward zero); false when there is none.
  virtual bool FrameLogProb(int frame, int *value) const = 0;
  // The confidence (0 to 100) of the frames first to last; false when it cannot be computed.
  virtual bool SegmentConfidence(int first, int last, int *confidence) const = 0;
};
