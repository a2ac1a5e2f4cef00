#pragma once
// The rescoring pass: a second acoustic scorer with its own models. It keeps every sample of the
// utterance and, once the n-best search has listed its hypotheses, decodes each again phone
// segment by phone segment within the spans the first pass found (widened by a tolerance), under
// a beam, and stores the result as each hypothesis's rescore. Scores are floats.

#include <vector>

#include "recognizer/rescore/rescore_scorer.h"

class NBestHypothesis;
class NBestList;
class NBestSegment;
class Obs;
class ResourcePoolClient;
struct VoxiraConfig;

inline constexpr float kRescoreNone = -1e32f;
inline constexpr int kRescoreFirstStore = 120000;

// One (hypothesis, phone segment) being decoded.
struct RescoreEntry {
  NBestHypothesis *hypothesis;
  NBestSegment *segment;
  int index;
  const ObsDistribution *distributions[3];
  float transitions[5];
  float exit_weight;
  float entry_score;
  float exit_score;
  float best;
  float previous[3];
  float current[3];
};

class Rescore {
 public:
  // *status is 0 when the object is usable; otherwise it has reported why.
  Rescore(ResourcePoolClient *pool, VoxiraConfig *config, int *status);
  ~Rescore();
  Rescore(const Rescore &) = delete;
  Rescore &operator=(const Rescore &) = delete;

  void AddSamples(int count, const short *samples);
  void ResetSamples() { sample_count_ = 0; }
  int sample_count() const { return sample_count_; }
  int sample_capacity() const { return sample_capacity_; }
  const short *samples() const { return samples_; }
  Obs *obs() const { return obs_; }
  float beam() const { return beam_; }
  int tolerance() const { return tolerance_; }

  // Runs the second scorer over the stored samples and rescores the list, then prints it.
  void RescoreNBest(NBestList *list);
  // The decoding itself, over any scorer: every hypothesis's rescore from its segments.
  void Decode(NBestList *list, RescoreScorer *scorer);

  // For tests: a pass without its own scorer.
  Rescore(float beam, int tolerance) : beam_(beam), tolerance_(tolerance) {}

 private:
  bool InstallObs(ResourcePoolClient *pool, VoxiraConfig *config);
  RescoreEntry *NewEntry(NBestHypothesis *hypothesis, int index, float score);
  void FreeEntry(RescoreEntry *entry);
  void Advance(RescoreEntry *entry, RescoreScorer *scorer, int frame);

  Obs *obs_ = nullptr;
  VoxiraConfig *obs_config_ = nullptr;  // the copy the scorer was made with
  float beam_ = 0.0f;
  int tolerance_ = 0;
  int num_frames_ = 0;
  float best_ = 0.0f;
  std::vector<RescoreEntry *> active_;
  short *samples_ = nullptr;
  int sample_count_ = 0;
  int sample_capacity_ = 0;
};

// Sets every "rescore.obs.X" parameter of `from` as "obs.X" in `to`: as an integer, else a
// float, else a string; a parameter no setter takes is reported and skipped.
void RescoreTransferObsParameters(VoxiraConfig *from, VoxiraConfig *to);

// The plain functions the pass uses.
Rescore *RescoreInitialize(ResourcePoolClient *pool, VoxiraConfig *config, int *status);
void RescoreFree(Rescore *rescore);
void RescoreAddSamples(Rescore *rescore, int count, const short *samples);
void RescoreResetSamples(Rescore *rescore);
Obs *RescoreGetObs(Rescore *rescore);
void RescoreNBest(Rescore *rescore, NBestList *list);
