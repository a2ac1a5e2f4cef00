/*
 * Reads a VQ-distributions file into a DistVqRes. VqReadDists opens and closes the file around
 * read_file, which takes the feature names, then the distribution names, then one block per file
 * feature. The names passed to the feature set establish the mapping that later decides whether a
 * block is stored in a table or read and dropped. A distribution's position in the name list is
 * its column in every table, so Find and Row together lead from a name and a codeword to a byte.
 */
#include "front-end/scoring/vq_distributions.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "utilities/binary_io.h"
#include "utilities/hash_table.h"
#include "utilities/lbuf.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kRead = "DistVqRes :: VqReadDists";
constexpr const char *kFeature = "DistVqRes :: VqReadFeatureDist";
constexpr int kPiece = 4096;
constexpr int kNameSize = 1024;

bool read_int(std::FILE *file, int *value) {
  // The reader returns only a number, so the stream's state tells whether it was real. On failure
  // *value is left alone.
  const std::int32_t v = read_big_endian_int(file);
  if (std::feof(file) || std::ferror(file)) return false;
  *value = v;
  return true;
}

// One feature's block into table (K x D bytes) when given, else read and dropped. False after a
// NON-FATAL error.
bool read_feature_block(std::FILE *file, Feature *features, int file_feature, int d, std::vector<unsigned char> *table,
                        int *size_out, float weight) {
  int magic = 0;
  if (!read_int(file, &magic) || magic != kVqDistributionsMagic) {
    report_nonfatal_error(kFeature, "Failed reading or invalid magic number\n");
    return false;
  }
  int k = -1;
  // Measured before K is read, hence the 4 taken off below. With d = 100 and 1004 bytes left, k
  // may be at most 10. A negative result skips the size test, and the product is formed in long
  // long so it cannot overflow int.
  const long left = bytes_left_in_file(file);
  if (!read_int(file, &k) || k < 0 || (left >= 0 && static_cast<long long>(k) * d > left - 4)) {
    report_nonfatal_error(kFeature, "codebook size %d does not fit the file\n", k);
    return false;
  }
  if (table != nullptr && !features->MwSetFeatureSize(file_feature, k)) return false;
  report_info(kFeature, "reading %d distributions (%d bytes)\n", d, k * d);
  std::vector<unsigned char> buffer(static_cast<std::size_t>(d > 0 ? d : 1));
  if (table != nullptr) table->assign(static_cast<std::size_t>(k) * static_cast<std::size_t>(d), 0);
  int clipped = 0;
  for (int c = 0; c < k; ++c) {
    int got = 0;
    // fread may deliver less than a piece, so the loop goes on until the row is full; with d = 0
    // it reads nothing.
    while (got < d) {
      const int piece = d - got < kPiece ? d - got : kPiece;
      const std::size_t n = std::fread(buffer.data() + got, 1, static_cast<std::size_t>(piece), file);
      if (n == 0) {
        // The end of the file inside a block: an error, never a read that waits for more.
        report_nonfatal_error(kFeature, "Failed read with %d bytes left to read\n", d - got);
        return false;
      }
      got += static_cast<int>(n);
    }
    // A dropped feature is still read in full, because the next block starts right after it.
    if (table == nullptr) continue;
    unsigned char *row = table->data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(d);
    for (int i = 0; i < d; ++i) {
      if (weight == 1.0f) {
        row[i] = buffer[static_cast<std::size_t>(i)];
        continue;
      }
      // The scaled value is cut towards zero: 101 at weight 0.5 gives 50, 200 at weight 2 gives
      // 255 and counts as clipped, and a negative weight gives 0.
      const float v = static_cast<float>(buffer[static_cast<std::size_t>(i)]) * weight;
      if (v > 255.0f) {
        row[i] = 255;
        ++clipped;
      } else {
        row[i] = static_cast<unsigned char>(v > 0.0f ? static_cast<int>(v) : 0);
      }
    }
  }
  if (table != nullptr) {
    report_info(kFeature, "read %d bytes in output array\n", k * d);
    // A larger byte means a lower probability, so clipping at 255 is an underflow of the
    // probability.
    if (clipped > 0) report_warning(kFeature, "%d underflows in encoding distribution (clipped at %d)\n", clipped, 255);
    *size_out = k;
  }
  return true;
}

}  // namespace

DistVqRes::DistVqRes() : block(new_lbuf("Vq Distributions")) {
  set_lbuf_block_size(block, 65536);
}

DistVqRes::~DistVqRes() {
  // The table's values point into the block, so the table goes first. The Distribution objects are
  // released with the block and must not be deleted one by one.
  if (distributions != nullptr) free_string_hash(distributions);
  free_lbuf(block);
}

Distribution *DistVqRes::Find(const char *name) const {
  if (name == nullptr || distributions == nullptr) return nullptr;
  // The flag, not the value, tells a missing name from a stored one.
  int found = 0;
  const std::intptr_t value = get_string_hash(name, distributions, &found);
  return found ? reinterpret_cast<Distribution *>(value) : nullptr;
}

std::string VqDistributionsIdentifier(const char *file) {
  return std::string("VqDistRes-") + (file != nullptr ? file : "");
}

namespace {

DistVqRes *read_file(std::FILE *file, Feature *features) {
  // The unique_ptr frees the partly filled resource on every early return.
  auto res = std::make_unique<DistVqRes>();
  res->num_features = features->n;
  int f_file = 0;
  // The file may hold more features than the method uses, but not fewer.
  if (!read_int(file, &f_file) || f_file < features->n) {
    report_nonfatal_error(kRead, "inconsistent number of features\n");
    return nullptr;
  }
  if (!features->MwSetNumFeatures(f_file)) return nullptr;
  char name[kNameSize];
  for (int i = 0; i < f_file; ++i) {
    name[0] = '\0';
    if (undump_string(file, name, kNameSize) != 1 || !features->MwSetFeatureName(i, name)) {
      report_nonfatal_error(kRead, "Error reading vq dist file\n");
      return nullptr;
    }
  }
  int d = -1;
  const long left = bytes_left_in_file(file);
  // Every name takes at least its four-byte length.
  if (!read_int(file, &d) || d < 0 || (left >= 0 && static_cast<long long>(d) * 4 > left - 4)) {
    report_nonfatal_error(kRead, "Error reading vq dist file\n");
    return nullptr;
  }
  res->num_distributions = d;
  res->distributions = make_string_hash("Vq Distributions", d > 0 ? d : 1);
  for (int i = 0; i < d; ++i) {
    name[0] = '\0';
    if (undump_string(file, name, kNameSize) != 1) {
      report_nonfatal_error(kRead, "Error reading vq dist file\n");
      return nullptr;
    }
    void *storage = calloc_in_lbuf_aligned(res->block, 1, static_cast<int>(sizeof(Distribution)));
    if (storage == nullptr) {
      report_nonfatal_error("DistRes :: VqReadDists", "failed to calloc distribution\n");
      return nullptr;
    }
    auto *dist = new (storage) Distribution();
    // The name is copied into the block because the local buffer is overwritten by the next
    // string.
    dist->name = strdup_in_lbuf(res->block, name);
    // This is the column in each row of D bytes, so it must follow the file's order.
    dist->number = i;
    dist->cache_id = i;
    dist->mixture = -1;
    put_string_hash(dist->name, reinterpret_cast<std::intptr_t>(dist), 0, res->distributions);
  }
  for (int i = 0; i < f_file; ++i) {
    // Blocks come in file order, tables in method order. If the file has A and B and the method
    // only B, block 0 maps to a negative index and is dropped, and block 1 fills tables[0].
    const int j = features->model_mapping[i];
    std::vector<unsigned char> *table = j >= 0 ? &res->tables[j] : nullptr;
    const float weight = j >= 0 ? features->weights[j] : 1.0f;
    int size = 0;
    if (!read_feature_block(file, features, i, d, table, &size, weight)) {
      if (j >= 0) report_nonfatal_error("DistRes :: vq_read_dist", "Failed VqReadFeatureDist\n");
      return nullptr;
    }
    if (j >= 0) res->codebook_sizes[j] = size;
  }
  return res.release();
}

}  // namespace

DistVqRes *VqReadDists(const char *path, Feature *features) {
  std::FILE *file = path != nullptr ? openfile(path, "rb") : nullptr;
  if (file == nullptr) {
    report_nonfatal_error(kRead, "Failed to open vq dist file %s\n", path != nullptr ? path : "(null)");
    return nullptr;
  }
  DistVqRes *res = read_file(file, features);
  // Closed here for success and failure alike, so read_file can return from anywhere.
  std::fclose(file);
  return res;
}
