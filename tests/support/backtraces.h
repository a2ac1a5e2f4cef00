#pragma once
// Backtraces made from a few configuration records over a test's own resource pool.

#include <memory>

#include "recognizer/backtrace/backtrace.h"
#include "support/config_records.h"
#include "utilities/resource_pool.h"

namespace mivra_test {

struct BacktraceDeleter {
  void operator()(BACKTRACE *bt) const { backtrace_free(bt); }
};
using BacktracePtr = std::unique_ptr<BACKTRACE, BacktraceDeleter>;

// The two settings a backtrace cannot do without and the enrollment settings (which it reports
// when missing), then the extra records (later ones win).
inline ConfigPtr BacktraceConfig(const ConfigRecords &extra = {}) {
  ConfigRecords records = {{"rec.pass1.bt.Method", "simple"}, {"rec.GenConfidence", "FALSE"},
                           {"rec.ConsistencyThreshold", "999999"}, {"rec.EnrollCount", "0"},
                           {"rec.EnrollOffset", "0"}, {"rec.CCTestVersion", "0"},
                           {"rec.ClashThreshold", "0"}, {"rec.ConsistencyNorm", "0"}};
  records.insert(records.end(), extra.begin(), extra.end());
  return MakeConfig(records);
}

inline BacktracePtr MakeBacktrace(ResourcePoolClient *pool, const ConfigRecords &extra = {}) {
  ConfigPtr config = BacktraceConfig(extra);
  return BacktracePtr(backtrace_initialize(pool, nullptr, config.get()));
}

}  // namespace mivra_test
