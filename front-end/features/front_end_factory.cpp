/*
 * Chooses a front-end representation from the package's settings, builds it and wraps it in a
 * handle. A version below 2 only brings a message on the record-based path, but ends the default
 * path with null. Both paths meet at one null check before the handle is made.
 */
#include "front-end/features/front_end_factory.h"

#include "front-end/features/feature_registry.h"
#include "front-end/features/front_end.h"
#include "front-end/record/asdf_front_end_rep.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/version.h"

namespace {

constexpr const char *REPORTER = "FrontEnd";
constexpr int DEFAULT_QUEUE_BLOCK_SIZE = 8192;

}  // namespace

FrontEnd *FrontEndCreate(VoxiraConfig *config, ResourcePool *pool, const char *control_file) {
  int version = 1;
  int use_asdf = 0;
  // The starting values stand if a lookup leaves them alone; version 1 with the default
  // representation is refused below.
  VoxiraConfigGetIntParameter(config, "mp.Version", &version);
  VoxiraConfigGetIntParameter(config, "fe.UseAsdfFrontEnd", &use_asdf);
  const char *kind = use_asdf ? "ASDF" : "NEW";
  report_info(REPORTER, "constructing %s front end\n", kind);
  FrontEndRep *rep = nullptr;
  if (use_asdf) {
    if (version < 2) {
      report_nonfatal_error(REPORTER,
                            "Voxira %s requires a master-package version of 2 or more,\nthe specified package "
                            "has version %d. Proceeding anyway...\n",
                            VoxiraVersionName(), version);
    }
    auto *asdf_rep = new AsdfFrontEndRep(config, pool, control_file);
    // A representation without a record is not used: it is deleted here and rep stays null, which
    // leads to the message and the null return below.
    if (asdf_rep->record() != nullptr) {
      rep = asdf_rep;
    } else {
      delete asdf_rep;
    }
  } else {
    if (version < 2) {
      report_nonfatal_error(REPORTER,
                            "Voxira %s requires a master-package version of 2 or more,\nthe specified package "
                            "has version %d.\n",
                            VoxiraVersionName(), version);
      return nullptr;
    }
    rep = new FrontEndRep(config, pool, DEFAULT_QUEUE_BLOCK_SIZE, front_end_feature_registry());
  }
  if (rep == nullptr) {
    report_nonfatal_error(REPORTER, "Could not construct %s front end\n", kind);
    return nullptr;
  }
  return new FrontEnd(rep);
}
