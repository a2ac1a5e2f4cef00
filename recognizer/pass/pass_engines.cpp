#include "recognizer/pass/pass_engines.h"

#include <atomic>

#include "utilities/voxira_status.h"

namespace {

// Engines that are not part of the library yet: their creation fails, so a pass is never built
// over them and no other slot of this table is reached.
RecTimes *times_not_built(int *status) {
  if (status != nullptr) *status = VOXIRA_NOT_INITIALIZED;
  return nullptr;
}
BACKTRACE *backtrace_not_built(ResourcePoolClient *, PASS *, VoxiraConfig *) { return nullptr; }
PRUNING_DATA *pruning_not_built(int *status) {
  if (status != nullptr) *status = VOXIRA_NOT_INITIALIZED;
  return nullptr;
}
PHONE_PROCESSOR *pp_not_built(ResourcePoolClient *, PASS *, VoxiraConfig *, int *status) {
  if (status != nullptr) *status = VOXIRA_PHONE_PROCESSOR_INIT_FAILED;
  return nullptr;
}
GRAMMAR_PROCESSOR *gp_not_built(ResourcePoolClient *, PASS *, VoxiraConfig *, int *status) {
  if (status != nullptr) *status = VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  return nullptr;
}
RESULT_LIST *result_list_not_built() { return nullptr; }

PassEngines make_default() {
  PassEngines engines{};
  engines.times_new = times_not_built;
  engines.backtrace_initialize = backtrace_not_built;
  engines.pruning_new = pruning_not_built;
  engines.pp_initialize = pp_not_built;
  engines.gp_initialize = gp_not_built;
  engines.result_list_new = result_list_not_built;
  return engines;
}

const PassEngines kDefault = make_default();
std::atomic<const PassEngines *> g_current{nullptr};

}  // namespace

const PassEngines *PassEnginesDefault() { return &kDefault; }

void PassInstallEngines(const PassEngines *engines) { g_current.store(engines); }

const PassEngines *PassCurrentEngines() {
  const PassEngines *engines = g_current.load();
  return engines != nullptr ? engines : &kDefault;
}
