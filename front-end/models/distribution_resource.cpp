/*
 * Loads mixture weights from a binary weights file into a pooled DistRes. LockDistributions gets
 * or creates the resource and then runs MixtReadDists, which reads the header into a FileFeatures
 * and walks the records in file order against the inventory's needed numbers. A needed record not
 * yet held goes through Add, attach_mixture, read_weights and Enter, in that order, so the name
 * hash holds complete entries only. Header sizes set both how far a skipped record moves the file
 * and how many weights a mixture may use. Distributions stay in the block buffer until the
 * resource is destroyed.
 */
#include "front-end/models/distribution_resource.h"

#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "front-end/models/gaussian_records.h"
#include "front-end/models/mixture_resource.h"
#include "front-end/scoring/obs_feature_set.h"
#include "front-end/models/package_inventory.h"
#include "utilities/input_file.h"
#include "utilities/binary_io.h"
#include "utilities/hash_table.h"
#include "utilities/lbuf.h"
#include "utilities/messages.h"
#include "utilities/timers.h"

namespace {

constexpr const char *kReadFunction = "DistRes :: MixtReadDists";
constexpr const char *kWeightsFunction = "DistRes :: MixtReadWeights";
constexpr const char *kAccount = "Distributions";
constexpr int kBlockSize = 65536;
constexpr int kNameSize = 1024;

// What the header of a weights file says of its features.
struct FileFeatures {
  // Bytes per file feature in file order, one byte a weight; their sum is the length of a record's
  // weight part.
  std::vector<int> sizes;    // G_f
  std::vector<int> mapping;  // method feature of each, -1 when none
  // Stays -1 for a method feature that no file feature maps to, which differs from 0, a mapped
  // feature with no weights.
  std::vector<int> given;    // per method feature, the most weights a file feature gives it
};

// Closes the file on every return path of the reader. Copying is deleted because two owners would
// close the same handle; get() is null when the open failed, so test it before reading.
class BinaryFile {
 public:
  explicit BinaryFile(const char *path) : file_(open_input_file(path)) {}
  ~BinaryFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  BinaryFile(const BinaryFile &) = delete;
  BinaryFile &operator=(const BinaryFile &) = delete;
  std::FILE *get() const { return file_; }

 private:
  std::FILE *file_;
};

// Consumes the magic, the feature count, all names and then all sizes, which leaves the file at
// the distribution count. After false, out may be partly filled.
bool read_header(std::FILE *file, const char *path, Feature *features, FileFeatures *out) {
  std::int32_t magic = 0;
  // The old magic passes this test so that it gets its own message below.
  if (!read_record_int(file, &magic) || (magic != kMixtureWeightsMagic && magic != kMixtureWeightsOldMagic)) {
    report_nonfatal_error(kReadFunction, "Bad magic number in mixture weights file.\n");
    return false;
  }
  if (magic == kMixtureWeightsOldMagic) {
    report_nonfatal_error(kReadFunction,
                          "%s is an old-style mixture-weights file without mixture indices; convert it to the new "
                          "format\n",
                          path);
    return false;
  }
  std::int32_t count = 0;
  if (!read_record_int(file, &count)) {
    report_nonfatal_error(kReadFunction, "reading num features\n");
    return false;
  }
  // A refused count ends the read here, before the loops index anything by it.
  if (!features->MwSetNumFeatures(count)) return false;
  for (int f = 0; f < count; ++f) {
    char name[kNameSize];
    name[0] = '\0';
    if (undump_string(file, name, kNameSize) != 1) {
      report_nonfatal_error(kReadFunction, "reading name of feature %d\n", f);
      return false;
    }
    features->MwSetFeatureName(f, name);
  }
  out->given.assign(static_cast<std::size_t>(features->n > 0 ? features->n : 1), -1);
  for (int f = 0; f < count; ++f) {
    std::int32_t size = 0;
    // A negative size would turn into a huge length when read_weights casts it to size_t.
    if (!read_record_int(file, &size) || size < 0 || size > kMaxMixtureSize) {
      report_nonfatal_error(kReadFunction, "reading size of feature %d\n", f);
      return false;
    }
    out->sizes.push_back(size);
    // Pushed before the unmapped case is left, so that sizes and mapping keep one entry per file
    // feature and share an index.
    const int j = features->model_mapping[f];
    out->mapping.push_back(j);
    // An unmapped feature or a size other than the method's is reported and read on: the weights
    // of an unmapped feature are skipped, and fewer weights than the method's fit its vector.
    features->MwSetFeatureSize(f, size);
    if (j < 0) continue;
    // Add allocates features->sizes[j] bytes for this feature, so a larger size would make
    // read_weights write past the vector.
    if (size > features->sizes[j]) {
      report_nonfatal_error(kReadFunction, "%s: feature %d has %d weights, more than the %d of feature %s\n", path,
                            f, static_cast<int>(size), features->sizes[j], features->names[j].c_str());
      return false;
    }
    // Several file features may map to one method feature. With sizes 64 and then 32, given is 64:
    // read_weights stores both from index 0, so the second replaces weights 0 to 31 and the first
    // keeps 32 to 63.
    int &given = out->given[static_cast<std::size_t>(j)];
    if (size > given) given = size;
  }
  // Every method feature needs weights, since every score reads them.
  for (int j = 0; j < features->n; ++j) {
    if (out->given[static_cast<std::size_t>(j)] < 0) {
      report_nonfatal_error(kReadFunction, "%s gives no weights for feature %s\n", path, features->names[j].c_str());
      return false;
    }
  }
  return true;
}

// Expects the record's name and mixture number to be read already. Unmapped features count too,
// since their bytes are in each record.
bool skip_weights(std::FILE *file, const FileFeatures &file_features) {
  long total = 0;
  for (int size : file_features.sizes) total += size;
  if (total > 0 && std::fseek(file, total, SEEK_CUR) != 0) {
    report_nonfatal_error("DistRes :: MixtSkipReadWeights", "Couldn't skip read mixture weights.\n");
    return false;
  }
  return true;
}

// The weights of one distribution, scaled by the weight of the method feature each maps to.
bool read_weights(std::FILE *file, const FileFeatures &file_features, const Feature &features, Distribution *d) {
  // One buffer is reused for each file feature; an unmapped feature is still read, to bring the
  // file to the next one.
  std::vector<unsigned char> bytes;
  int limited = 0;
  for (std::size_t f = 0; f < file_features.sizes.size(); ++f) {
    bytes.resize(static_cast<std::size_t>(file_features.sizes[f]));
    if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
      report_nonfatal_error(kWeightsFunction, "Could not read mixt. weights for %s\n", d->name);
      return false;
    }
    const int j = file_features.mapping[f];
    if (j < 0) continue;
    const float weight = features.weights[j];
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      int b = bytes[k];
      // A weight of 1 keeps the bytes exact. Otherwise the product is cut to an integer and
      // capped: 101 at 0.5 gives 50, while 200 at 1.5 gives 300, stored as 255 and counted.
      if (weight != 1.0f) {
        b = static_cast<int>(static_cast<float>(b) * weight);
        if (b >= 255) {
          b = 255;
          ++limited;
        }
      }
      d->SetWeight(j, static_cast<int>(k), static_cast<unsigned char>(b));
    }
  }
  // Capping is only reported, once per distribution, and the read still succeeds.
  if (limited > 0) report_nonfatal_error(kWeightsFunction, "%d underflows in encoding distribution \n", limited);
  return true;
}

// Gives the distribution its mixture for every feature; the mixture must be held and have no more
// Gaussians than the feature has weights.
bool attach_mixture(Distribution *d, const MixtRes &mixtures, const FileFeatures &file_features, const char *path) {
  // The number comes from the file, so its range is tested before it indexes the array; -1 ends up
  // refused like a mixture that isn't held.
  const int m = d->mixture;
  Mixture *mixture = m >= 0 && m < mixtures.num_mixtures ? mixtures.mixtures[m] : nullptr;
  if (mixture == nullptr || mixture->mixture == nullptr) {
    report_nonfatal_error(kReadFunction, "%s: distribution %s uses mixture %d, which is not loaded\n", path, d->name,
                          m);
    return false;
  }
  for (int f = 0; f < d->num_features; ++f) {
    // Only the weights the file gives count: a mixture is never scored with bytes it didn't give.
    d->sizes[f] = file_features.given[static_cast<std::size_t>(f)];
    // Add had set this size to the method's. If the method has 64 weights and the file gives 32, a
    // mixture of 40 Gaussians is refused here, although its vector has room for 64.
    if (mixture->mixture->m > d->sizes[f]) {
      report_nonfatal_error(kReadFunction, "%s: mixture %d of distribution %s has %d Gaussians, more than its %d weights\n",
                            path, m, d->name, mixture->mixture->m, d->sizes[f]);
      return false;
    }
    d->SetMixture(f, mixture);
  }
  return true;
}

}  // namespace

// A negative count is taken as 0, and the clamped value is what sizes the hash.
DistRes::DistRes(int needed) : num_needed(needed > 0 ? needed : 0) {
  distributions = make_string_hash(kAccount, num_needed);
  block = new_lbuf(kAccount);
  set_lbuf_block_size(block, kBlockSize);
}

DistRes::~DistRes() {
  // The distributions themselves live in the block buffer.
  free_string_hash(distributions);
  // Freed after the hash, whose values point into this block.
  free_lbuf(block);
}

// The found flag, not the value, tells a missing name from a stored one. The value is the pointer
// that Enter stored as an integer.
Distribution *DistRes::Find(const char *name) const {
  if (name == nullptr) return nullptr;
  int found = 0;
  const std::intptr_t value = get_string_hash(name, distributions, &found);
  return found ? reinterpret_cast<Distribution *>(value) : nullptr;
}

// The result can't be found by name until Enter is called. One that is refused afterwards isn't
// freed by itself: its space stays in the block until the DistRes goes.
Distribution *DistRes::Add(const char *name, int number, int mixture, const Feature &features) {
  void *storage = calloc_in_lbuf_aligned(block, 1, static_cast<int>(sizeof(Distribution)));
  if (storage == nullptr) report_fatal_error("Distribution :: Distribution", "failed to calloc name\n");
  Distribution *d = new (storage) Distribution();
  d->name = strdup_in_lbuf(block, name);
  d->number = number;
  // The scorers' score cache is indexed by distribution number.
  d->cache_id = number;
  d->mixture = mixture;
  d->num_features = features.n;
  // With no features one slot is still asked for, so a null result below can't come from an empty
  // request.
  const int slots = features.n > 0 ? features.n : 1;
  d->sizes = static_cast<int *>(calloc_in_lbuf_aligned(block, slots, static_cast<int>(sizeof(int))));
  d->weights = static_cast<unsigned char **>(calloc_in_lbuf_aligned(block, slots, static_cast<int>(sizeof(void *))));
  d->mixtures = static_cast<Mixture **>(calloc_in_lbuf_aligned(block, slots, static_cast<int>(sizeof(void *))));
  if (d->name == nullptr || d->sizes == nullptr || d->weights == nullptr)
    report_fatal_error("Distribution :: Distribution", "failed to calloc mixt_weight\n");
  if (d->mixtures == nullptr) report_fatal_error("Distribution :: Distribution", "failed to calloc mixtures\n");
  // The vectors have the method's sizes and start zeroed, so weights that a shorter file feature
  // doesn't give stay 0.
  for (int f = 0; f < features.n; ++f) {
    d->sizes[f] = features.sizes[f];
    d->weights[f] =
        static_cast<unsigned char *>(calloc_in_lbuf_aligned(block, features.sizes[f] > 0 ? features.sizes[f] : 1, 1));
    if (d->weights[f] == nullptr) report_fatal_error("Distribution :: Distribution", "failed to calloc mixt_weight\n");
  }
  return d;
}

// The name must not be entered yet; MixtReadDists calls Find before it adds.
void DistRes::Enter(Distribution *d) {
  put_string_hash(d->name, reinterpret_cast<std::intptr_t>(d), 1, distributions);
}

// Distributions entered before a failure stay in the resource, so a later read finds them by name
// and skips their weights.
bool MixtReadDists(DistRes *res, const char *path, const PackageInventoryRes &inventory, const MixtRes &mixtures,
                   Feature *features) {
  if (res == nullptr || features == nullptr) return false;
  if (path == nullptr) path = "";
  BinaryFile file(path);
  if (file.get() == nullptr) {
    report_nonfatal_error(kReadFunction, "Mixture-weights file %s does not exist\n", path);
    return false;
  }
  // From here a failure clears ok instead of returning, so that the closing process-size report,
  // and the counter's end once it has started, are still reached.
  print_process_size_pre("reading distributions");
  FileFeatures file_features;
  bool ok = read_header(file.get(), path, features, &file_features);
  std::int32_t d = 0;
  long long record_bytes = 0;
  for (int size : file_features.sizes) record_bytes += size;
  if (ok && !read_record_int(file.get(), &d)) {
    report_nonfatal_error(kReadFunction, "reading number of distributions\n");
    ok = false;
  } else if (ok && d != inventory.num_distributions) {
    // Records nobody needs are skipped; the needed ones are checked below.
    report_nonfatal_error(kReadFunction, "reading number of distributions\n");
  } else if (ok) {
    report_info(kReadFunction, "reading %d distributions (%lld bytes)\n", static_cast<int>(d),
                static_cast<long long>(d) * record_bytes);
  }
  // A record is at least its name's length, its mixture number and its weights.
  const long left = ok ? bytes_left_in_file(file.get()) : -1;
  // The 8 is two 4-byte integers, the name's length and the mixture number. With 128 weight bytes
  // a record takes at least 136, so 1000 records need 136000 bytes. The product is formed in long
  // long to keep a large count from overflowing, and a negative left turns the size test off.
  if (ok && (d < 0 || (left >= 0 && static_cast<long long>(d) * (8 + record_bytes) > left))) {
    report_nonfatal_error(kReadFunction, "%s: %d distribution records don't fit the %ld bytes left\n", path,
                          static_cast<int>(d), left);
    ok = false;
  }
  int found = 0;
  int read = 0;
  if (ok) {
    report_counter_start("Loading distributions");
    int pair = 0;
    // The number of the next needed record, negative once the inventory has no more. The walk goes
    // forward only, so needed numbers must ascend: for 2 and 5, records 0 and 1 are skipped, 2 is
    // taken, and next becomes 5.
    int next = inventory.GetDistId(0);
    for (int k = 0; k < d && ok; ++k) {
      report_counter_tick(100);
      char name[kNameSize];
      name[0] = '\0';
      std::int32_t m = 0;
      // Read for skipped records too: the name's length varies, so the weights can't be located
      // without it.
      if (undump_string(file.get(), name, kNameSize) != 1 || !read_record_int(file.get(), &m)) {
        report_nonfatal_error(kReadFunction, "Couldn't read mixture index for %s.\n", name);
        ok = false;
        break;
      }
      if (k != next) {
        ok = skip_weights(file.get(), file_features);
        continue;
      }
      // Advanced before the lookup, so that a distribution already held also counts as supplied by
      // this file.
      next = inventory.GetDistId(++pair);
      if (res->Find(name) != nullptr) {
        ++found;
        ok = skip_weights(file.get(), file_features);
        continue;
      }
      ++read;
      Distribution *distribution = res->Add(name, k, m, *features);
      // The mixture is checked first; a refusal leaves the weights unread, which does no harm
      // because the loop then ends.
      ok = attach_mixture(distribution, mixtures, file_features, path) &&
           read_weights(file.get(), file_features, *features, distribution);
      // Only a whole distribution is found by a later read.
      if (ok) res->Enter(distribution);
    }
    report_counter_end();
    // A number still awaited after the last record was either past the end of the file or out of
    // ascending order.
    if (ok && next >= 0) {
      report_nonfatal_error(kReadFunction, "distribution %d is needed but not in %s\n", next, path);
      ok = false;
    }
  }
  print_process_size_post("reading distributions");
  if (!ok) return false;
  report_info(kReadFunction, "number of distributions need = %d, found = %d, read = %d\n",
              inventory.NumNeededDistributions(), found, read);
  return true;
}

// Base "abc" gives "Dist-abc.mw"; a null base counts as empty, as it does for the file name in
// LockDistributions.
std::string DistributionsIdentifier(const char *base) {
  return std::string("Dist-") + (base != nullptr ? base : "") + ".mw";
}

DistRes *LockDistributions(ResourcePoolClient &pool, const char *base, const PackageInventoryRes &inventory,
                           const MixtRes &mixtures, Feature *features) {
  constexpr const char *kLoad = "LockDistributions";
  const std::string identifier = DistributionsIdentifier(base);
  DistRes *res = nullptr;
  // Holds the address of res, so LockThenGet can fill it, and Register sees the object that is
  // assigned to res in between.
  ResourceType<DistRes> holder(&res);
  const int got = pool.LockThenGet(holder, identifier.c_str());
  if (got != RESOURCE_POOL_OK && got != RESOURCE_POOL_CREATE) {
    report_nonfatal_error(kLoad, "Couldn't LockThenGet DistRes");
    return nullptr;
  }
  if (got == RESOURCE_POOL_CREATE) {
    res = new ("DistRes") DistRes(inventory.NumNeededDistributions());
    if (pool.Register(holder, identifier.c_str()) != RESOURCE_POOL_OK) {
      report_nonfatal_error(kLoad, "Couldn't Register DistRes");
      // Not registered, so it is still owned here and is deleted; after registration a failure
      // goes through ReturnDistributions instead.
      delete res;
      return nullptr;
    }
  }
  const std::string file = std::string(base != nullptr ? base : "") + ".mw";
  // Runs for a resource found in the pool as well, since this inventory may need distributions
  // that an earlier one didn't.
  if (!MixtReadDists(res, file.c_str(), inventory, mixtures, features)) {
    ReturnDistributions(pool, res);
    return nullptr;
  }
  return res;
}

// The pointer is passed by value, so the caller's own copy isn't cleared and must not be used
// after this call.
int ReturnDistributions(ResourcePoolClient &pool, DistRes *res) {
  ResourceType<DistRes> holder(&res);
  const int result = pool.ReturnAndUnlock(holder);
  if (result != RESOURCE_POOL_OK) report_nonfatal_error("ReturnDistributions", "Couldn't ReturnAndUnlock DistRes");
  return result;
}
