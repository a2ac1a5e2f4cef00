#pragma once
// The vector-quantised scorer ("vq"): the front end gives one codeword per feature and frame, and
// a distribution's score is minus the sum over the features of the byte that the VQ-distributions
// file gives for the distribution and the feature's codeword. InitFrame looks up the rows of the
// previous, current and next frame once; Eval is a few byte loads.

#include "front-end/scoring/obs_base.h"
#include "front-end/scoring/vq_distributions.h"

class ObsVq : public ObsBase {
 public:
  ObsVq(ResourcePoolClient *pool, VoxiraConfig *config, const char *inventory, const char *distributions,
        Vocabulary **inventory_out);
  ~ObsVq() override;

  bool ok() const { return ok_; }

  void Load(const char *inventory, const char *distributions, Vocabulary **inventory_out) override;
  char *ObsName(const char *distribution_name) override;
  ScaledLogProb Eval(const ObsDistribution *distribution, int frame, int slot) override;
  void InitSentence() override;
  void InitFrame(int frame) override;
  void EndFrame() override {}
  void EndSentence(RecResult *) override {}
  ObsDistribution *ObsFindDist(const char *distribution_name) override;
  Vocabulary *GetInventory() override { return models; }
  void ResetFeatureCs() override;
  int ObsDataAvailableForShortlistProcessing(int) override { return 1; }
  void ResetObsDistCache() override { score_cache.Reset(); }

  int frames_to_buffer = 32;
  // Per cache slot and feature: the scores of every distribution for the slot's codeword.
  const unsigned char *rows[3][kObsMaxFeatures] = {};
  int previous_frame = 1000000000;
  int next_frame = -1000000000;
  Vocabulary *models = nullptr;
  DistVqRes *res = nullptr;

 private:
  bool Configure(VoxiraConfig *config);
  // The row of feature f's codeword at frame t into slot; the worst row for a codeword that the
  // file has no row for.
  void SetRow(int slot, int f, int t, const char *which);

  bool ok_ = false;
  std::vector<unsigned char> worst_row_;
};

ObsBase *ObsVqBuild(ResourcePoolClient *pool, VoxiraConfig *config, const char *inventory, const char *distributions,
                    Vocabulary **inventory_out);

// Gives the observation handle the builders of both scorers.
void ObsRegisterScorers();
