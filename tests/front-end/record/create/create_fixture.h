#pragma once
// Records and front ends created from control files that the tests write, with the settings of a
// configuration given as name-value pairs.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../asdf/asdf_fixture.h"
#include "front-end/record/asdf_create.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "utilities/config.h"

namespace asdf_create_test {

using Settings = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::string>;

class CreateTest : public asdf_test::AsdfTest {
 protected:
  void TearDown() override {
    for (ASDF *record : created_) free_asdf(record);
    AsdfTest::TearDown();
  }

  static mivra_test::ConfigPtr configuration(const Settings &settings) {
    mivra_test::ConfigPtr config(AllocConfigInternal());
    for (const auto &[name, value] : settings) {
      EXPECT_EQ(AddParameterToConfiguration(config.get(), name.c_str(), value.c_str(), "test", 0), 0) << name;
    }
    return config;
  }

  // The record created from the control text under the settings; the lines written to standard
  // error go to *err when given.
  ASDF *create(const std::string &control, const Settings &settings, Lines *err = nullptr,
               const std::string &name = "fe.ctl") {
    const std::string path = dir_.Write(name, control);
    mivra_test::ConfigPtr config = configuration(settings);
    return create_from_path(path, config.get(), err);
  }
  ASDF *create_from_path(const std::string &path, VoxiraConfig *config, Lines *err = nullptr) {
    ResourcePoolClient client(&pool_);
    mivra_test::OutputCapture capture;
    ASDF *record = create_asdf_from_control_file(path.c_str(), config, &client);
    capture.Stop();
    if (err != nullptr) *err = capture.ErrLines();
    if (record != nullptr) created_.push_back(record);
    return record;
  }

  std::vector<ASDF *> created_;
};

}  // namespace asdf_create_test
