/*
 * Serves named features to front-end callers from a record that computes them out of queued
 * samples. A caller turns a name into an index with get_feature_index, feeds add_samples, and
 * reads frames by that index through get_frame, which answers null while the record has no value.
 * set_end_of_data marks the end for both the caller and the record's lookahead, and reset prepares
 * the next utterance. The name and structure lists run in parallel, so one index must mean the
 * same feature in both.
 */
#include "front-end/record/asdf_front_end_rep.h"

#include <cstring>

#include "front-end/record/asdf.h"
#include "front-end/record/asdf_create.h"
#include "front-end/record/asdf_lookahead.h"
#include "front-end/dsp/f_vector.h"
#include "utilities/messages.h"
#include "utilities/timers.h"

namespace {

constexpr const char *ACCOUNT = "AsdfFrontEndRep";
constexpr int NAME_BLOCK = 32;
constexpr const char *TREE_FEATURE = "single_feature_binary_tree";

ASDF *create_record(VoxiraConfig *config, ResourcePool *pool, const char *control_file) {
  ResourcePoolClient client(pool);
  return create_asdf_from_control_file(control_file, config, &client);
}

}  // namespace

AsdfFrontEndRep::AsdfFrontEndRep(VoxiraConfig *config, ResourcePool *pool, const char *control_file)
    : FrontEndRep(config, pool, 0),
      asdf_(create_record(config, pool, control_file)),
      structures_(NAME_BLOCK, ACCOUNT),
      names_(NAME_BLOCK, ACCOUNT) {}

AsdfFrontEndRep::~AsdfFrontEndRep() {
  free_asdf(asdf_);
  for (int i = 0; i < names_.Count(); ++i) MemFreeString(static_cast<char *>(names_[i]), ACCOUNT);
}

void AsdfFrontEndRep::reset_for_reuse() {}

String AsdfFrontEndRep::get_state() { return String(""); }

int AsdfFrontEndRep::set_state(const String &) { return 1; }

// Clears the queued samples, the record and the end mark, but not the name list, so indices handed
// out earlier stay usable in the next utterance.
int AsdfFrontEndRep::reset() {
  AsdfResetRawSampleQueue(asdf_);
  reset_asdf(asdf_);
  ended_ = 0;
  return 1;
}

int AsdfFrontEndRep::add_samples(int n, const short *samples) { return AsdfAddSamples(asdf_, samples, n); }

int AsdfFrontEndRep::get_next_frame(float *, int, int) {
  report_fatal_error("AsdfFrontEndRep::get_next_frame", "not supported\n");
}

int AsdfFrontEndRep::end_of_data() { return ended_; }

int AsdfFrontEndRep::length(int) { report_fatal_error("AsdfFrontEndRep::length", "not supported"); }

// Count() is the allocated size here, while requested_ says how many entries are in use. Both
// lists are resized to the same capacity, for example from 32 to 64 when the 33rd name arrives.
void AsdfFrontEndRep::grow() {
  const int capacity = names_.Count() + NAME_BLOCK;
  names_.Resize(capacity, ACCOUNT);
  structures_.Resize(capacity, ACCOUNT);
}

// A known name keeps its index even if the fresh lookup finds no structure; get_frame then returns
// null for it. A new name the record lacks takes no index.
int AsdfFrontEndRep::get_feature_index(FrontEnd *, const char *name, int, int) {
  if (name == nullptr) return -1;
  for (int i = 0; i < requested_; ++i) {
    if (std::strcmp(static_cast<const char *>(names_[i]), name) == 0) {
      // Looked up again: a binding of the name may have moved to another structure.
      structures_[i] = find_compute_structure(asdf_, name);
      return i;
    }
  }
  COMPUTE_STRUCT *cs = find_compute_structure(asdf_, name);
  if (cs == nullptr) return -1;
  if (requested_ >= names_.Count()) grow();
  names_[requested_] = MemStrdup(name, ACCOUNT);
  structures_[requested_] = cs;
  return requested_++;
}

void AsdfFrontEndRep::set_end_of_data() {
  ended_ = 1;
  SetLookAheadEndOfData(asdf_);
}

float *AsdfFrontEndRep::get_frame(FrontEnd *, int index, int frame) {
  if (index < 0 || index >= requested_) return nullptr;
  auto *cs = static_cast<COMPUTE_STRUCT *>(structures_[index]);
  if (cs == nullptr) return nullptr;
  void *value = gsf_fast_read(asdf_, cs, frame);
  if (value == nullptr) return nullptr;
  // Every value vector of a ring starts with type, length and name, then the value array.
  switch (cs->value_type) {
    case CS_FLOAT_VALUES:
      return static_cast<F_VECTOR *>(value)->values;
    case CS_I32_VALUES:
    case CS_I32_SECOND_VALUES:
      // The integers are handed out through a float pointer without conversion, so the caller must
      // read the values back as 32-bit integers.
      return reinterpret_cast<float *>(static_cast<I32_VECTOR *>(value)->values);
    default:
      return nullptr;
  }
}

int AsdfFrontEndRep::get_sampling_rate() {
  int valid = 0;
  return AsdfGetSamplingRate(asdf_, &valid);
}

int AsdfFrontEndRep::get_checksum(int) {
  int checksum = 0;
  // The checksum starts at 0, which is what the caller gets if the call leaves it unset.
  AsdfGetChecksumForFeature(asdf_, TREE_FEATURE, &checksum);
  return checksum;
}

int AsdfFrontEndRep::count_leaves(int) {
  int count = 0;
  AsdfGetNumLeavesForFeature(asdf_, TREE_FEATURE, &count);
  return count;
}

ASDF *AsdfFrontEndRep::get_asdf() { return asdf_; }
