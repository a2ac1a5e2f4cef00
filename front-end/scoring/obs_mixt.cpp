/*
 * Builds the Gaussian mixture scorer from its settings and package, and keeps its caches and
 * statistics through each sentence. The constructor runs Configure, which obtains the front end
 * and each feature's index in it, and then Load, which takes the models from the pool or from
 * files, checks their dimensions and sizes the caches. ObsMixtBuild passes a scorer on only when
 * ok() agrees. After that InitSentence clears what belongs to one utterance, InitFrame and
 * EndFrame enclose the scoring of a frame, and EndSentence turns the sums into statistics. Models
 * are shared through the pool and locked only while they are read.
 */
#include "front-end/scoring/obs_mixt.h"

#include <cmath>
#include <cstring>
#include <string>

#include "front-end/models/distribution_resource.h"
#include "front-end/features/front_end.h"
#include "front-end/features/front_end_factory.h"
#include "front-end/models/gauss_stats.h"
#include "front-end/models/gaussian_cluster.h"
#include "front-end/models/gaussian_quantization.h"
#include "front-end/models/model_resource_types.h"
#include "front-end/models/package_inventory.h"
#include "front-end/models/shortlist.h"
#include "front-end/models/shortlist_resource.h"
#include "utilities/c_locale.h"
#include "utilities/config.h"
#include "utilities/generic_hash.h"
#include "utilities/logprob.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/timers.h"

namespace {

constexpr const char *kConstruct = "ObsMixt :: ObsMixt";
constexpr const char *kLoad = "ObsMixt :: Load";
// Replaces a negative threshold, so that such a feature is in effect not pruned.
constexpr int kNoBeam = 500000000;

// One receiver for the whole process, shared by all scorers; a later one replaces it. While it is
// null, EndSentence deletes its statistics.
GaussStatsReceiver g_stats_receiver = nullptr;

// The package inventory as the score cache sees it: its needed distributions by number.
class InventoryForCache : public DistCacheInventory {
 public:
  explicit InventoryForCache(const PackageInventoryRes &inventory) : inventory_(inventory) {}
  int DistCacheItemCount() const override { return inventory_.NumNeededDistributions(); }
  // The ids span all distributions of the inventory while the items are only the needed ones, so
  // an id may be larger than the item count.
  int DistCacheIdRange() const override { return inventory_.num_distributions; }
  int DistCacheIdOfItem(int i) const override { return inventory_.GetDistId(i); }

 private:
  // Held by reference: the adapter must not outlive the inventory it was made from.
  const PackageInventoryRes &inventory_;
};

// "name:size:weight:threshold"; false when a field is missing or unreadable.
bool parse_feature(const char *text, std::string *name, int *size, float *weight, int *threshold) {
  // Each search starts after the colon before it, and one missing colon makes all later pointers
  // null, so testing the third covers all. "cep:39:1.0:200" gives the name "cep", size 39, weight
  // 1.0 and threshold 200. When a number is unreadable the outputs may already be partly written.
  const char *first = std::strchr(text, ':');
  const char *second = first != nullptr ? std::strchr(first + 1, ':') : nullptr;
  const char *third = second != nullptr ? std::strchr(second + 1, ':') : nullptr;
  if (third == nullptr) return false;
  name->assign(text, static_cast<std::size_t>(first - text));
  return ScanIntC(first + 1, size) && ScanFloatC(second + 1, weight) && ScanIntC(third + 1, threshold);
}

}  // namespace

void ObsSetGaussStatsReceiver(GaussStatsReceiver receiver) {
  g_stats_receiver = receiver;
}

// Load needs the front end, the feature indices and the quantization bins, so it runs only after
// Configure has succeeded. When Configure fails, *inventory_out is not written.
ObsMixt::ObsMixt(ResourcePoolClient *client, VoxiraConfig *config, const char *inventory_path,
                 const char *distributions, Vocabulary **inventory_out)
    : ObsBase(client) {
  log_base = 1.0001f;
  report_info(kConstruct, "with inventory=%s, dist_file=%s\n", inventory_path != nullptr ? inventory_path : "",
              distributions != nullptr ? distributions : "");
  print_process_size_pre("mixt install");
  print_process_size_pre("log utils");
  EnsureLogTables();
  // Pairs this scorer's EnsureLogTables with exactly one FreeLogTables in the destructor.
  holds_log_tables_ = true;
  print_process_size_post("log utils");
  configured_ = Configure(config);
  print_process_size_post("mixt install");
  if (configured_) Load(inventory_path, distributions, inventory_out);
}

ObsMixt::~ObsMixt() {
  if (holds_log_tables_) FreeLogTables();
}

// Asks the pool first and builds a front end only on a miss. The identifier is kept because the
// base destructor puts the front end back under it, where the next scorer with the same settings
// looks.
bool ObsMixt::GetFrontEnd(VoxiraConfig *config, const char *control_file) {
  front_end_identifier = FrontEnd::identifier(config, control_file);
  ResourceType<FrontEnd> holder(&front_end);
  if (pool->Get(holder, front_end_identifier.c_str()) != RESOURCE_POOL_OK || front_end == nullptr) {
    front_end = nullptr;
    front_end = FrontEndCreate(config, pool->pool(), control_file);
  }
  if (front_end == nullptr) {
    // The front end comes from the package's settings: a failed construction, not an ended process.
    report_nonfatal_error(kConstruct, "did not initialize FrontEnd\n");
    return false;
  }
  return true;
}

// Optional settings keep the member's default when absent. False comes from a front end that
// cannot be made, a missing required setting, an unreadable feature text, a feature the front end
// does not know, or quantization combined with clustering; other unusable settings are reported
// and passed over.
bool ObsMixt::Configure(VoxiraConfig *config) {
  String control("");
  ObsOptionalString(config, "obs.FrontEndControl", &control);
  // With a control file named, the front end is made from it here; without one, the first
  // feature's name serves as the control file further down.
  if (control.Length() > 0) {
    report_info(kConstruct, "Front_end_control %s\n", control.c_str());
    if (!GetFrontEnd(config, control.c_str())) return false;
  }
  ObsOptionalInt(config, "obs.FramesToBuffer", &frames_to_buffer);
  report_info(kConstruct, "Buffering %d frames in the front end\n", frames_to_buffer);
  ObsOptionalInt(config, "obs.SumProbs", &sum_probs);
  report_info(kConstruct, sum_probs != 0 ? "Summing mixture probs\n" : "Maxing mixture probs\n");
  ObsOptionalInt(config, "obs.GrandVarianceSmoothing", &grand_variance_smoothing);
  if (grand_variance_smoothing != 0) {
    if (!ObsRequiredFloat(config, "obs.GrandvarianceWeight", kConstruct, &grand_variance_weight)) return false;
    report_info(kConstruct, "Using Grand-Variance weight %g\n", static_cast<double>(grand_variance_weight));
  } else {
    report_info(kConstruct, "Not Using Grand-Variance weight\n");
  }
  String tying("ARBITRARY");
  ObsOptionalString(config, "obs.TyingMethod", &tying);
  // "ARBITRARY" is the only tying there is; another name is reported and otherwise has no effect.
  if (tying != "ARBITRARY") {
    report_info(kConstruct, "Mixture tying method: %s\n", tying.c_str());
    report_warning(kConstruct, "Bad tying method, using default \"ARBITRARY\" tying\n");
  }
  String file("");
  ObsOptionalString(config, "obs.TyingFile", &file);
  if (file.Length() > 0) {
    report_info(kConstruct, "Mixture tying file %s\n", file.c_str());
    print_process_size_pre("read mixt tying file");
    report_nonfatal_error(kConstruct, "do not support read mixt tying file\n");
    print_process_size_post("read mixt tying file");
  }
  file = "";
  ObsOptionalString(config, "obs.DistTyingFile", &file);
  if (file.Length() > 0) {
    report_info(kConstruct, "Distribution tying file %s\n", file.c_str());
    print_process_size_pre("read dist tying file");
    report_nonfatal_error(kConstruct, "do not support dist tying file\n");
    print_process_size_post("read dist tying file");
  }

  int n = 0;
  if (!ObsRequiredInt(config, "obs.NumFeatures", kConstruct, &n)) return false;
  // Neither bad count ends the configuration. features.n keeps its 0 and Load then refuses to go
  // on, so the scorer still ends up not loaded.
  if (n < 1) {
    report_nonfatal_error(kConstruct, "no features specified\n");
  } else if (n > kObsMaxFeatures) {
    report_nonfatal_error(kConstruct, "too many features (%d) specified, max supported is %d\n", n, kObsMaxFeatures);
  } else {
    features.n = n;
    // -1 marks a feature whose front-end index has not been looked up yet.
    feature_indices.assign(static_cast<std::size_t>(n), -1);
    report_info(kConstruct, "Num Features  %d\n", n);
    for (int i = 0; i < n; ++i) {
      char key[32];
      std::snprintf(key, sizeof key, "obs.Feature%d", i);
      String feature_text("");
      if (!ObsRequiredString(config, key, kConstruct, &feature_text)) return false;
      std::string name;
      int size = 0;
      float weight = 0.0f;
      int threshold = 0;
      if (!parse_feature(feature_text.c_str(), &name, &size, &weight, &threshold)) {
        report_nonfatal_error(kConstruct, "could not understand feature parameters \"%s\"\n", feature_text.c_str());
        return false;
      }
      features.SetName(i, name.c_str());
      features.SetSize(i, size);
      features.SetWeight(i, weight);
      report_info(kConstruct, "Feature  %s size %d weight %f thresh %d\n", name.c_str(), size,
                  static_cast<double>(weight), threshold);
      if (threshold < 0) {
        report_warning(kConstruct, "illegal beamwidth [%d] for feature %s\n", threshold, name.c_str());
        threshold = kNoBeam;
      }
      thresholds[i] = threshold;
      // Only the first feature can get here without a front end; the later ones are looked up in
      // the same one.
      if (front_end == nullptr && !GetFrontEnd(config, name.c_str())) return false;
      const int index = front_end->get_feature_index(name.c_str(), frames_to_buffer, 0);
      if (index < 0) {
        report_nonfatal_error(kConstruct, "Can't find a feature id for %s in front end\n", name.c_str());
        return false;
      }
      feature_indices[static_cast<std::size_t>(i)] = index;
    }
  }

  ObsOptionalInt(config, "obs.NormalizationConstant", &normalization_constant);
  if (normalization_constant != 0) {
    if (features.n == 1 && features.names[0] == "frame_single_feature")
      report_info(kConstruct, "Using fixed normalization constant: %d\n", normalization_constant);
    else
      report_nonfatal_error(kConstruct,
                            "Cannot use \"Normalization_constant\" in OBS control without frame_single_feature!\n");
  }
  ObsOptionalInt(config, "obs.CacheFrames", &cache_frames);
  // A setting of 5 gives rings of 8 frames, 20 gives 32, and 0 or a negative number gives 1.
  if (cache_frames != 8) {
    report_info(kConstruct, "Caching %d frames of Gaussian probs\n", cache_frames);
    const int given = cache_frames;
    // The records are found by masking with CF - 1; a setting below 1 keeps one frame.
    cache_frames = given < 1 ? 1 : next_power_of_2(given);
    if (cache_frames != given)
      report_info(kConstruct, "Rounding num_gauss_cache_frames up to %d from %d\n", cache_frames, given);
  }
  ObsOptionalFloat(config, "obs.GaussianWeight", &gaussian_weight);
  if (gaussian_weight != 1.0f) report_info(kConstruct, "Gaussian weight %g\n", static_cast<double>(gaussian_weight));
  // The numbering must have no gap: with obs.Shortlist0 and obs.Shortlist2 but no obs.Shortlist1,
  // only the first is used.
  for (int k = 0; k < kObsMaxFeatures; ++k) {
    char key[32];
    std::snprintf(key, sizeof key, "obs.Shortlist%d", k);
    String value("");
    ObsOptionalString(config, key, &value);
    if (value.Length() == 0) break;
    report_info(kConstruct, "Using shortlist: %s\n", value.c_str());
    shortlist_files.push_back(value);
  }
  String value("");
  ObsOptionalString(config, "obs.GaussianQuantization", &value);
  if (value.Length() > 0) {
    report_info(kConstruct, "Using Gaussian quantization: %s\n", value.c_str());
    quantization_file = value;
  }
  value = "";
  ObsOptionalString(config, "obs.GaussianCluster", &value);
  if (value.Length() > 0) {
    report_info(kConstruct, "Using Gaussian cluster: %s\n", value.c_str());
    cluster_file = value;
  }
  ObsOptionalInt(config, "rec.GQ", &quantization_on);
  if (shortlist_files.empty()) report_warning(kConstruct, "No shortlist specified\n");
  // Without a usable table quantization is switched off with a warning, and scoring goes on with
  // the full Gaussians.
  if (quantization_on != 0) {
    if (quantization_file.Length() > 0) bins = load_gaussian_quantization(*pool, quantization_file.c_str());
    report_info(kConstruct, "Gaussian_quantization: %s\n", quantization_file.c_str());
    if (bins == nullptr || bins->num_bins == 0) {
      report_warning(kConstruct, "Gaussian compression requested, but no table supplied\n");
      quantization_on = 0;
    }
  }
  // Tested after the step above, so a cluster file is still accepted when quantization was
  // requested but had no table.
  if (quantization_on != 0 && cluster_file.Length() > 0) {
    // Two settings that cannot be combined: refused rather than ending the process.
    report_nonfatal_error("ObsMixt :: MixtEvalMixture",
                          "Gaussian quantization is not tested properly with Gaussian clustering");
    return false;
  }
  return true;
}

// A mixture is named "<something>-<feature>": "12-cep" belongs to "cep", and a name without a dash
// is taken whole. Only the first dash splits, so the feature's own name may hold more. The search
// runs from the end, so of two features with one name the later is chosen, as in
// Feature::MwSetFeatureName.
int ObsMixt::MixtGetFeatureIndex(const char *name) {
  const char *dash = std::strchr(name, '-');
  const char *feature = dash != nullptr ? dash + 1 : name;
  for (int i = features.n - 1; i >= 0; --i)
    if (features.names[i] == feature) return i;
  report_nonfatal_error("ObsMixt :: MixtGetFeatureIndex", "Unknown feature for mixture %s\n", name);
  return -1;
}

// Both load paths give the resource back to the pool right after this call while the pointer stays
// in shortlists, so the pool must keep the resource for as long as this scorer uses it.
void ObsMixt::AttachShortlist(SHORTLIST *shortlist, const char *file) {
  const int f = MixtGetFeatureIndex(shortlist->feature_name);
  if (f < 0) return;
  const char *name = features.names[f].c_str();
  // A second shortlist for a feature is reported and then takes the place of the first.
  if (shortlists[f] != nullptr) report_nonfatal_error(kLoad, "not the first shortlist for feature %s\n", name);
  int index = -1;
  // Decision trees read the feature's own frames and have no leaf feature, so their index stays
  // -1.
  if (shortlist->method != SHORTLIST_DECISION_TREES) {
    index = front_end->get_feature_index(shortlist->compute_structure_name, frames_to_buffer, 0);
    if (index < 0) {
      // Without the leaf feature the shortlist cannot be used: the feature keeps every Gaussian.
      report_nonfatal_error(kLoad, "couldn't find compute structure %s in front end\n",
                            shortlist->compute_structure_name);
      return;
    }
  }
  shortlist_indices[f] = index;
  if (index >= 0 && !shortlist_is_consistent_with_front_end(shortlist, front_end, index, name))
    report_nonfatal_error(kLoad, "shortlist %s is not consistent with front_end\n", file);
  shortlists[f] = shortlist;
  report_info(kLoad, "shortlist %s corresponds to feature number %d\n", file, f);
}

// Sets one normalization constant for each feature: the setting's value if there is one, else the
// mean of the constants of the feature's Gaussians, scaled to log base 1.0001 and raised by a
// tenth.
void ObsMixt::UpdateConst(const MixtRes &mixtures) {
  constexpr const char *kFunction = "ObsMixt :: UpdateConst";
  if (normalization_constant != 0) {
    constants[0] = normalization_constant;
    report_info(kFunction, "Normalization Constants:\n");
    report_info(kFunction, "    %s %d\n", features.names[0].c_str(), constants[0]);
    return;
  }
  double sums[kObsMaxFeatures] = {};
  int counts[kObsMaxFeatures] = {};
  for (int m = 0; m < mixtures.num_mixtures && m < static_cast<int>(inventory->mixture_list.size()); ++m) {
    // Mixtures that the inventory does not need, or that were not loaded, have no part in the
    // mean.
    if (inventory->mixture_list[static_cast<std::size_t>(m)] == -1 || mixtures.mixtures[m] == nullptr) continue;
    const int f = MixtGetFeatureIndex(mixtures.mixtures[m]->name);
    if (f < 0) continue;
    const CONT_DIST_VECTOR *v = mixtures.mixtures[m]->mixture;
    for (int k = 0; k < v->m; ++k) {
      sums[f] += v->gaussians[k]->constant;
      ++counts[f];
    }
  }
  // The factor is about 10,999, so a mean constant of 40 becomes roughly 440,000.
  const double factor = 1.1 / std::log(static_cast<double>(1.0001f));
  report_info(kFunction, "Normalization Constants:\n");
  for (int f = 0; f < features.n; ++f) {
    // A feature without a single Gaussian gets 0, which also avoids dividing by a count of 0.
    constants[f] = counts[f] > 0 ? static_cast<int>(sums[f] / counts[f] * factor) : 0;
    report_info(kFunction, "    %s %d\n", features.names[f].c_str(), constants[f]);
  }
}

// Compares every loaded mixture with the length the front end gives for its feature. Both load
// paths call it before the caches are made; a mixture of an unknown feature fails as well, since
// its frames could not be chosen.
bool ObsMixt::CheckDimensions(const MixtRes &mixtures) {
  for (int m = 0; m < mixtures.num_mixtures; ++m) {
    if (mixtures.mixtures[m] == nullptr) continue;
    const int f = MixtGetFeatureIndex(mixtures.mixtures[m]->name);
    if (f < 0) return false;
    const int length = front_end->length(feature_indices[static_cast<std::size_t>(f)]);
    const CONT_DIST_VECTOR *v = mixtures.mixtures[m]->mixture;
    for (int k = 0; k < v->m; ++k) {
      // A frame shorter than the Gaussian would be read beyond its end.
      if (v->gaussians[k]->n != length) {
        report_nonfatal_error(kLoad, "mixture %s has Gaussians of dimension %d, feature %s has %d values\n",
                              mixtures.mixtures[m]->name, v->gaussians[k]->n, features.names[f].c_str(), length);
        return false;
      }
    }
  }
  return true;
}

// Replaces all rings, one for each feature, and with them every record they held. cache_frames and
// most_gaussians must have their final values before the call. The rings of unique Gaussians exist
// only with clustering.
void ObsMixt::MakeFrameCaches() {
  caches_.clear();
  for (int f = 0; f < features.n; ++f)
    caches_.push_back(std::make_unique<GaussianCacheForFeature>(inventory->mixture_list, cache_frames, most_gaussians));
  unique_caches_.clear();
  if (clusters != nullptr) {
    report_info("ObsMixt :: InitializeCache", " Allocating unique gaussian cache for %d features...\n", features.n);
    for (int f = 0; f < features.n; ++f)
      unique_caches_.push_back(std::make_unique<UniqueGaussianCache>(cache_frames, clusters->unique_count));
  }
}

// Called by ObsExtendLookahead, which afterwards renews the indices of the method's features
// itself; only the shortlists' leaf features are left to do here.
void ObsMixt::KeepFrames(int frames) {
  // The shortlists' leaf features are read at every frame scored, as the method's features are.
  for (int f = 0; f < features.n && front_end != nullptr; ++f) {
    const SHORTLIST *s = shortlists[f];
    if (s == nullptr || s->method == SHORTLIST_DECISION_TREES) continue;
    const int index = front_end->get_feature_index(s->compute_structure_name, frames, 0);
    if (index >= 0) shortlist_indices[f] = index;
  }
  // The rings never shrink, and there is nothing to rebuild before they exist. With 8 frames
  // cached, a request for 12 makes them 16. The mixture layouts do not depend on the number of
  // frames and stay.
  if (frames <= cache_frames || caches_.empty()) return;
  cache_frames = next_power_of_2(frames);
  // Between utterances: the records of the old rings are dropped, as at a sentence start.
  MakeFrameCaches();
}

// Sizes everything that depends on the loaded mixtures. False means that the score cache could not
// be fitted to the inventory, and the load then fails.
bool ObsMixt::InitializeCache(const MixtRes &mixtures) {
  constexpr const char *kFunction = "ObsMixt :: InitializeCache";
  print_process_size_pre("initialize cache");
  // Set first because MakeFrameCaches and the work arrays below are sized by it.
  most_gaussians = mixtures.most_gaussians;
  const bool indexed = score_cache.ResizeForInventory(InventoryForCache(*inventory));
  ResetObsDistCache();
  report_info(kFunction, "**** Allocating cache for %d features...\n", features.n);
  MakeFrameCaches();
  layouts_.clear();
  // The layouts are made only for plain scoring, with neither clustering nor quantization. The
  // lambda picks a feature's mixtures by the text after the first dash, the same rule as in
  // MixtGetFeatureIndex.
  if (clusters == nullptr && quantization_on == 0) {
    for (int f = 0; f < features.n; ++f) {
      const int n = front_end->length(feature_indices[static_cast<std::size_t>(f)]);
      layouts_.push_back(std::make_unique<MixtureLayout>(mixtures, inventory->mixture_list, n, [&](const Mixture &m) {
        const char *dash = std::strchr(m.name, '-');
        return features.names[f] == (dash != nullptr ? dash + 1 : m.name);
      }));
    }
  }
  // The work arrays hold as many entries as the largest mixture has Gaussians, and at least one.
  candidates_.assign(static_cast<std::size_t>(most_gaussians > 0 ? most_gaussians : 1), 0);
  scores_.assign(candidates_.size(), 0.0f);
  print_process_size_post("initialize cache");
  return indexed;
}

// Whether the inventory was already in the pool decides the path: if it was, the models are
// expected there too, else they are read from files. *inventory_out is written in either case and
// is null when there is no inventory.
void ObsMixt::Load(const char *inventory_path, const char *distributions, Vocabulary **inventory_out) {
  print_process_size_pre("mixt load");
  loaded_ok_ = false;
  int found = 0;
  // Shared read-only through the pool, which keeps it: a scorer holds it for as long as the pool.
  inventory = GetPackageInventory(*pool, inventory_path, &found);
  if (inventory == nullptr) report_nonfatal_error(kLoad, "Failed to new PackageInventoryRes\n");
  loaded = found;
  if (inventory_out != nullptr) *inventory_out = inventory != nullptr ? inventory->models : nullptr;
  const std::string base = distributions != nullptr ? distributions : "";
  mixtures_identifier = MixturesIdentifier(base.c_str());
  distributions_identifier = DistributionsIdentifier(base.c_str());
  // A feature count refused by Configure is caught here, since features.n is then still 0.
  if (inventory != nullptr && front_end != nullptr && features.n > 0)
    loaded_ok_ = found ? LoadFromPool() : LoadFromFiles(base.c_str());
  print_process_size_post("mixt load");
}

// Reads no files: the models are fetched by the identifiers under which an earlier load left them.
// A shortlist that is not found is reported and the load goes on, but without the mixtures it
// fails.
bool ObsMixt::LoadFromPool() {
  report_info(kLoad,
              "Inventory has already been loaded, skip reading vocabulary, mixtures, distributions andshortlist \n");
  for (const String &file : shortlist_files) {
    ShortlistRes *res = nullptr;
    ShortlistResType holder(&res);
    if (pool->LockThenGet(holder, ShortlistIdentifier(file.c_str()).c_str()) != RESOURCE_POOL_OK || res == nullptr ||
        res->shortlist == nullptr) {
      report_nonfatal_error(kLoad, "Couldn't find shortlist in resource pool\n");
      continue;
    }
    AttachShortlist(res->shortlist, file.c_str());
    ReturnShortlist(*pool, res);
  }
  MixtRes *mixtures = nullptr;
  MixtResType holder(&mixtures);
  if (pool->LockThenGet(holder, mixtures_identifier.c_str()) != RESOURCE_POOL_OK || mixtures == nullptr) {
    report_nonfatal_error(kLoad, "Failed to Get MixtureRes");
    return false;
  }
  num_mixtures = mixtures->num_mixtures;
  bool ok = CheckDimensions(*mixtures);
  if (ok) {
    UpdateConst(*mixtures);
    ok = InitializeCache(*mixtures);
  }
  // Reached whether or not the checks passed, so the lock on the mixtures is given up on both
  // outcomes.
  if (pool->ReturnAndUnlock(holder) != RESOURCE_POOL_OK) report_nonfatal_error(kLoad, "Couldn't ReturnAndUnlock MixtRes");
  return ok;
}

// The order follows the dependencies: the mixtures are read with the cluster maps and bins, the
// distributions refer to the mixtures, and the shortlists need the number of mixtures. Unlike the
// path through the pool, a shortlist that cannot be had makes the load fail.
bool ObsMixt::LoadFromFiles(const char *base) {
  if (cluster_file.Length() > 0) {
    // The cluster file is read with the size of feature 0 alone, so it can serve only one feature.
    if (features.n != 1) {
      // A settings combination: refused rather than ending the process.
      report_nonfatal_error("ObsMixt :: MixtLoadGaussianCluster",
                            "Gaussian clustering is supported for single features only\n");
      return false;
    }
    clusters = std::make_unique<GaussianClusterMaps>();
    if (!ReadGaussianClusterFile(cluster_file.c_str(), inventory->mixture_list, features.sizes[0], clusters.get())) {
      // Dropping the maps keeps clusters either null or completely read.
      clusters.reset();
      return false;
    }
    report_info(kLoad, "Gaussian clustering%s\n", cluster_file.c_str());
  }
  MixtRes *mixtures = LockMixtures(*pool, base, *inventory, clusters.get(), quantization_on != 0 ? bins : nullptr);
  if (mixtures == nullptr) {
    report_nonfatal_error(kLoad, "failed to new MixtureRes\n");
    return false;
  }
  bool ok = CheckDimensions(*mixtures);
  if (ok) {
    UpdateConst(*mixtures);
    ok = InitializeCache(*mixtures);
  }
  if (ok) {
    // Nothing is read from the distributions here. Locking them makes them present in the pool,
    // where ObsFindDist later looks them up by distributions_identifier; the mixtures stay locked
    // meanwhile because this call uses them.
    DistRes *dists = LockDistributions(*pool, base, *inventory, *mixtures, &features);
    if (dists == nullptr) {
      report_nonfatal_error(kLoad, "failed to new DistRes\n");
      ok = false;
    } else {
      ReturnDistributions(*pool, dists);
    }
  }
  // Copied while the lock is still held; the shortlists below need the number after the mixtures
  // have gone back.
  num_mixtures = mixtures->num_mixtures;
  ReturnMixtures(*pool, mixtures);
  for (std::size_t k = 0; ok && k < shortlist_files.size(); ++k) {
    const char *file = shortlist_files[k].c_str();
    ShortlistRes *res = LockShortlist(*pool, file, inventory->mixture_list.data(), num_mixtures);
    if (res == nullptr) {
      report_nonfatal_error(kLoad, "failed to new ShortlistRes\n");
      ok = false;
      break;
    }
    AttachShortlist(res->shortlist, file);
    ReturnShortlist(*pool, res);
  }
  return ok;
}

// Gives a fresh copy of the name, empty for null, so the result does not depend on the caller's
// string.
char *ObsMixt::ObsName(const char *name) {
  return STRDUP(name != nullptr ? name : "");
}

// The lock covers only the search. The result points into the pooled resource, so it is valid only
// while the pool keeps that resource; null also stands for distributions that could not be locked.
ObsDistribution *ObsMixt::ObsFindDist(const char *name) {
  constexpr const char *kFunction = "ObsMixt :: ObsFindDist";
  DistRes *res = nullptr;
  DistResType holder(&res);
  if (pool->LockThenGet(holder, distributions_identifier.c_str()) != RESOURCE_POOL_OK || res == nullptr) {
    report_nonfatal_error(kFunction, "Couldn't LockThenGet DistSharableRes");
    return nullptr;
  }
  Distribution *d = res->Find(name);
  if (pool->ReturnAndUnlock(holder) != RESOURCE_POOL_OK)
    report_nonfatal_error(kFunction, "Couldn't ReturnAndUnlock DistSharableRes");
  return d;
}

Vocabulary *ObsMixt::GetInventory() {
  return inventory != nullptr ? inventory->models : nullptr;
}

// Looks up again, by name, the front-end indices of the method's features and of the shortlists'
// leaf features. The attached shortlists stay, except those that cannot be followed.
void ObsMixt::ResetFeatureCs() {
  constexpr const char *kFunction = "ObsMixt :: ResetFeatureCs";
  if (front_end == nullptr || front_end->get_asdf() == nullptr) return;
  for (int f = 0; f < features.n; ++f)
    feature_indices[static_cast<std::size_t>(f)] = front_end->get_feature_index(features.names[f].c_str(), 1, 0);
  for (int f = 0; f < features.n; ++f) {
    const SHORTLIST *s = shortlists[f];
    if (s == nullptr) continue;
    // The shortlist comes from the package: what cannot be followed here is reported and the
    // feature goes on without it (every Gaussian a candidate) rather than ending the process.
    if (s->method == SHORTLIST_DECISION_TREES) {
      report_nonfatal_error(kFunction, "May not work with multi-tree shortlists");
      shortlists[f] = nullptr;
      continue;
    }
    const int index = front_end->get_feature_index(s->compute_structure_name, 1, 0);
    if (index < 0) {
      report_nonfatal_error(kFunction, "couldn't find compute structure %s in front end\n", s->compute_structure_name);
      shortlists[f] = nullptr;
      continue;
    }
    shortlist_indices[f] = index;
  }
}

// Asks for the same window of frames as ObsDataAvailable, but of the shortlists' leaf features. A
// feature without a shortlist sets no condition, so a scorer with none gets 1.
int ObsMixt::ObsDataAvailableForShortlistProcessing(int t) {
  for (int f = 0; f < features.n; ++f) {
    const SHORTLIST *s = shortlists[f];
    if (s == nullptr) continue;
    // A tree shortlist reads the feature's own frames, which ObsDataAvailable covers.
    if (s->method == SHORTLIST_DECISION_TREES) continue;
    // The end of the data leaves only this loop: the other features' leaf frames must still be
    // tested before the answer can be 1.
    for (int i = t - frames_before; i <= t + frames_after; ++i) {
      if (front_end->get_frame(shortlist_indices[f], i) != nullptr) continue;
      // As for the method's features: past the end of the data the look-ahead is cut.
      if (i > t + kObsRecurrenceFramesAfter && front_end->end_of_data()) break;
      return 0;
    }
  }
  return 1;
}

void ObsMixt::ResetObsDistCache() {
  score_cache.Reset();
}

// Frame numbers start again at 0 in each utterance and cached scores are recognised by frame
// number alone, so a score left from the last utterance would be taken for the new one's. That is
// why the front end, the rings and the score cache are all reset together.
void ObsMixt::InitSentence() {
  if (front_end != nullptr) front_end->reset();
  for (auto &c : caches_) c->Reset();
  for (auto &c : unique_caches_) c->Reset();
  for (int f = 0; f < kObsMaxFeatures; ++f) gaussians_kept[f] = gaussians_evaluated[f] = mixtures_evaluated[f] = 0;
  sum_of_bests = 0.0f;
  frame_number = 0;
  ResetObsDistCache();
}

// The bests start far below even kObsScoreBeforeUtterance (-500,000,000 against -1,000,000), so
// that a maximum can be taken from the frame's first score on.
void ObsMixt::InitFrame(int t) {
  for (float &best : frame_best) best = -500000000.0f;
  frame_number = t;
}

// Must come after the frame's scoring and before the next InitFrame, which overwrites the bests.
void ObsMixt::EndFrame() {
  for (int f = 0; f < features.n; ++f) sum_of_bests += frame_best[f];
}

// Without a result there is nothing to attach statistics to, and none are made.
void ObsMixt::EndSentence(RecResult *result) {
  if (result == nullptr) return;
  // frame_number is the number given to the last InitFrame; 0 is replaced by 1 so that the
  // statistics never get a frame count of 0. The Gaussian counts passed on are those of feature 0
  // only.
  auto *stats = new GaussStats(static_cast<float>(kNaturalLogToLogProb * sum_of_bests),
                               frame_number != 0 ? frame_number : 1);
  stats->AddFeatureInfo(features.n > 0 ? features.names[0].c_str() : "", gaussians_kept[0], gaussians_evaluated[0],
                        mixtures_evaluated[0]);
  // The receiver takes over the statistics object; without a receiver it is deleted here.
  if (g_stats_receiver != nullptr)
    g_stats_receiver(result, stats);
  else
    delete stats;
}

// Has the signature of ObsScorerBuilder. A scorer that did not load is deleted at once, and its
// destructors release the log tables and hand the front end back, so null leaves the caller
// nothing to clean up. *inventory_out may have been written even then.
ObsBase *ObsMixtBuild(ResourcePoolClient *pool, VoxiraConfig *config, const char *inventory,
                      const char *distributions, Vocabulary **inventory_out) {
  auto *scorer = new ObsMixt(pool, config, inventory, distributions, inventory_out);
  if (scorer->ok()) return scorer;
  delete scorer;
  return nullptr;
}
