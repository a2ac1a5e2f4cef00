#pragma once
// The features above the filterbank, fed from a script: in this executable the registry's
// "frame_filterbank_log_energy" is replaced by a feature whose frame n is the script's row n,
// available while n is below the number of frames the test has released.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "front-end/features/front_end.h"
#include "support/config_ptr.h"
#include "support/temp_dir.h"

namespace chain_test {

using Settings = std::vector<std::pair<std::string, std::string>>;

struct Script {
  std::vector<std::vector<float>> rows;  // the log energies of each frame
  int released = 0;                      // frames available
  int computed = 0;                      // frames the scripted feature computed
};

// The script that every front end of the running test reads.
Script &script();

// Replaces the registry's log-energy feature (once per process).
void install_scripted_log_energies();

class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // A front end over the settings, with the package version, D = DD = 2 and a cosine transform
  // file of identity rows over `channels` channels unless the settings name one.
  FrontEnd *make(const Settings &settings, int channels);
  // Frames 0 to n-1 of the script become available.
  void release(int n) { script().released = n; }
  std::string transform_file(const std::vector<std::vector<float>> &rows, const std::string &name);

  mivra_test::TempDir dir_;
  ResourcePool pool_;
  std::vector<mivra_test::ConfigPtr> configs_;
  std::unique_ptr<FrontEnd> front_end_;
};

}  // namespace chain_test
