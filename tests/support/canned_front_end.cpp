/*
 * Serves feature frames from vectors held in memory in place of computed ones. Adding a feature
 * yields the index that the other queries take, and an index outside the list gives a null frame
 * or zero instead of an error. The representation reaches scorers through a pool entry, so it has
 * to be put there before a scorer looks it up.
 */
#include "support/canned_front_end.h"

#include <cstring>

#include "utilities/resource_pool.h"

namespace mivra_test {

CannedFrontEndRep::CannedFrontEndRep(VoxiraConfig *config, ResourcePool *pool) : FrontEndRep(config, pool, 0) {}

int CannedFrontEndRep::AddFeature(const std::string &name, const std::vector<std::vector<float>> &frames,
                                  int checksum, int leaves) {
  features_.push_back({name, frames, checksum, leaves});
  return static_cast<int>(features_.size()) - 1;
}

const CannedFrontEndRep::Canned *CannedFrontEndRep::Find(int index) const {
  return index >= 0 && index < static_cast<int>(features_.size()) ? &features_[static_cast<std::size_t>(index)]
                                                                    : nullptr;
}

int CannedFrontEndRep::get_feature_index(FrontEnd *, const char *name, int, int) {
  for (std::size_t i = 0; i < features_.size(); ++i)
    if (features_[i].name == name) return static_cast<int>(i);
  return -1;
}

float *CannedFrontEndRep::get_frame(FrontEnd *, int index, int frame) {
  // Counted before the range checks, so requests that end in null are included.
  ++frame_requests;
  Canned *f = const_cast<Canned *>(Find(index));
  if (f == nullptr || frame < 0 || frame >= static_cast<int>(f->frames.size())) return nullptr;
  return f->frames[static_cast<std::size_t>(frame)].data();
}

int CannedFrontEndRep::length(int index) {
  const Canned *f = Find(index);
  // The first frame stands for them all; a feature without frames has length 0.
  return f == nullptr || f->frames.empty() ? 0 : static_cast<int>(f->frames.front().size());
}

int CannedFrontEndRep::get_checksum(int index) {
  const Canned *f = Find(index);
  return f != nullptr ? f->checksum : 0;
}

int CannedFrontEndRep::count_leaves(int index) {
  const Canned *f = Find(index);
  return f != nullptr ? f->leaves : 0;
}

void PutCannedFrontEnd(ResourcePool *pool, VoxiraConfig *config, const char *control_file, CannedFrontEndRep *rep) {
  FrontEnd *front_end = new FrontEnd(rep);
  ResourceType<FrontEnd> holder(&front_end);
  ResourcePoolClient client(pool);
  // The key must come from the same configuration and control file that the scorer uses, or its
  // lookup will not match this entry.
  client.Put(holder, FrontEnd::identifier(config, control_file).c_str());
}

}  // namespace mivra_test
