#pragma once
// The state scores the rescoring pass decodes against, one frame at a time: the second model
// set's observation scorer in the recognizer, scripted tables in tests.

struct ObsDistribution;

class RescoreScorer {
 public:
  virtual ~RescoreScorer() = default;
  virtual void BeginFrame(int frame) = 0;
  virtual float Score(const ObsDistribution *distribution, int frame) = 0;
  virtual void FinishFrame() = 0;
};
