/*
 * Fetches a package's mixtures from the resource pool and fills in those still missing from the
 * file. LockMixtures looks the resource up, registers a new one if there is none, and runs
 * MixtReadMixtures in both cases. That function reads the text line, lets read_mixtures_v2 walk
 * the binary records, and then checks that no needed slot is still null. Each record's name gives
 * the slot it goes to, and a slot already filled is left alone, so a load can be repeated. With
 * clustering, the Gaussians live in the resource's table, which outlasts a single load.
 */
#include "front-end/models/mixture_resource.h"

#include <cstdio>
#include <cstring>

#include "front-end/models/gaussian_quantization.h"
#include "front-end/models/gaussian_records.h"
#include "front-end/models/package_inventory.h"
#include "utilities/input_file.h"
#include "utilities/binary_io.h"
#include "utilities/c_locale.h"
#include "utilities/messages.h"
#include "utilities/timers.h"

namespace {

constexpr const char *kReadFunction = "MixtRes :: MixtReadMixtures";
constexpr const char *kReadV2Function = "MixtRes :: MixtReadMixturesV2";
constexpr int kFirstLineSize = 64;
constexpr int kNameSize = 1024;
// A name's length, a mixture's two header words and its two trailing floats.
constexpr long long kMinRecordBytes = 20;

// Needed records met in one load: found counts those whose slot was already filled, which includes
// a second record of the same number, and read counts those newly stored.
struct Counts {
  int found = 0;
  int read = 0;
};

// One record's mixture: plain, or tied through the cluster table.
CONT_DIST_VECTOR *read_mixture(std::FILE *file, MixtRes *res, int number, const GaussianClusterMaps *clusters,
                               const GaussianBinsRes *bins) {
  // Without bins num_bins stays 0, which tells the record readers not to quantise.
  const float *means = bins != nullptr ? bins->means : nullptr;
  const float *deviations = bins != nullptr ? bins->inverse_deviations : nullptr;
  const int num_bins = bins != nullptr ? bins->num_bins : 0;
  if (clusters == nullptr) return read_compact_continuous_distribution_vector(file, means, deviations, num_bins);
  // Static, so that the reference below can bind to it when a number lies past the end of the
  // maps. The reader then gets a map of 0 entries.
  static const std::vector<std::uint16_t> kNoMap;
  const std::vector<std::uint16_t> &map =
      static_cast<std::size_t>(number) < clusters->maps.size() ? clusters->maps[static_cast<std::size_t>(number)] : kNoMap;
  return read_tied_compact_continuous_distribution_vector(file, means, deviations, num_bins, map.data(),
                                                          static_cast<int>(map.size()), res->cluster_table,
                                                          res->cluster_table_size);
}

bool read_mixtures_v2(std::FILE *file, const char *path, MixtRes *res, const int *mixture_list,
                      const GaussianClusterMaps *clusters, const GaussianBinsRes *bins, Counts *counts) {
  const int m = res->num_mixtures;
  // The first clustered load makes the table, its slots all null, and later loads share it. The
  // count must stay the same from load to load, since mixtures already held point to Gaussians in
  // this table.
  if (clusters != nullptr && res->cluster_table == nullptr) {
    // Map entries are 16-bit, so they can tell apart at most 65536 Gaussians, numbered 0 to 65535.
    if (clusters->unique_count < 1 || clusters->unique_count > 65536) {
      report_nonfatal_error(kReadV2Function, "%d unique Gaussians in the cluster maps\n", clusters->unique_count);
      return false;
    }
    res->cluster_table = static_cast<CONT_DIST **>(
        CALLOC(static_cast<std::size_t>(clusters->unique_count), sizeof(CONT_DIST *), "pointer array"));
    res->cluster_table_size = clusters->unique_count;
  } else if (clusters != nullptr && clusters->unique_count != res->cluster_table_size) {
    report_nonfatal_error(kReadV2Function, "%d unique Gaussians in the cluster maps, %d in the mixtures held\n",
                          clusters->unique_count, res->cluster_table_size);
    return false;
  }
  std::int32_t in_file = 0;
  if (!read_record_int(file, &in_file)) {
    report_nonfatal_error(kReadV2Function, "error reading number of mixtures: expected %d got %d\n", m, 0);
    return false;
  }
  // A count that differs is reported and read on: M records are read, or fewer when the file says
  // it holds fewer; a needed mixture that is not among them fails the load afterwards.
  if (in_file != m) {
    report_nonfatal_error(kReadV2Function, "error reading number of mixtures: expected %d got %d\n", m,
                          static_cast<int>(in_file));
  } else {
    report_info(kReadV2Function, "reading %d mixtures\n", m);
  }
  const long left = bytes_left_in_file(file);
  // The product is taken in 64 bits, so a huge count cannot wrap round. For example, a count of
  // 1000 needs at least 20000 bytes to be left. A negative number of bytes left switches this size
  // test off, but a negative count is still refused.
  if (in_file < 0 || (left >= 0 && static_cast<long long>(in_file) * kMinRecordBytes > left)) {
    report_nonfatal_error(kReadV2Function, "%s: %d mixture records don't fit the %ld bytes left\n", path,
                          static_cast<int>(in_file), left);
    return false;
  }
  // With M = 500, a file of 480 records gives 480 passes, and one of 520 gives 500 with the last
  // 20 left unread.
  const int records = in_file < m ? static_cast<int>(in_file) : m;
  report_counter_start("Loading mixtures");
  bool ok = true;
  for (int i = 0; i < records && ok; ++i) {
    report_counter_tick(100);
    char name[kNameSize];
    // An empty name would otherwise keep the previous record's.
    name[0] = '\0';
    if (undump_string(file, name, kNameSize) != 1) {
      report_nonfatal_error(kReadV2Function, "%s: couldn't read the name of mixture record %d\n", path, i);
      ok = false;
      break;
    }
    // -1 is a name without a number, which is skipped; any other number must index the list.
    const int number = MixtGetIndexFromName(name);
    // This check must come before mixture_list and res->mixtures are indexed, as both are indexed
    // by this number.
    if (number >= m || number < -1) {
      report_nonfatal_error(kReadV2Function, "%s: mixture %s is numbered outside 0 .. %d\n", path, name, m - 1);
      ok = false;
      break;
    }
    const bool needed = number >= 0 && mixture_list[number] != -1;
    // A record that isn't wanted must still be stepped over in full, because the next record's
    // name starts right after it. On a failed skip, the continue goes back to the loop condition,
    // which sees ok false and stops.
    if (!needed || res->mixtures[number] != nullptr) {
      if (needed) ++counts->found;
      if (!skip_compact_continuous_distribution_vector(file)) {
        report_nonfatal_error(kReadV2Function, "%s: mixture %s is cut short\n", path, name);
        ok = false;
      }
      continue;
    }
    CONT_DIST_VECTOR *mixture = read_mixture(file, res, number, clusters, bins);
    if (mixture == nullptr) {
      report_nonfatal_error(kReadV2Function, "%s: couldn't read mixture %s\n", path, name);
      ok = false;
      break;
    }
    ++counts->read;
    // The new object takes over the mixture and copies the name, so the local buffer can be reused
    // for the next record.
    res->mixtures[number] = new (MIXTURE_ACCOUNT) Mixture(name, 0, number, mixture);
    if (mixture->m > res->most_gaussians) res->most_gaussians = mixture->m;
    ++res->num_held;
  }
  // Failures inside the loop break out to here instead of returning, so the counter that was
  // started is ended on those paths too.
  report_counter_end();
  return ok;
}

}  // namespace

Mixture::Mixture(const char *mixture_name, int feature_number, int mixture_number, CONT_DIST_VECTOR *v)
    : name(STRDUP(mixture_name != nullptr ? mixture_name : "")), feature(feature_number), number(mixture_number),
      mixture(v) {}

Mixture::~Mixture() {
  FREE(name);
  free_cont_dist_vector(mixture);
}

// A negative count is held as 0. At least one slot is allocated even then, and the zeroed slots
// mean "not read yet".
MixtRes::MixtRes(int m) : num_mixtures(m > 0 ? m : 0) {
  mixtures = static_cast<Mixture **>(
      CALLOC(static_cast<std::size_t>(num_mixtures > 0 ? num_mixtures : 1), sizeof(Mixture *), MIXTURE_RES_ACCOUNT));
}

// The mixtures go first and the table after them, since tied mixtures point to Gaussians that the
// table owns.
MixtRes::~MixtRes() {
  for (int i = 0; i < num_mixtures; ++i) delete mixtures[i];
  FREE(mixtures);
  if (cluster_table != nullptr) {
    for (int i = 0; i < cluster_table_size; ++i) free_continuous_distribution(cluster_table[i]);
    FREE(cluster_table);
  }
}

// The result -1 also stands for a null name or one that doesn't start with a number, so the record
// loop skips such a record after the message.
int MixtGetIndexFromName(const char *name) {
  int number = -1;
  if (name == nullptr || !ScanIntC(name, &number)) {
    report_nonfatal_error("MixtRes :: MixtGetIndexFromName", "Couldn't get mixt_index from name");
    return -1;
  }
  return number;
}

// A failed read undoes nothing: mixtures stored before the failure stay in the resource, and a
// later call skips them in the file and carries on with the rest.
bool MixtReadMixtures(MixtRes *res, const char *path, const int *mixture_list, int num_mixtures,
                      const GaussianClusterMaps *clusters, const GaussianBinsRes *bins) {
  if (res == nullptr) return false;
  if (num_mixtures != res->num_mixtures || (num_mixtures > 0 && mixture_list == nullptr)) {
    report_nonfatal_error("MixtRes :: MixtRes", "inconsistent number of mixtures");
    return false;
  }
  if (path == nullptr) path = "";
  std::FILE *file = open_input_file(path);
  if (file == nullptr) {
    report_nonfatal_error(kReadFunction, "unable to open mixture file %s\n", path);
    return false;
  }
  print_process_size_pre("reading mixtures");
  std::printf("** Opened mixture file %s\n", path);
  // The first line is text; the binary records follow it directly.
  char line[kFirstLineSize];
  int magic = 0;
  // fgets stops just after the newline, which leaves the stream at the record count. For that, the
  // line and its newline must fit in 63 characters.
  bool ok = std::fgets(line, sizeof line, file) != nullptr && ScanIntC(line, &magic);
  if (!ok) report_nonfatal_error(kReadFunction, "error reading mixture magic number \n");
  Counts counts;
  if (ok && magic == kMixturesFileVersion2) {
    ok = read_mixtures_v2(file, path, res, mixture_list, clusters, bins, &counts);
  } else if (ok && magic == kMixturesFileLabeled) {
    // Recognised, but it holds no mixtures that a scorer could use.
    report_nonfatal_error(kReadFunction, "mixture file %s (type %d) holds no mixtures to read\n", path, magic);
    ok = false;
  } else if (ok) {
    // Reached for a number that was read but is of neither known type. A line that couldn't be
    // read has already been reported above, so the ok test prevents a second message.
    report_nonfatal_error(kReadFunction, "error reading mixture magic number \n");
    ok = false;
  }
  std::fclose(file);
  print_process_size_post("reading mixtures");
  if (!ok) return false;
  // The needed figure is the sum of the two counts, so it covers needed records met in the file.
  // With 3 needed, 1 of them held and 2 new, it prints 3, 1 and 2. A needed mixture absent from
  // the file shows up in the loop below instead.
  report_info(kReadV2Function, "number of mixtures need = %d, found = %d, read = %d; Most Gaussians per mixture = %d\n",
              counts.found + counts.read, counts.found, counts.read, res->most_gaussians);
  for (int i = 0; i < num_mixtures; ++i) {
    if (mixture_list[i] != -1 && res->mixtures[i] == nullptr) {
      report_nonfatal_error(kReadFunction, "mixture %d is needed but not in %s\n", i, path);
      return false;
    }
  }
  return true;
}

// A base of "abc" gives "Mixt-abc.cd", and a null base counts as empty.
std::string MixturesIdentifier(const char *base) {
  return std::string("Mixt-") + (base != nullptr ? base : "") + ".cd";
}

MixtRes *LockMixtures(ResourcePoolClient &pool, const char *base, const PackageInventoryRes &inventory,
                      const GaussianClusterMaps *clusters, const GaussianBinsRes *bins) {
  constexpr const char *kLoad = "LockMixtures";
  const std::string identifier = MixturesIdentifier(base);
  MixtRes *res = nullptr;
  // The holder works through the address of res: a successful lookup sets res, and Register takes
  // the object from it, so res must be assigned before that call.
  ResourceType<MixtRes> holder(&res);
  const int got = pool.LockThenGet(holder, identifier.c_str());
  if (got != RESOURCE_POOL_OK && got != RESOURCE_POOL_CREATE) {
    report_nonfatal_error(kLoad, "Couldn't LockThenGet MixtRes");
    return nullptr;
  }
  if (got == RESOURCE_POOL_CREATE) {
    res = new (MIXTURE_RES_ACCOUNT) MixtRes(inventory.num_mixtures);
    if (pool.Register(holder, identifier.c_str()) != RESOURCE_POOL_OK) {
      report_nonfatal_error(kLoad, "Couldn't Register MixtRes");
      // The pool did not take the object, so it is still owned here and has to be deleted.
      delete res;
      return nullptr;
    }
  }
  const std::string file = std::string(base != nullptr ? base : "") + ".cd";
  // Runs for a resource found in the pool as well, since this inventory may need mixtures that an
  // earlier one did not. A found resource whose M differs from the inventory's is refused inside
  // the call.
  if (!MixtReadMixtures(res, file.c_str(), inventory.mixture_list.data(), inventory.num_mixtures, clusters, bins)) {
    ReturnMixtures(pool, res);
    return nullptr;
  }
  return res;
}

// The holder refers to this function's own copy of the pointer, so the caller's pointer keeps its
// old value and must not be used after the return.
int ReturnMixtures(ResourcePoolClient &pool, MixtRes *res) {
  ResourceType<MixtRes> holder(&res);
  const int result = pool.ReturnAndUnlock(holder);
  if (result != RESOURCE_POOL_OK) report_nonfatal_error("ReturnMixtures", "Couldn't ReturnAndUnlock MixtRes");
  return result;
}
