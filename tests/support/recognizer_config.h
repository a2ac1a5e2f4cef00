#pragma once
// Configurations and objects for tests of the recognizer: the settings that creation requires,
// with entries replaced ("name=value") or removed ("name=") by the test.

#include <memory>
#include <string>
#include <vector>

#include "recognizer/object/rec_object.h"
#include "support/config_ptr.h"
#include "utilities/resource_pool.h"

namespace mivra_test {

ConfigPtr RecognizerTestConfig(const std::vector<std::string> &changes = {});

struct RecObjectDeleter {
  void operator()(RecObject *object) const { RecDeleteObject(object); }
};
using RecObjectPtr = std::unique_ptr<RecObject, RecObjectDeleter>;

// A pool and an object over the test configuration; the object is null when creation failed.
struct TestRecognizer {
  explicit TestRecognizer(const std::vector<std::string> &changes = {});
  ResourcePool pool;
  ConfigPtr config;
  int status = -1;
  RecObjectPtr object;
};

}  // namespace mivra_test
