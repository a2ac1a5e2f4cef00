#pragma once
// A front end that serves canned frames, for tests of the scorers: a representation with named
// features whose frames, checksum and leaf count the test sets, put into a pool under the
// identifier that a scorer asks for, so that scorers use it with no hook of their own.

#include <string>
#include <vector>

#include "front-end/features/front_end.h"

namespace mivra_test {

class CannedFrontEndRep : public FrontEndRep {
 public:
  CannedFrontEndRep(VoxiraConfig *config, ResourcePool *pool);

  // A feature of the given frames (each of the feature's length); its index.
  int AddFeature(const std::string &name, const std::vector<std::vector<float>> &frames, int checksum = 0,
                 int leaves = 0);

  int get_feature_index(FrontEnd *front_end, const char *name, int capacity, int arg) override;
  // Null for an unknown feature or a frame outside the canned ones.
  float *get_frame(FrontEnd *front_end, int index, int frame) override;
  int length(int index) override;
  int get_checksum(int index) override;
  int count_leaves(int index) override;
  void reset_for_reuse() override { ++resets; }

  int resets = 0;
  int frame_requests = 0;

 private:
  struct Canned {
    std::string name;
    std::vector<std::vector<float>> frames;
    int checksum;
    int leaves;
  };
  const Canned *Find(int index) const;
  std::vector<Canned> features_;
};

// Puts a front end over the representation into the pool under FrontEnd::identifier(config,
// control_file); the pool owns it from then on.
void PutCannedFrontEnd(ResourcePool *pool, VoxiraConfig *config, const char *control_file, CannedFrontEndRep *rep);

}  // namespace mivra_test
