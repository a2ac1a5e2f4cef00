#include "front-end/scoring/obs_base.h"

#include <cstdio>
#include <cstring>

#include "front-end/features/front_end.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/status.h"

namespace {

[[noreturn]] void not_provided(const char *function) {
  report_fatal_error(function, "called\n");
}

// The reporting name carries the distribution name.
[[noreturn]] void named_not_provided(const char *pattern, const char *name) {
  char function[1200];
  std::snprintf(function, sizeof function, pattern, name != nullptr ? name : "(null)");
  not_provided(function);
}

constexpr int kParameterBuffer = 1024;

}  // namespace

int ObsCacheSlot(int f, int t) {
  if (f == t) return 1;
  if (f == t - 1) return t & 2;
  return 2 - (t & 2);
}

ObsBase::ObsBase(ResourcePoolClient *client) : pool(client), score_cache(0, 0), front_end_identifier("") {}

ObsBase::ObsBase(const char *) : ObsBase(static_cast<ResourcePoolClient *>(nullptr)) {
  report_fatal_error("ObsBase :: ObsBase( const char *)", "called\n");
}

ObsBase::~ObsBase() {
  if (front_end == nullptr) return;
  if (pool != nullptr) {
    ResourceType<FrontEnd> holder(&front_end);
    if (pool->Put(holder, front_end_identifier.c_str()) == RESOURCE_POOL_OK) return;
  }
  delete front_end;
  front_end = nullptr;
}

void ObsBase::reset_for_reuse() {
  if (front_end != nullptr) front_end->reset_for_reuse();
}

void ObsBase::DetachFromPool() {
  pool = nullptr;
}

void ObsBase::Load(const char *, const char *, Vocabulary **) {
  not_provided(" ObsBase :: Load()");
}

char *ObsBase::ObsName(const char *name) {
  named_not_provided(" ObsBase :: ObsName(%s)", name);
}

ScaledLogProb ObsBase::Eval(const ObsDistribution *, int, int) {
  not_provided(" ObsBase :: Eval()");
}

void ObsBase::InitSentence() {
  not_provided(" ObsBase :: InitSentence()");
}

void ObsBase::InitFrame(int) {
  not_provided(" ObsBase :: InitFrame()");
}

void ObsBase::EndFrame() {
  not_provided(" ObsBase :: EndFrame()");
}

void ObsBase::EndSentence(RecResult *) {
  not_provided(" ObsBase :: EndSentence()");
}

ObsDistribution *ObsBase::ObsFindDist(const char *name) {
  named_not_provided(" ObsBase :: ObsFindDist(%s)", name);
}

Vocabulary *ObsBase::GetInventory() {
  not_provided(" ObsBase :: GetInventory()");
}

void ObsBase::ResetFeatureCs() {
  not_provided(" ObsBase :: ResetFeatureCs()");
}

int ObsBase::ObsDataAvailableForShortlistProcessing(int) {
  std::fputs("ObsBase :: ObsDataAvailableForShortlistProcessing is not implemented by this scorer\n", stderr);
  return -1;
}

void ObsBase::ResetObsDistCache() {
  not_provided(" ObsBase :: ResetObsDistCache()");
}

FrontEnd *ObsBase::ObsGetFrontEnd() {
  if (front_end == nullptr) report_nonfatal_error("ObsBase :: ObsGetFrontEnd", "No FrontEnd in Obs\n");
  return front_end;
}

int ObsBase::ObsGetSamplingRate(int *ok) {
  if (front_end == nullptr) {
    report_nonfatal_error("ObsBase :: ObsGetSamplingRate", "No FrontEnd in OBS_PRMS\n");
    *ok = 0;
    return 0;
  }
  *ok = 1;
  return front_end->get_sampling_rate();
}

void ObsBase::ObsExtendLookahead(int n) {
  if (n > frames_after) frames_after = n;
}

int ObsBase::ObsDataAvailable(int t) {
  if (front_end == nullptr) return 0;
  for (int i = t - frames_before; i <= t + frames_after; ++i)
    for (int j = 0; j < features.n && j < static_cast<int>(feature_indices.size()); ++j)
      if (front_end->get_frame(feature_indices[static_cast<std::size_t>(j)], i) == nullptr) return 0;
  return 1;
}

ScaledLogProb ObsBase::Evaluated(const ObsDistribution *d, int f, int t) {
  if (f < 0) return kObsScoreBeforeUtterance;
  const int slot = ObsCacheSlot(f, t);
  DistCacheEntry *entry = score_cache.EntryFor(d->cache_id);
  if (entry == nullptr) return Eval(d, f, slot);
  if (entry->words[slot] == f) return entry->words[3 + slot];
  const ScaledLogProb score = Eval(d, f, slot);
  entry->words[slot] = f;
  entry->words[3 + slot] = score;
  return score;
}

ScaledLogProb ObsBase::CachedOr(const ObsDistribution *d, int f, int t, ScaledLogProb fallback) {
  if (f < 0) return fallback;
  const int slot = ObsCacheSlot(f, t);
  const DistCacheEntry *entry = score_cache.EntryFor(d->cache_id);
  return entry != nullptr && entry->words[slot] == f ? entry->words[3 + slot] : fallback;
}

ScaledLogProb ObsBase::ObsScore(const ObsDistribution *d, int t) {
  return Evaluated(d, t, t);
}

void ObsBase::ObsScores3State(const ObsDistribution *const *d, ScaledLogProb *out, int t) {
  for (int i = 0; i < 3; ++i) out[i] = Evaluated(d[i], t, t);
  for (int i = 0; i < 3; ++i) out[3 + i] = Evaluated(d[i], t - 1, t);
  out[6] = Evaluated(d[2], t + 1, t);
}

void ObsBase::ObsScores3StateCached(const ObsDistribution *const *d, ScaledLogProb *out, int t) {
  for (int i = 0; i < 3; ++i) out[i] = Evaluated(d[i], t, t);
  for (int i = 0; i < 3; ++i) out[3 + i] = CachedOr(d[i], t - 1, t, out[i]);
  out[6] = CachedOr(d[2], t + 1, t, out[2]);
}

void ObsBase::ObsScores3StateNew(const ObsDistribution *const *d, ScaledLogProb *out, int t) {
  out[0] = Evaluated(d[0], t, t);
  out[1] = Evaluated(d[1], t, t);
  out[2] = Evaluated(d[0], t - 1, t);
  out[3] = Evaluated(d[2], t + 1, t);
}

void ObsBase::ObsScores3StateNewCached(const ObsDistribution *const *d, ScaledLogProb *out, int t) {
  out[0] = Evaluated(d[0], t, t);
  out[1] = Evaluated(d[1], t, t);
  out[2] = CachedOr(d[0], t - 1, t, out[0]);
  const int slot = ObsCacheSlot(t + 1, t);
  const DistCacheEntry *entry = score_cache.EntryFor(d[2]->cache_id);
  out[3] = entry != nullptr && entry->words[slot] == t + 1 ? entry->words[3 + slot] : Evaluated(d[2], t, t);
}

void ObsBase::ObsScores2State(const ObsDistribution *const *d, ScaledLogProb *out, int t) {
  out[0] = Evaluated(d[0], t, t);
  out[1] = Evaluated(d[1], t, t);
  out[2] = Evaluated(d[0], t - 1, t);
  out[3] = Evaluated(d[1], t - 1, t);
  out[4] = Evaluated(d[1], t + 1, t);
}

void ObsBase::ObsScores2StateCached(const ObsDistribution *const *d, ScaledLogProb *out, int t) {
  out[0] = Evaluated(d[0], t, t);
  out[1] = Evaluated(d[1], t, t);
  out[2] = CachedOr(d[0], t - 1, t, out[0]);
  out[3] = CachedOr(d[1], t - 1, t, out[1]);
  out[4] = CachedOr(d[1], t + 1, t, out[1]);
}

void ObsBase::ObsScoresNState(const ObsDistribution *const *d, int n, ScaledLogProb *at_t, ScaledLogProb *at_previous,
                              ScaledLogProb *next, int t) {
  for (int i = 0; i < n; ++i) at_t[i] = Evaluated(d[i], t, t);
  for (int i = 0; i < n; ++i) at_previous[i] = Evaluated(d[i], t - 1, t);
  if (n > 0) *next = Evaluated(d[n - 1], t + 1, t);
}

void ObsBase::ObsScoresNStateCached(const ObsDistribution *const *d, int n, ScaledLogProb *at_t,
                                    ScaledLogProb *at_previous, ScaledLogProb *next, int t) {
  for (int i = 0; i < n; ++i) at_t[i] = Evaluated(d[i], t, t);
  for (int i = 0; i < n; ++i) at_previous[i] = CachedOr(d[i], t - 1, t, at_t[i]);
  if (n > 0) *next = CachedOr(d[n - 1], t + 1, t, at_t[n - 1]);
}

const char *ObsPhoneNameFromDistName(const char *name, char *buffer, int size) {
  const char *function = "ObsPhoneNameFromDistName";
  const std::size_t length = std::strlen(name);
  const auto result = [&](const char *from, std::size_t n) -> const char * {
    if (n + 1 > static_cast<std::size_t>(size)) {
      report_nonfatal_error(function, "phone name of (%s) does not fit its buffer\n", name);
      return nullptr;
    }
    std::memmove(buffer, from, n);
    buffer[n] = '\0';
    return buffer;
  };
  if (const char *in = std::strstr(name, "-in-")) return result(name, static_cast<std::size_t>(in - name));
  const char *open = std::strchr(name, '[');
  if (open == nullptr) open = std::strchr(name, '{');
  const char *close = std::strrchr(name, ']');
  if (close == nullptr) close = std::strrchr(name, '}');
  if (open != nullptr && close != nullptr && close > open)
    return result(open + 1, static_cast<std::size_t>(close - open - 1));
  int dashes = 0;
  for (std::size_t i = 1; i < length; ++i) dashes += name[i] == '-';
  if (dashes >= 3) {
    if (result(name, length) == nullptr) return nullptr;
    for (int cut = 0; cut < 2; ++cut) *std::strrchr(buffer + 1, '-') = '\0';
    return std::strrchr(buffer + 1, '-') + 1;
  }
  if (length > 1) {
    if (const char *dash = std::strchr(name + 1, '-')) return result(name, static_cast<std::size_t>(dash - name));
  }
  report_nonfatal_error(function, "could not get phone name for (%s)\n", name);
  return nullptr;
}

void ObsOptionalString(VoxiraConfig *config, const char *name, String *value) {
  char buffer[kParameterBuffer];
  if (VoxiraConfigGetStringParameter(config, name, buffer, sizeof buffer) == 0) *value = buffer;
}

void ObsOptionalFloat(VoxiraConfig *config, const char *name, float *value) {
  float v;
  if (VoxiraConfigGetFloatParameter(config, name, &v) == 0) *value = v;
}

void ObsOptionalInt(VoxiraConfig *config, const char *name, int *value) {
  int v;
  if (VoxiraConfigGetIntParameter(config, name, &v) == 0) *value = v;
}

namespace {

bool required(int status, const char *name, const char *caller) {
  if (status == 0) return true;
  report_nonfatal_error(caller, "Couldn't get Voxira parameter: %s, error: %s\n", name,
                        VoxiraStatusMessage(static_cast<VoxiraStatus>(status)));
  return false;
}

}  // namespace

bool ObsRequiredInt(VoxiraConfig *config, const char *name, const char *caller, int *value) {
  return required(VoxiraConfigGetIntParameter(config, name, value), name, caller);
}

bool ObsRequiredFloat(VoxiraConfig *config, const char *name, const char *caller, float *value) {
  return required(VoxiraConfigGetFloatParameter(config, name, value), name, caller);
}

bool ObsRequiredString(VoxiraConfig *config, const char *name, const char *caller, String *value) {
  char buffer[kParameterBuffer];
  if (!required(VoxiraConfigGetStringParameter(config, name, buffer, sizeof buffer), name, caller)) return false;
  *value = buffer;
  return true;
}
