#pragma once
// A configuration made of (name, value) records, for tests.

#include <utility>
#include <vector>

#include "support/config_ptr.h"

namespace mivra_test {

using ConfigRecords = std::vector<std::pair<const char *, const char *>>;

inline ConfigPtr MakeConfig(const ConfigRecords &records) {
  ConfigPtr config(AllocConfigInternal());
  for (auto [name, value] : records) AddParameterToConfiguration(config.get(), name, value, "test", 0);
  return config;
}

}  // namespace mivra_test
