#pragma once
// The observation scorer: for a distribution (one HMM state's output model) and a frame, the log
// likelihood of the frame as a ScaledLogProb. ObsBase is the pooled base of the concrete scorers
// (Gaussian mixtures, vector quantisation); it keeps a three-slot score cache per distribution and
// the front end whose frames it scores, and serves the per-topology entry points that the phone
// processor calls for every active arc.

#include <vector>

#include "front-end/scoring/obs_feature_set.h"
#include "utilities/containers.h"
#include "utilities/logprob.h"
#include "utilities/resource_pool.h"

class FrontEnd;
struct RecResult;
class Vocabulary;
struct VoxiraConfig;

// What the scorer interface reads of a distribution: its id in the score cache. The concrete
// scorers' distribution records derive from it.
struct ObsDistribution {
  int cache_id = 0;
};

// The score given for a frame before the utterance (frame -1 at frame 0): no frame is there to
// score, and this is low enough never to win yet far from overflowing when added to.
inline constexpr ScaledLogProb kObsScoreBeforeUtterance = -1000000;

// The cache slot of a request for frame f on behalf of frame t (f is t - 1, t or t + 1): bit 1
// of t flips between t - 1 and t + 1, so the next frame's score stored at t - 2 is where the
// previous frame's is looked for at t.
int ObsCacheSlot(int f, int t);

class ObsBase : public PooledResource {
 public:
  explicit ObsBase(ResourcePoolClient *pool);
  // Only for the pool's generic creation path, which never builds scorers: fatal.
  explicit ObsBase(const char *name);
  ~ObsBase() override;
  ObsBase(const ObsBase &) = delete;
  ObsBase &operator=(const ObsBase &) = delete;

  // The front end's reset at every hand-out.
  void reset_for_reuse() override;
  // From now on the destructor deletes the front end instead of handing it back to the pool.
  void DetachFromPool() override;

  // The operations of the concrete scorers; the base versions are fatal (a program error), except
  // ObsDataAvailableForShortlistProcessing, which gives -1.
  virtual void Load(const char *inventory, const char *distributions, Vocabulary **inventory_out);
  virtual char *ObsName(const char *distribution_name);
  virtual ScaledLogProb Eval(const ObsDistribution *distribution, int frame, int slot);
  virtual void InitSentence();
  virtual void InitFrame(int frame);
  virtual void EndFrame();
  virtual void EndSentence(RecResult *result);
  virtual ObsDistribution *ObsFindDist(const char *distribution_name);
  virtual Vocabulary *GetInventory();
  virtual void ResetFeatureCs();
  virtual int ObsDataAvailableForShortlistProcessing(int frame);
  virtual void ResetObsDistCache();

  FrontEnd *ObsGetFrontEnd();
  int ObsGetSamplingRate(int *ok);
  void ObsExtendLookahead(int n);
  // 1 when every feature's frames from t - frames before to t + frames after can be had.
  int ObsDataAvailable(int t);

  // The cached or evaluated score of frame f (t - 1, t or t + 1) for frame t.
  ScaledLogProb ObsScore(const ObsDistribution *distribution, int t);

  // The entry points of the three topology classes: dists holds the states of one phone arc.
  void ObsScores3State(const ObsDistribution *const *dists, ScaledLogProb *out, int t);
  void ObsScores3StateCached(const ObsDistribution *const *dists, ScaledLogProb *out, int t);
  void ObsScores3StateNew(const ObsDistribution *const *dists, ScaledLogProb *out, int t);
  void ObsScores3StateNewCached(const ObsDistribution *const *dists, ScaledLogProb *out, int t);
  void ObsScores2State(const ObsDistribution *const *dists, ScaledLogProb *out, int t);
  void ObsScores2StateCached(const ObsDistribution *const *dists, ScaledLogProb *out, int t);
  void ObsScoresNState(const ObsDistribution *const *dists, int n, ScaledLogProb *at_t, ScaledLogProb *at_previous,
                       ScaledLogProb *next, int t);
  void ObsScoresNStateCached(const ObsDistribution *const *dists, int n, ScaledLogProb *at_t,
                             ScaledLogProb *at_previous, ScaledLogProb *next, int t);

  ResourcePoolClient *pool;
  int loaded = 0;
  Feature features;
  DistCache score_cache;
  String front_end_identifier;
  FrontEnd *front_end = nullptr;
  std::vector<int> feature_indices;  // the front end's index of each method feature
  int frames_before = 1;
  int frames_after = 1;
  float log_base = 1.0001f;

 protected:
  // Frame f for frame t through the cache, evaluating on a miss.
  ScaledLogProb Evaluated(const ObsDistribution *distribution, int f, int t);
  // Frame f for frame t from the cache only; the fall-back when it is not there.
  ScaledLogProb CachedOr(const ObsDistribution *distribution, int f, int t, ScaledLogProb fallback);
};

// The phone of a distribution name, written to the buffer of `size` bytes: the text before
// "-in-"; else between the first opening and the last closing bracket ("[...]" or "{...}"); else,
// with three or more '-' after the first character, the part between the last two cut points; else
// the text before the first '-' after the first character. Null, with a NON-FATAL error, when no
// rule applies or the buffer is too small.
const char *ObsPhoneNameFromDistName(const char *name, char *buffer, int size);

// Settings of the concrete scorers. The optional getters leave the target unchanged when the
// setting is absent or unreadable; the required ones report the NON-FATAL "Couldn't get Voxira
// parameter: %s, error: %s\n" under the caller's name and give false.
void ObsOptionalString(VoxiraConfig *config, const char *name, String *value);
void ObsOptionalFloat(VoxiraConfig *config, const char *name, float *value);
void ObsOptionalInt(VoxiraConfig *config, const char *name, int *value);
bool ObsRequiredInt(VoxiraConfig *config, const char *name, const char *caller, int *value);
bool ObsRequiredFloat(VoxiraConfig *config, const char *name, const char *caller, float *value);
bool ObsRequiredString(VoxiraConfig *config, const char *name, const char *caller, String *value);
