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

// The frames after the current one that the recurrences themselves read (exit scores at t + 1).
inline constexpr int kObsRecurrenceFramesAfter = 1;

// The cache slot of a request for frame f on behalf of frame t (f is t - 1, t or t + 1): bit 1
// of t flips between t - 1 and t + 1, so the next frame's score stored at t - 2 is where the
// previous frame's is looked for at t.
inline int ObsCacheSlot(int f, int t) {
  if (f == t) return 1;
  if (f == t - 1) return t & 2;
  return 2 - (t & 2);
}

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
  // Also makes the front end keep enough frames of each feature for the frames scored at once:
  // t - frames before to t + frames after.
  void ObsExtendLookahead(int n);
  // 1 when every feature's frames from t - frames before to t + frames after can be had. Once the
  // front end has its end of data, look-ahead frames beyond the recurrences' own next frame that
  // do not exist are not waited for: they never come, and the frames before them are decoded.
  int ObsDataAvailable(int t);
  // 1 when every feature's frame f can be had (asking computes it); a scorer without a front end
  // scores every frame from elsewhere.
  int ObsFrameAvailable(int f);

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
  int frames_after = kObsRecurrenceFramesAfter;
  float log_base = 1.0001f;

 protected:
  // The look-ahead grew: a scorer that keeps per-frame results in a ring keeps at least `frames`
  // frames from now on, so that the frames scored ahead are still there when the recurrences
  // read them.
  virtual void KeepFrames(int frames);
  // Frame f for frame t through the cache, evaluating on a miss.
  ScaledLogProb Evaluated(const ObsDistribution *distribution, int f, int t) {
    return EvaluatedAt(score_cache.EntryFor(distribution->cache_id), distribution, f, ObsCacheSlot(f, t));
  }
  // Frame f for frame t from the cache only; the fall-back when it is not there.
  ScaledLogProb CachedOr(const ObsDistribution *distribution, int f, int t, ScaledLogProb fallback) {
    return CachedAt(score_cache.EntryFor(distribution->cache_id), f, ObsCacheSlot(f, t), fallback);
  }

 private:
  // The three-state entry points inline answer from the cache when every score they give is
  // there; else these, out of line, go through the scores one by one in the same order,
  // evaluating the missing ones.
  void ObsScores3StateEvaluating(const ObsDistribution *const *dists, ScaledLogProb *out, int t);
  void ObsScores3StateCachedEvaluating(const ObsDistribution *const *dists, ScaledLogProb *out, int t);
  void ObsScores3StateNewEvaluating(const ObsDistribution *const *dists, ScaledLogProb *out, int t);
  void ObsScores3StateNewCachedEvaluating(const ObsDistribution *const *dists, ScaledLogProb *out, int t);

  // The same through the distribution's entry (null: not cached) and the slot of f. The entry
  // points into the cache, which no evaluation resizes, so an entry point may look it up once
  // per distribution for all its frames.
  ScaledLogProb EvaluatedAt(DistCacheEntry *entry, const ObsDistribution *distribution, int f, int slot) {
    if (f < 0) return kObsScoreBeforeUtterance;
    if (entry == nullptr) return Eval(distribution, f, slot);
    if (entry->words[slot] == f) return entry->words[3 + slot];
    const ScaledLogProb score = Eval(distribution, f, slot);
    entry->words[slot] = f;
    entry->words[3 + slot] = score;
    return score;
  }
  static ScaledLogProb CachedAt(const DistCacheEntry *entry, int f, int slot, ScaledLogProb fallback) {
    if (f < 0) return fallback;
    return entry != nullptr && entry->words[slot] == f ? entry->words[3 + slot] : fallback;
  }
  DistCacheEntry *EntryOf(const ObsDistribution *distribution) { return score_cache.EntryFor(distribution->cache_id); }
};

// The entry points are inline so that the phone processor's recurrences, which call one for every
// hypothesis of every step, read the cache in place. Frame t is slot 1; t - 1 and t + 1 take the
// slots bit 1 of t gives them.

inline ScaledLogProb ObsBase::ObsScore(const ObsDistribution *d, int t) { return Evaluated(d, t, t); }

inline void ObsBase::ObsScores3State(const ObsDistribution *const *d, ScaledLogProb *out, int t) {
  const DistCacheEntry *const e0 = EntryOf(d[0]), *const e1 = EntryOf(d[1]), *const e2 = EntryOf(d[2]);
  const int p = t & 2, n = 2 - p;
  if (t >= 1 && e0 != nullptr && e1 != nullptr && e2 != nullptr &&
      ((e0->words[1] == t) & (e1->words[1] == t) & (e2->words[1] == t) & (e0->words[p] == t - 1) &
       (e1->words[p] == t - 1) & (e2->words[p] == t - 1) & (e2->words[n] == t + 1))) {
    out[0] = e0->words[4], out[1] = e1->words[4], out[2] = e2->words[4];
    out[3] = e0->words[3 + p], out[4] = e1->words[3 + p], out[5] = e2->words[3 + p];
    out[6] = e2->words[3 + n];
    return;
  }
  ObsScores3StateEvaluating(d, out, t);
}

inline void ObsBase::ObsScores3StateCached(const ObsDistribution *const *d, ScaledLogProb *out, int t) {
  const DistCacheEntry *const e0 = EntryOf(d[0]), *const e1 = EntryOf(d[1]), *const e2 = EntryOf(d[2]);
  if (t >= 1 && e0 != nullptr && e1 != nullptr && e2 != nullptr &&
      ((e0->words[1] == t) & (e1->words[1] == t) & (e2->words[1] == t))) {
    const int p = t & 2;
    out[0] = e0->words[4], out[1] = e1->words[4], out[2] = e2->words[4];
    out[3] = CachedAt(e0, t - 1, p, out[0]);
    out[4] = CachedAt(e1, t - 1, p, out[1]);
    out[5] = CachedAt(e2, t - 1, p, out[2]);
    out[6] = CachedAt(e2, t + 1, 2 - p, out[2]);
    return;
  }
  ObsScores3StateCachedEvaluating(d, out, t);
}

inline void ObsBase::ObsScores3StateNew(const ObsDistribution *const *d, ScaledLogProb *out, int t) {
  const DistCacheEntry *const e0 = EntryOf(d[0]), *const e1 = EntryOf(d[1]), *const e2 = EntryOf(d[2]);
  const int p = t & 2, n = 2 - p;
  if (t >= 1 && e0 != nullptr && e1 != nullptr && e2 != nullptr &&
      ((e0->words[1] == t) & (e1->words[1] == t) & (e0->words[p] == t - 1) & (e2->words[n] == t + 1))) {
    out[0] = e0->words[4], out[1] = e1->words[4], out[2] = e0->words[3 + p], out[3] = e2->words[3 + n];
    return;
  }
  ObsScores3StateNewEvaluating(d, out, t);
}

inline void ObsBase::ObsScores3StateNewCached(const ObsDistribution *const *d, ScaledLogProb *out, int t) {
  const DistCacheEntry *const e0 = EntryOf(d[0]), *const e1 = EntryOf(d[1]), *const e2 = EntryOf(d[2]);
  const int n = 2 - (t & 2);
  if (t >= 1 && e0 != nullptr && e1 != nullptr && e2 != nullptr &&
      ((e0->words[1] == t) & (e1->words[1] == t) & ((e2->words[n] == t + 1) | (e2->words[1] == t)))) {
    out[0] = e0->words[4], out[1] = e1->words[4];
    out[2] = CachedAt(e0, t - 1, t & 2, out[0]);
    out[3] = e2->words[n] == t + 1 ? e2->words[3 + n] : e2->words[4];
    return;
  }
  ObsScores3StateNewCachedEvaluating(d, out, t);
}

inline void ObsBase::ObsScores2State(const ObsDistribution *const *d, ScaledLogProb *out, int t) {
  DistCacheEntry *const e[2] = {EntryOf(d[0]), EntryOf(d[1])};
  const int previous = t & 2;
  out[0] = EvaluatedAt(e[0], d[0], t, 1);
  out[1] = EvaluatedAt(e[1], d[1], t, 1);
  out[2] = EvaluatedAt(e[0], d[0], t - 1, previous);
  out[3] = EvaluatedAt(e[1], d[1], t - 1, previous);
  out[4] = EvaluatedAt(e[1], d[1], t + 1, 2 - previous);
}

inline void ObsBase::ObsScores2StateCached(const ObsDistribution *const *d, ScaledLogProb *out, int t) {
  DistCacheEntry *const e[2] = {EntryOf(d[0]), EntryOf(d[1])};
  const int previous = t & 2;
  out[0] = EvaluatedAt(e[0], d[0], t, 1);
  out[1] = EvaluatedAt(e[1], d[1], t, 1);
  out[2] = CachedAt(e[0], t - 1, previous, out[0]);
  out[3] = CachedAt(e[1], t - 1, previous, out[1]);
  out[4] = CachedAt(e[1], t + 1, 2 - previous, out[1]);
}

inline void ObsBase::ObsScoresNState(const ObsDistribution *const *d, int n, ScaledLogProb *at_t,
                                     ScaledLogProb *at_previous, ScaledLogProb *next, int t) {
  for (int i = 0; i < n; ++i) at_t[i] = Evaluated(d[i], t, t);
  for (int i = 0; i < n; ++i) at_previous[i] = Evaluated(d[i], t - 1, t);
  if (n > 0) *next = Evaluated(d[n - 1], t + 1, t);
}

inline void ObsBase::ObsScoresNStateCached(const ObsDistribution *const *d, int n, ScaledLogProb *at_t,
                                           ScaledLogProb *at_previous, ScaledLogProb *next, int t) {
  for (int i = 0; i < n; ++i) at_t[i] = Evaluated(d[i], t, t);
  for (int i = 0; i < n; ++i) at_previous[i] = CachedOr(d[i], t - 1, t, at_t[i]);
  if (n > 0) *next = CachedOr(d[n - 1], t + 1, t, at_t[n - 1]);
}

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
