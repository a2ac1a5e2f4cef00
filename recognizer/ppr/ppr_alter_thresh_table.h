#pragma once
// The factors by which phone-posterior pruning raises its threshold for a candidate far below
// the frame's best score ("beam probability"): entry i is 1.0001 raised to 1024 x trunc(i /
// scale), the threshold times it capped at the maximum threshold. Shared read-only through the
// resource pool.

#include <string>
#include <vector>

#include "utilities/resource_pool.h"

inline constexpr int kPprAlterThreshSize = 3000;

class PprAlterThreshTable : public SharedResource {
 public:
  // An empty table: thresholds pass unchanged.
  PprAlterThreshTable() = default;
  // Entries 0 to size (size + 1 factors).
  PprAlterThreshTable(int size, float scale, float ceiling);
  // From the text "size:scale:ceiling"; a text that does not scan gives "Bad build string '%s'.
  // Can't build." and an empty table.
  explicit PprAlterThreshTable(const char *text);
  ~PprAlterThreshTable() override = default;

  // The threshold for a candidate `index` below the best: times the factor, at most the
  // ceiling; outside the table unchanged.
  float Apply(float threshold, int index) const;

  float ceiling = 0.0f;
  std::vector<double> factors;
};

// "AlterThreshTable-<size>-<scale>-<ceiling>".
std::string PprAlterThreshTableIdentifier(int size, float scale, float ceiling);
PprAlterThreshTable *PprGetAlterThreshTable(ResourcePoolClient *pool, int size, float scale, float ceiling);
