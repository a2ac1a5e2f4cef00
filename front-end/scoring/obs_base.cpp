#include "front-end/scoring/obs_base.h"

#include <cstdio>
#include <cstring>

#include "front-end/features/front_end.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/status.h"

namespace {

// Being noreturn is what lets the value-returning operations below end without a return statement.
[[noreturn]] void not_provided(const char *function) {
  report_fatal_error(function, "called\n");
}

// The reporting name carries the distribution name.
[[noreturn]] void named_not_provided(const char *pattern, const char *name) {
  // A longer text is cut at the buffer's end by snprintf, and a null name is replaced because %s
  // must not be given a null pointer.
  char function[1200];
  std::snprintf(function, sizeof function, pattern, name != nullptr ? name : "(null)");
  not_provided(function);
}

constexpr int kParameterBuffer = 1024;

}  // namespace

ObsBase::ObsBase(ResourcePoolClient *client) : pool(client), score_cache(0, 0), front_end_identifier("") {}

ObsBase::ObsBase(const char *) : ObsBase(static_cast<ResourcePoolClient *>(nullptr)) {
  report_fatal_error("ObsBase :: ObsBase( const char *)", "called\n");
}

// Runs after the derived scorer's destructor. The front end goes back under front_end_identifier,
// the key by which a later scorer with the same settings asks for it.
ObsBase::~ObsBase() {
  if (front_end == nullptr) return;
  if (pool != nullptr) {
    ResourceType<FrontEnd> holder(&front_end);
    if (pool->Put(holder, front_end_identifier.c_str()) == RESOURCE_POOL_OK) return;
  }
  // Reached without a pool, or when Put did not succeed: the front end still belongs to this
  // scorer.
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

// The rate 0 comes with *ok at 0, so a caller should test *ok and not the rate.
int ObsBase::ObsGetSamplingRate(int *ok) {
  if (front_end == nullptr) {
    report_nonfatal_error("ObsBase :: ObsGetSamplingRate", "No FrontEnd in OBS_PRMS\n");
    *ok = 0;
    return 0;
  }
  *ok = 1;
  return front_end->get_sampling_rate();
}

// The look-ahead only grows; a smaller n changes nothing. With one frame before and n = 5, the
// frames t - 1 to t + 5 are seven, and the spare one makes needed 8.
void ObsBase::ObsExtendLookahead(int n) {
  if (n <= frames_after) return;
  frames_after = n;
  // The frames scored at once must all be in the feature's ring, one more for the next frame
  // computed while the oldest is still read.
  const int needed = frames_before + frames_after + 2;
  // Comes before the front-end test so that a scorer's own ring grows even when it has no front
  // end.
  KeepFrames(needed);
  if (front_end == nullptr) return;
  for (int j = 0; j < features.n && j < static_cast<int>(feature_indices.size()); ++j) {
    // The index that comes back replaces the old one; a negative answer leaves the former index in
    // use.
    const int index = front_end->get_feature_index(features.names[j].c_str(), needed, 0);
    if (index >= 0) feature_indices[static_cast<std::size_t>(j)] = index;
  }
}

void ObsBase::KeepFrames(int) {}

// Frames are tried in rising order and the first missing one decides. With frames_before 1 and
// frames_after 5, t = 10 asks for 9 to 15: if 13 is missing at the end of the data the answer is
// 1, but if 11 is missing it is 0 even then.
int ObsBase::ObsDataAvailable(int t) {
  if (front_end == nullptr) return 0;
  for (int i = t - frames_before; i <= t + frames_after; ++i) {
    if (ObsFrameAvailable(i)) continue;
    // The recurrences' own next frame is always needed; later ones only while more can come.
    if (i > t + kObsRecurrenceFramesAfter && front_end->end_of_data()) return 1;
    return 0;
  }
  return 1;
}

int ObsBase::ObsFrameAvailable(int f) {
  if (front_end == nullptr) return 1;
  for (int j = 0; j < features.n && j < static_cast<int>(feature_indices.size()); ++j)
    if (front_end->get_frame(feature_indices[static_cast<std::size_t>(j)], f) == nullptr) return 0;
  return 1;
}

// Gives the three states at t in out[0..2], at t - 1 in out[3..5], and the last state at t + 1 in
// out[6]. For t = 6, frame 5 is in slot 2 and frame 7 goes to slot 0; at t = 8 slot 0 is the
// previous one, and frame 7 is found there.
void ObsBase::ObsScores3StateEvaluating(const ObsDistribution *const *d, ScaledLogProb *out, int t) {
  DistCacheEntry *const e[3] = {EntryOf(d[0]), EntryOf(d[1]), EntryOf(d[2])};
  const int previous = t & 2;
  for (int i = 0; i < 3; ++i) out[i] = EvaluatedAt(e[i], d[i], t, 1);
  for (int i = 0; i < 3; ++i) out[3 + i] = EvaluatedAt(e[i], d[i], t - 1, previous);
  out[6] = EvaluatedAt(e[2], d[2], t + 1, 2 - previous);
}

// Only frame t is ever evaluated. A neighbour that is not cached takes the same state's score at
// t, and so does frame -1 at t = 0, instead of kObsScoreBeforeUtterance.
void ObsBase::ObsScores3StateCachedEvaluating(const ObsDistribution *const *d, ScaledLogProb *out, int t) {
  DistCacheEntry *const e[3] = {EntryOf(d[0]), EntryOf(d[1]), EntryOf(d[2])};
  const int previous = t & 2;
  for (int i = 0; i < 3; ++i) out[i] = EvaluatedAt(e[i], d[i], t, 1);
  for (int i = 0; i < 3; ++i) out[3 + i] = CachedAt(e[i], t - 1, previous, out[i]);
  out[6] = CachedAt(e[2], t + 1, 2 - previous, out[2]);
}

// Four scores only: the first two states at t, then the first at t - 1 and the last at t + 1.
void ObsBase::ObsScores3StateNewEvaluating(const ObsDistribution *const *d, ScaledLogProb *out, int t) {
  DistCacheEntry *const e0 = EntryOf(d[0]);
  const int previous = t & 2;
  out[0] = EvaluatedAt(e0, d[0], t, 1);
  out[1] = Evaluated(d[1], t, t);
  out[2] = EvaluatedAt(e0, d[0], t - 1, previous);
  out[3] = EvaluatedAt(EntryOf(d[2]), d[2], t + 1, 2 - previous);
}

void ObsBase::ObsScores3StateNewCachedEvaluating(const ObsDistribution *const *d, ScaledLogProb *out, int t) {
  DistCacheEntry *const e0 = EntryOf(d[0]);
  DistCacheEntry *const e2 = EntryOf(d[2]);
  const int previous = t & 2, next = 2 - previous;
  out[0] = EvaluatedAt(e0, d[0], t, 1);
  out[1] = Evaluated(d[1], t, t);
  out[2] = CachedAt(e0, t - 1, previous, out[0]);
  // The last state's score at t is not otherwise wanted here, so it is evaluated only when t + 1
  // is not cached.
  out[3] = e2 != nullptr && e2->words[next] == t + 1 ? e2->words[3 + next] : EvaluatedAt(e2, d[2], t, 1);
}

const char *ObsPhoneNameFromDistName(const char *name, char *buffer, int size) {
  const char *function = "ObsPhoneNameFromDistName";
  const std::size_t length = std::strlen(name);
  const auto result = [&](const char *from, std::size_t n) -> const char * {
    if (n + 1 > static_cast<std::size_t>(size)) {
      report_nonfatal_error(function, "phone name of (%s) does not fit its buffer\n", name);
      return nullptr;
    }
    // memmove stays correct even if the name lies in the buffer itself.
    std::memmove(buffer, from, n);
    buffer[n] = '\0';
    return buffer;
  };
  if (const char *in = std::strstr(name, "-in-")) return result(name, static_cast<std::size_t>(in - name));
  const char *open = std::strchr(name, '[');
  if (open == nullptr) open = std::strchr(name, '{');
  const char *close = std::strrchr(name, ']');
  if (close == nullptr) close = std::strrchr(name, '}');
  // "x[AH]y" gives "AH". Brackets in the wrong order fall through to the dash rules.
  if (open != nullptr && close != nullptr && close > open)
    return result(open + 1, static_cast<std::size_t>(close - open - 1));
  int dashes = 0;
  for (std::size_t i = 1; i < length; ++i) dashes += name[i] == '-';
  // The whole name must fit the buffer, not just the phone. "a-b-c-d" is cut to "a-b-c", then to
  // "a-b", and the result "b" points inside the buffer, not at its start.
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

// Reading into a local first is what keeps the caller's default when the getter fails.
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

// The getter is handed the caller's variable itself, so the returned bool, not an unchanged value,
// tells of failure.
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
