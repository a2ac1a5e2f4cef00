#pragma once
// An owning pointer to a configuration object, freed with the library's own function.

#include <memory>

#include "utilities/config.h"

namespace mivra_test {

struct ConfigDeleter {
  void operator()(VoxiraConfig *config) const { VoxiraConfigFree(config); }
};
using ConfigPtr = std::unique_ptr<VoxiraConfig, ConfigDeleter>;

}  // namespace mivra_test
