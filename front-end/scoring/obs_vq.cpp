/*
 * Scores distributions by table lookup. The constructor configures the features and the front end,
 * then loads the model inventory and the distributions resource, which is shared through the pool.
 * In a sentence, InitSentence resets the front end, InitFrame turns the codewords of neighbouring
 * frames into row pointers, and Eval sums one byte per feature through them. Eval therefore
 * depends on the latest InitFrame, and the pointers hold only while res and worst_row_ keep their
 * storage. ObsVqBuild hands out a scorer only when its whole setup succeeded.
 */
#include "front-end/scoring/obs_vq.h"

#include <cstring>
#include <string>

#include "front-end/features/front_end.h"
#include "front-end/features/front_end_factory.h"
#include "front-end/scoring/obs.h"
#include "front-end/scoring/obs_mixt.h"
#include "lexicon/dictionary/vocabulary.h"
#include "utilities/c_locale.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kConstruct = "ObsVq :: ObsVq";
constexpr const char *kLoad = "ObsVq :: Load";

class VqResType : public ResourceType<DistVqRes> {
 public:
  using ResourceType<DistVqRes>::ResourceType;
  // Reading the file needs the feature set too, which this signature cannot carry, so Load takes
  // the pool's lock and does the reading itself.
  int Create(const char *) override {
    report_nonfatal_error("DistVqRes :: DistVqRes", "You don't want to call this function!\n");
    return 0;
  }
  ResourceHolder<SharedResource> *Clone() const override { return new VqResType(*this); }
};

}  // namespace

ObsVq::ObsVq(ResourcePoolClient *client, VoxiraConfig *config, const char *inventory, const char *distributions,
             Vocabulary **inventory_out)
    : ObsBase(client) {
  log_base = 1.0001f;
  // Load relies on features.n and the names and weights set by Configure; when Configure fails,
  // ok_ keeps its initial false.
  if (Configure(config)) Load(inventory, distributions, inventory_out);
}

// The scorer owns the vocabulary, so the pointer given out through inventory_out or GetInventory
// ends with it. The distributions resource is left to the pool.
ObsVq::~ObsVq() {
  if (models != nullptr) VocabularyFree(models);
}

bool ObsVq::Configure(VoxiraConfig *config) {
  String control("");
  ObsOptionalString(config, "obs.FrontEndControl", &control);
  // Looks for a front end under its identifier in the pool first and creates one only when that
  // yields nothing.
  auto get_front_end = [&](const char *file) {
    front_end_identifier = FrontEnd::identifier(config, file);
    ResourceType<FrontEnd> holder(&front_end);
    if (pool->Get(holder, front_end_identifier.c_str()) != RESOURCE_POOL_OK || front_end == nullptr)
      front_end = FrontEndCreate(config, pool->pool(), file);
    if (front_end == nullptr) report_nonfatal_error(kConstruct, "did not initialize FrontEnd\n");
    return front_end != nullptr;
  };
  if (control.Length() > 0) {
    report_info(kConstruct, "Front_end_control %s\n", control.c_str());
    if (!get_front_end(control.c_str())) return false;
  }
  ObsOptionalInt(config, "obs.FramesToBuffer", &frames_to_buffer);
  report_info(kConstruct, "Buffering %d frames in the front end\n", frames_to_buffer);
  int n = 0;
  if (!ObsRequiredInt(config, "obs.NumFeatures", kConstruct, &n)) return false;
  if (n < 1) {
    report_nonfatal_error(kConstruct, "no features specified\n");
    return false;
  }
  if (n > kObsMaxFeatures) {
    report_nonfatal_error(kConstruct, "too many features (%d) specified, max supported is %d\n", n, kObsMaxFeatures);
    return false;
  }
  features.n = n;
  feature_indices.assign(static_cast<std::size_t>(n), -1);
  report_info(kConstruct, "Num Features  %d\n", n);
  for (int i = 0; i < n; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "obs.Feature%d", i);
    String feature_text("");
    if (!ObsRequiredString(config, key, kConstruct, &feature_text)) return false;
    const char *text = feature_text.c_str();
    // The text is name:size:weight. For "cep:24:0.5" the two colons delimit the name "cep", the
    // size 24 and the weight 0.5; a missing second colon is an error.
    const char *first = std::strchr(text, ':');
    const char *second = first != nullptr ? std::strchr(first + 1, ':') : nullptr;
    int size = 0;
    float weight = 0.0f;
    if (second == nullptr || !ScanIntC(first + 1, &size) || !ScanFloatC(second + 1, &weight)) {
      report_nonfatal_error(kConstruct, "could not understand feature parameters \"%s\"\n", text);
      return false;
    }
    const std::string name(text, static_cast<std::size_t>(first - text));
    features.SetName(i, name.c_str());
    features.SetSize(i, size);
    features.SetWeight(i, weight);
    report_info(kConstruct, "Feature  %s size %d weight %f\n", name.c_str(), size, static_cast<double>(weight));
    // Without a control file the first feature's name serves as the front end's file. Later
    // features find front_end set and must exist in that same front end.
    if (front_end == nullptr && !get_front_end(name.c_str())) return false;
    const int index = front_end->get_feature_index(name.c_str(), frames_to_buffer, 0);
    if (index < 0) {
      report_nonfatal_error(kConstruct, "Can't find feeature id  for %s in front end\n", name.c_str());
      return false;
    }
    feature_indices[static_cast<std::size_t>(i)] = index;
  }
  return true;
}

void ObsVq::Load(const char *inventory, const char *distributions, Vocabulary **inventory_out) {
  // Stays false on every early return below; only the last statement sets it.
  ok_ = false;
  models = VocabularyRead(inventory);
  if (models == nullptr)
    report_nonfatal_error(kLoad, "Failed reading phonetic model inventory from file %s\n",
                          inventory != nullptr ? inventory : "(null)");
  if (inventory_out != nullptr) *inventory_out = models;
  const std::string id = VqDistributionsIdentifier(distributions);
  VqResType holder(&res);
  const int got = pool->GetOrLock(holder, id.c_str());
  // This answer means the entry is locked for us, so the branch has to end in ShareAndUnlock, even
  // after a failed read.
  if (got == RESOURCE_POOL_CREATE) {
    res = VqReadDists(distributions, &features);
    // Shared even when null, which releases the entry for a later try.
    if (pool->ShareAndUnlock(holder, id.c_str()) != RESOURCE_POOL_OK) {
      report_nonfatal_error("vq_load", "Couldn't ShareAndUnlock DistSharableRes");
      delete res;
      res = nullptr;
    }
  } else if (got == RESOURCE_POOL_OK) {
    report_info(kLoad, "Distributions have already been loaded\n");
  } else {
    report_nonfatal_error(kLoad, "Failed to GetOrLock DistVqRes\n");
    report_info(kLoad, "Distributions have already been loaded\n");
    res = nullptr;
  }
  if (res == nullptr) return;
  // The pool keeps the resource for every scorer of the file.
  DistVqRes *kept = res;
  pool->Forget(holder);
  // The holder works through the address of res, so the pointer is carried past Forget in a local
  // and put back.
  res = kept;
  if (models == nullptr) return;
  for (int f = 0; f < features.n; ++f) {
    // Eval reads every method feature's row: a feature the file has no table for cannot be scored.
    if (res->codebook_sizes[f] == 0 || res->tables[f].empty()) {
      report_nonfatal_error(kLoad, "no scores for feature %s\n", features.names[f].c_str());
      return;
    }
  }
  // 255 is the largest byte and so the lowest score, -255 for the feature. The row has at least
  // one element, and it must not be resized later because rows keeps raw pointers to it.
  worst_row_.assign(static_cast<std::size_t>(res->num_distributions > 0 ? res->num_distributions : 1), 255);
  score_cache.Resize(res->num_distributions);
  ResetObsDistCache();
  // Gives every slot a readable row, so an Eval on a slot that InitFrame has not filled yet still
  // reads valid memory.
  for (auto &slot : rows)
    for (auto &row : slot) row = worst_row_.data();
  ok_ = true;
}

char *ObsVq::ObsName(const char *name) {
  return STRDUP(name != nullptr ? name : "");
}

// The distribution's number picks the byte in each feature's row, and the frame argument is
// ignored because the slot stands for the frame. Cases 4 and 6 are the default loop written out:
// bytes 10, 20, 0 and 5 give -35.
ScaledLogProb ObsVq::Eval(const ObsDistribution *distribution, int, int slot) {
  const int d = static_cast<const Distribution *>(distribution)->number;
  const unsigned char *const *r = rows[slot];
  switch (features.n) {
    case 4:
      return -(r[0][d] + r[1][d] + r[2][d] + r[3][d]);
    case 6:
      return -(r[0][d] + r[1][d] + r[2][d] + r[3][d] + r[4][d] + r[5][d]);
    default: {
      int sum = 0;
      for (int f = 0; f < features.n; ++f) sum += r[f][d];
      return -sum;
    }
  }
}

void ObsVq::InitSentence() {
  // With these extremes no real frame number matches as previous or next until InitFrame sets
  // them.
  previous_frame = 1000000000;
  next_frame = -1000000000;
  if (front_end != nullptr) front_end->reset();
  ResetObsDistCache();
}

void ObsVq::SetRow(int slot, int f, int t, const char *which) {
  const float *frame = front_end->get_frame(feature_indices[static_cast<std::size_t>(f)], t);
  if (frame == nullptr) {
    char format[96];
    // Only the frame's label is filled in here; the doubled percent signs leave %s and %d for the
    // report call.
    std::snprintf(format, sizeof format, "FrontEnd failure on feature %%s, %s %%d\n", which);
    report_fatal_error("ObsVq::InitFrame", format, features.names[f].c_str(), t);
  }
  // The bits are copied, not converted: a numeric cast from float would give a different codeword.
  int c;
  std::memcpy(&c, frame, sizeof c);  // codeword features hold 32-bit integers
  const unsigned char *row = res->Row(f, c);
  if (row == nullptr) {
    // The front end's codebook is larger than the file's: such a codeword matches nothing.
    report_nonfatal_error("ObsVq::InitFrame", "codeword %d of feature %s has no scores\n", c, features.names[f].c_str());
    row = worst_row_.data();
  }
  rows[slot][f] = row;
}

// The current frame uses slot 1 and its neighbours swap between 0 and 2. At t = 4, frames 3, 4, 5
// go to slots 0, 1, 2; at t = 6, frame 5 is again in slot 2 and frame 7 goes to slot 0. Frame t +
// 1 must be obtainable, since a null frame is a fatal error.
void ObsVq::InitFrame(int t) {
  previous_frame = t - 1;
  next_frame = t + 1;
  for (int f = 0; f < features.n; ++f) {
    // Before the first frame there is nothing to look up; the handle never scores frame -1.
    if (t > 0) SetRow(t & 2, f, t - 1, "last_frame");
    SetRow(1, f, t, "frame");
    SetRow(2 - (t & 2), f, t + 1, "next frame");
  }
}

ObsDistribution *ObsVq::ObsFindDist(const char *name) {
  return res != nullptr ? res->Find(name) : nullptr;
}

void ObsVq::ResetFeatureCs() {
  report_fatal_error("ObsVq :: ResetFeatureCs", "not implemented for VQ method");
}

ObsBase *ObsVqBuild(ResourcePoolClient *pool, VoxiraConfig *config, const char *inventory, const char *distributions,
                    Vocabulary **inventory_out) {
  auto *scorer = new ObsVq(pool, config, inventory, distributions, inventory_out);
  // A constructor cannot return a failure, so ok() is tested here and a half-built scorer is
  // deleted.
  if (scorer->ok()) return scorer;
  delete scorer;
  return nullptr;
}

void ObsRegisterScorers() {
  ObsSetScorerBuilder("mixt", ObsMixtBuild);
  ObsSetScorerBuilder("vq", ObsVqBuild);
}
