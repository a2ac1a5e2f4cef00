/*
 * Builds the table of threshold factors and shares it through the pool under a name made of size,
 * scale and ceiling, so equal settings use one table. Two of the constructors fill it through
 * Build; Apply looks a factor up by score gap.
 */
#include "recognizer/ppr/ppr_alter_thresh_table.h"

#include <cmath>
#include <cstdio>

#include "utilities/messages.h"

namespace {

void Build(PprAlterThreshTable *table, int size, float scale, float ceiling) {
  table->ceiling = ceiling;
  // A scale of 0 (or below) has no steps; every factor is then 1.
  table->factors.assign(static_cast<std::size_t>(size > 0 ? size + 1 : 0), 1.0);
  for (int i = 0; i <= size; ++i) {
    // With a scale of 10, a gap of 25 gives 2 whole steps and a factor of 1.0001^2048, about 1.23,
    // so a threshold of 1e-5 rises to about 1.23e-5.
    const int steps = scale > 0.0f ? static_cast<int>(static_cast<float>(i) / scale) : 0;
    // 1 / ExpOfLog(-1024 steps), without its underflow to 0 for many steps.
    table->factors[static_cast<std::size_t>(i)] = std::pow(1.0001, 1024.0 * steps);
  }
}

}  // namespace

PprAlterThreshTable::PprAlterThreshTable(int size, float scale, float ceiling_value) {
  Build(this, size, scale, ceiling_value);
}

PprAlterThreshTable::PprAlterThreshTable(const char *text) {
  int size = 0;
  float scale = 0.0f, ceiling_value = 0.0f;
  if (text == nullptr || std::sscanf(text, "%d:%f:%f", &size, &scale, &ceiling_value) != 3 || size < 0 ||
      size > 1000000) {
    report_nonfatal_error("PprAlterThreshTable", "Bad build string '%s'. Can't build.\n", text != nullptr ? text : "");
    return;
  }
  Build(this, size, scale, ceiling_value);
}

float PprAlterThreshTable::Apply(float threshold, int index) const {
  if (index < 0 || index >= static_cast<int>(factors.size())) return threshold;
  const double raised = threshold * factors[static_cast<std::size_t>(index)];
  // Capped while still a double, so a huge factor can't overflow the float.
  return static_cast<float>(raised < ceiling ? raised : ceiling);
}

std::string PprAlterThreshTableIdentifier(int size, float scale, float ceiling) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "AlterThreshTable-%d-%g-%g", size, scale, ceiling);
  return buffer;
}

PprAlterThreshTable *PprGetAlterThreshTable(ResourcePoolClient *pool, int size, float scale, float ceiling) {
  const std::string identifier = PprAlterThreshTableIdentifier(size, scale, ceiling);
  PprAlterThreshTable *table = nullptr;
  ResourceType<PprAlterThreshTable> holder(&table);
  const int got = pool != nullptr ? pool->GetOrLock(holder, identifier.c_str()) : RESOURCE_POOL_REFUSED;
  if (got == RESOURCE_POOL_OK) return table;
  // After RESOURCE_POOL_CREATE this caller has to build the table and finish with ShareAndUnlock,
  // which reaches it through the holder's pointer to the local variable.
  if (got != RESOURCE_POOL_CREATE) {
    report_nonfatal_error("PprInitialize", "Couldn't build %s\n", identifier.c_str());
    return nullptr;
  }
  table = new PprAlterThreshTable(size, scale, ceiling);
  if (pool->ShareAndUnlock(holder, identifier.c_str()) != RESOURCE_POOL_OK) {
    report_nonfatal_error("PprInitialize", "Couldn't build %s\n", identifier.c_str());
    delete table;
    return nullptr;
  }
  return table;
}
