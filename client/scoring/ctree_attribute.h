#pragma once
// An attribute a classification tree splits on: continuous, or discrete with a list of values.

#include <string>
#include <vector>

struct CTreeAttribute {
  std::string name;
  // The values of a discrete attribute (owned by the tree, possibly shared); none when continuous.
  const std::vector<std::string> *values = nullptr;
};
