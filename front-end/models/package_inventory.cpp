/*
 * Builds an inventory by reading the model vocabulary first, then the distribution list, then the
 * mixture list, into one heap object. A failing step ends the work and deletes the partly filled
 * object, so a caller gets a complete inventory or null. The pooled way in asks the pool for the
 * entry first and reads the files only when told to create it, then publishes the result for other
 * clients.
 */
#include "front-end/models/package_inventory.h"

#include <cstdio>

#include "front-end/models/model_text_lines.h"
#include "lexicon/dictionary/vocabulary.h"
#include "utilities/input_file.h"
#include "utilities/messages.h"

namespace {

// Both list readers and PackageInventoryRead report under this one name; GetPackageInventory
// reports under its own.
constexpr const char *kFunction = "PackageInventoryRes :: PackageInventoryRes";

// Owns the stream so that every early return in the readers closes it. Copying is deleted because
// two owners would close the same stream twice.
class TextFile {
 public:
  explicit TextFile(const std::string &path) : file_(open_input_file(path.c_str())) {}
  ~TextFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  TextFile(const TextFile &) = delete;
  TextFile &operator=(const TextFile &) = delete;
  std::FILE *get() const { return file_; }

 private:
  std::FILE *file_;
};

// "D P", then P lines "k x" with k ascending inside 0 .. D-1.
bool read_distribution_list(const std::string &path, PackageInventoryRes *inventory) {
  TextFile file(path);
  char line[kModelTextLineSize + 1];
  int header[2];
  if (file.get() == nullptr || !ReadModelTextLine(file.get(), line) || !ScanModelInts(line, header, 2)) {
    report_nonfatal_error(kFunction, "failed reading dist list inventory from file %s\n", path.c_str());
    return false;
  }
  const int d = header[0];
  const int p = header[1];
  // The numbers must be distinct and lie in 0 .. d-1, so more than d of them can never be
  // satisfied.
  if (d < 0 || p < 0 || p > d) {
    report_nonfatal_error(kFunction, "%s: %d needed of %d distributions\n", path.c_str(), p, d);
    return false;
  }
  inventory->num_distributions = d;
  // Pairs are kept as the lines bear them out, so that a count larger than the file allocates nothing.
  for (int i = 0; i < p; ++i) {
    int pair[2];
    if (!ReadModelTextLine(file.get(), line) || !ScanModelInts(line, pair, 2)) {
      report_nonfatal_error(kFunction, "%s: expected %d distribution numbers, read %d\n", path.c_str(), p, i);
      return false;
    }
    const int previous = i > 0 ? inventory->pairs.back().first : -1;
    if (pair[0] <= previous || pair[0] >= d) {
      report_nonfatal_error(kFunction, "%s: distribution number %d (line %d) is not above %d and below %d\n",
                            path.c_str(), pair[0], i + 2, previous, d);
      return false;
    }
    inventory->pairs.emplace_back(pair[0], pair[1]);
  }
  return true;
}

// "M", then M lines of one number each.
bool read_mixture_list(const std::string &path, PackageInventoryRes *inventory) {
  TextFile file(path);
  char line[kModelTextLineSize + 1];
  int m = 0;
  if (file.get() == nullptr || !ReadModelTextLine(file.get(), line) || !ScanModelInts(line, &m, 1)) {
    report_nonfatal_error(kFunction, "failed reading mixt list inventory from file %s\n", path.c_str());
    return false;
  }
  if (m < 0) {
    report_nonfatal_error(kFunction, "%s: %d mixtures\n", path.c_str(), m);
    return false;
  }
  for (int i = 0; i < m; ++i) {
    int entry = 0;
    if (!ReadModelTextLine(file.get(), line) || !ScanModelInts(line, &entry, 1)) {
      report_nonfatal_error(kFunction, "%s: expected %d mixture entries, read %d\n", path.c_str(), m, i);
      return false;
    }
    // The position in the list is the mixture number; the entry itself is kept as read.
    inventory->mixture_list.push_back(entry);
  }
  // Set only once all the lines are in, so it equals the size of mixture_list.
  inventory->num_mixtures = m;
  return true;
}

}  // namespace

PackageInventoryRes::PackageInventoryRes() = default;

PackageInventoryRes::~PackageInventoryRes() {
  // The inventory owns its vocabulary. The pointer is still null in an empty inventory or after a
  // failed read.
  if (models != nullptr) VocabularyFree(models);
}

int PackageInventoryRes::GetDistId(int i) const {
  return i >= 0 && i < NumNeededDistributions() ? pairs[static_cast<std::size_t>(i)].first : -1;
}

PackageInventoryRes *PackageInventoryRead(const char *path) {
  // PackageInventoryIdentifier maps null the same way, so the pool name and the files read agree.
  if (path == nullptr) path = "";
  PackageInventoryRes *inventory = new (PACKAGE_INVENTORY_ACCOUNT) PackageInventoryRes();
  inventory->models = VocabularyRead(path);
  if (inventory->models == nullptr) {
    report_nonfatal_error(kFunction, "failed reading phonetic model inventory from file %s\n", path);
    delete inventory;
    return nullptr;
  }
  const std::string base(path);
  // The mixture list is not opened when the distribution list fails. Deleting the inventory also
  // frees the vocabulary read above.
  if (!read_distribution_list(base + ".dist", inventory) || !read_mixture_list(base + ".mixt", inventory)) {
    delete inventory;
    return nullptr;
  }
  return inventory;
}

std::string PackageInventoryIdentifier(const char *path) {
  return std::string("PKIV-") + (path != nullptr ? path : "");
}

PackageInventoryRes *GetPackageInventory(ResourcePoolClient &pool, const char *path, int *found) {
  constexpr const char *kLoad = "GetPackageInventory";
  if (found != nullptr) *found = 0;
  const std::string identifier = PackageInventoryIdentifier(path);
  PackageInventoryRes *inventory = nullptr;
  // The holder is built on the address of the local pointer, so the object assigned to it below is
  // the one that ShareAndUnlock publishes.
  ResourceType<PackageInventoryRes> holder(&inventory);
  const int got = pool.GetOrLock(holder, identifier.c_str());
  if (got != RESOURCE_POOL_OK && got != RESOURCE_POOL_CREATE) {
    report_nonfatal_error(kLoad, "Couldn't GetOrLock PackageInventoryRes");
    return nullptr;
  }
  if (got == RESOURCE_POOL_OK && found != nullptr) *found = 1;
  if (got == RESOURCE_POOL_CREATE) {
    inventory = PackageInventoryRead(path);
    // Shared even when null, which releases the entry.
    if (pool.ShareAndUnlock(holder, identifier.c_str()) != RESOURCE_POOL_OK) {
      report_nonfatal_error(kLoad, "Couldn't ShareAndUnlock PackageInventoryRes");
      delete inventory;
      return nullptr;
    }
    if (inventory == nullptr) return nullptr;
  }
  // Copied out first, so that the result does not depend on what Forget leaves in the pointer the
  // holder refers to. A failing Forget is reported but the inventory is still returned.
  PackageInventoryRes *taken = inventory;
  if (pool.Forget(holder) != RESOURCE_POOL_OK) report_nonfatal_error(kLoad, "Couldn't Forget PackageInventoryRes");
  return taken;
}
