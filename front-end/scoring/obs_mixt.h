#pragma once
// The Gaussian-mixture scorer ("mixt"): every distribution weights one Gaussian mixture per
// feature, and a frame's score is the weighted mixture likelihood (the best weighted Gaussian, or
// the log-sum of the kept ones). The scorer reads its "obs." settings, takes its front end and its
// models from the resource pool (reading the model files only the first time a package is seen),
// and evaluates each (mixture, frame) once through a cache of per-frame mixture records, with
// optional shortlists, Gaussian quantisation and Gaussian clustering.
//
// Settings and model files are outside input: whatever they hold, construction or loading fails
// with a NON-FATAL error (the builder then gives no scorer) rather than ending the process.

#include <memory>
#include <string>
#include <vector>

#include "front-end/scoring/gaussian_cache.h"
#include "front-end/models/mixture_layout.h"
#include "front-end/models/mixture_resource.h"
#include "front-end/scoring/obs_base.h"

class DistRes;
class GaussianBinsRes;
class PackageInventoryRes;
struct SHORTLIST;
struct Distribution;

class ObsMixt : public ObsBase {
 public:
  // Configures and loads; ok() tells whether both succeeded.
  ObsMixt(ResourcePoolClient *pool, VoxiraConfig *config, const char *inventory, const char *distributions,
          Vocabulary **inventory_out);
  ~ObsMixt() override;

  bool ok() const { return configured_ && loaded_ok_; }

  void Load(const char *inventory, const char *distributions, Vocabulary **inventory_out) override;
  char *ObsName(const char *distribution_name) override;
  ScaledLogProb Eval(const ObsDistribution *distribution, int frame, int slot) override;
  void InitSentence() override;
  void InitFrame(int frame) override;
  void EndFrame() override;
  void EndSentence(RecResult *result) override;
  ObsDistribution *ObsFindDist(const char *distribution_name) override;
  Vocabulary *GetInventory() override;
  void ResetFeatureCs() override;
  int ObsDataAvailableForShortlistProcessing(int frame) override;
  void ResetObsDistCache() override;

  // The record of mixture m of feature f at frame t, evaluated when not cached.
  const MixtureRecord *MixtEvalMixture(const Mixture *m, int f, int t);
  // The candidate components of mixture m of feature f at frame t, into list (room for the
  // mixture's size); their number.
  int MixtGetGaussianShortlist(int t, const Mixture *m, int f, unsigned char *list);
  // The method feature that a mixture name ("<number>-<feature>") belongs to, -1 when none.
  int MixtGetFeatureIndex(const char *name);
  // The per-feature normalisation constants, from the setting or the mixtures' mean log normaliser.
  void UpdateConst(const MixtRes &mixtures);

  // Settings.
  int sum_probs = 0;
  int grand_variance_smoothing = 0;
  float grand_variance_weight = 0.0f;
  int frames_to_buffer = 32;
  int thresholds[kObsMaxFeatures] = {};
  int normalization_constant = 0;
  int constants[kObsMaxFeatures] = {};
  int cache_frames = 8;
  float gaussian_weight = 1.0f;
  std::vector<String> shortlist_files;
  String quantization_file;
  int quantization_on = 0;
  String cluster_file;

  // Models.
  PackageInventoryRes *inventory = nullptr;
  std::string mixtures_identifier;
  std::string distributions_identifier;
  int most_gaussians = 0;
  int num_mixtures = 0;
  GaussianBinsRes *bins = nullptr;
  SHORTLIST *shortlists[kObsMaxFeatures] = {};
  int shortlist_indices[kObsMaxFeatures] = {};
  std::unique_ptr<GaussianClusterMaps> clusters;

  // Statistics of the utterance, per feature.
  float frame_best[kObsMaxFeatures] = {};
  int gaussians_kept[kObsMaxFeatures] = {};
  int gaussians_evaluated[kObsMaxFeatures] = {};
  int mixtures_evaluated[kObsMaxFeatures] = {};
  float sum_of_bests = 0.0f;
  int frame_number = 0;

 private:
  bool Configure(VoxiraConfig *config);
  bool GetFrontEnd(VoxiraConfig *config, const char *control_file);
  void AttachShortlist(SHORTLIST *shortlist, const char *file);
  bool InitializeCache(const MixtRes &mixtures);
  // The mixture records' ring grows to the look-ahead (a power of two).
  void KeepFrames(int frames) override;
  void MakeFrameCaches();
  bool CheckDimensions(const MixtRes &mixtures);
  bool LoadFromPool();
  bool LoadFromFiles(const char *distributions);
  // The clustered evaluation of the candidates against feature f's unique cache.
  int EvaluateClustered(const Mixture *m, int f, int t, const float *x, float beam, const unsigned char *list,
                        int n, float *scores, float *best, int *best_position);

  bool configured_ = false;
  bool loaded_ok_ = false;
  bool holds_log_tables_ = false;
  std::vector<std::unique_ptr<GaussianCacheForFeature>> caches_;
  std::vector<std::unique_ptr<UniqueGaussianCache>> unique_caches_;
  // The plain path's layout of each feature's Gaussians; empty with quantisation or clustering.
  std::vector<std::unique_ptr<MixtureLayout>> layouts_;
  // Scratch of one mixture's evaluation, sized at load.
  std::vector<unsigned char> candidates_;
  std::vector<float> scores_;
};

// The builder that the observation handle calls for "mixt": null when the scorer could not be
// configured or loaded.
ObsBase *ObsMixtBuild(ResourcePoolClient *pool, VoxiraConfig *config, const char *inventory,
                      const char *distributions, Vocabulary **inventory_out);

// Hands a finished utterance's Gaussian statistics on (to the utterance's result, which takes
// ownership of the record). The result side installs the receiver; without one the record is freed.
class GaussStats;
using GaussStatsReceiver = int (*)(RecResult *result, GaussStats *stats);
void ObsSetGaussStatsReceiver(GaussStatsReceiver receiver);
