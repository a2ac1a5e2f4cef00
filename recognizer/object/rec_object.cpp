// Creation and deletion of the recognizer object.
#include "recognizer/object/rec_object.h"

#include <mutex>

#include "audio/endpointer.h"
#include "client/results/rec_result.h"
#include "front-end/scoring/obs_mixt.h"
#include "front-end/scoring/obs_vq.h"
#include "platform/environment.h"
#include "recognizer/core/recognizer.h"
#include "recognizer/object/library_engines.h"
#include "recognizer/pass/pass.h"
#include "recognizer/pass/pass_engines.h"
#include "utilities/config.h"
#include "utilities/lbuf.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"
#include "utilities/string_utils.h"
#include "utilities/version.h"
#include "utilities/voxira_status.h"
#include "verifier/sv_claimant.h"
#include "verifier/sv_kernel.h"
#include "verifier/sv_result.h"
#include "verifier/sv_verifier.h"

namespace {

constexpr const char *kAccount = "RecObject";
constexpr const char *kNew = "RecNewObject";
constexpr const char *kPackageVariable = "VOXIRA_PACKAGE";
constexpr int kPackageIdSize = 97;
constexpr int kPathSize = 1025;

// ${VOXIRA_PACKAGE} names the package directory while the models load. The value belongs to the
// creating thread only, so that clients opened at the same time on other threads expand their own
// package; it is gone again on every way out.
class PackageVariableScope {
 public:
  explicit PackageVariableScope(const char *directory) { platform_set_thread_env(kPackageVariable, directory); }
  ~PackageVariableScope() {
    platform_remove_thread_env(kPackageVariable);
    Unsetenv(kPackageVariable);
  }
  PackageVariableScope(const PackageVariableScope &) = delete;
  PackageVariableScope &operator=(const PackageVariableScope &) = delete;
};

// The observation scorers are found by name, and utterance statistics go to the utterance's
// result; both are set up once, before the first recognizer.
void install_scorers_once() {
  static std::once_flag once;
  // Threads that arrive during the first call wait for it to finish, so none goes on with half the
  // scorers registered.
  std::call_once(once, [] {
    ObsRegisterScorers();
    ObsSetGaussStatsReceiver(RRInternalSetGaussStats);
  });
}

void set_status(int *status, int value) {
  // Callers may pass a null status when they do not want the code.
  if (status != nullptr) *status = value;
}

// The verifier shared under its control-file name; a verifier that cannot be made, or whose
// kernel front end runs at another rate than the recognizer, disables verification only.
void set_up_verification(RecObject *object, VoxiraConfig *config) {
  char control_file[kPathSize] = {};
  if (VoxiraConfigGetStringParameter(config, "rec.svCtrlFile", control_file, kPathSize) != VOXIRA_OK) {
    report_info(kNew, "Speaker verification is DISABLED--no control file specified.\n");
    return;
  }
  SV_Verifier *verifier = nullptr;
  SV_VerifierResourceType holder(&verifier);
  // The holder points at the local `verifier`, which is how a shared one arrives here.
  // RESOURCE_POOL_CREATE means that this client must make the verifier and then release the name.
  const int found = object->pool->GetOrLock(holder, control_file);
  if (found == RESOURCE_POOL_CREATE) {
    verifier = new SV_Verifier();
    if (verifier->New(control_file, object->pool->pool(), config) != VOXIRA_OK || !verifier->valid()) {
      report_nonfatal_error(kNew, "Failed to create a SV_Verifier object--disabling speaker verification.\n");
      delete verifier;
      verifier = nullptr;
    }
    // Also reached with a null verifier after a failed creation, because the lock on the name has
    // to be released either way.
    if (object->pool->ShareAndUnlock(holder, control_file) != RESOURCE_POOL_OK)
      report_nonfatal_error(kNew, "Couldn't ShareAndUnlock verifier.\n");
  } else if (found != RESOURCE_POOL_OK) {
    report_nonfatal_error(kNew, "Couldn't GetOrLock verifier.\n");
    verifier = nullptr;
  }
  if (verifier != nullptr && verifier->valid()) {
    const int rate = sv_kernel_sampling_rate(verifier);
    // A rate of zero or less is not treated as a mismatch. A verifier at 8000 Hz beside a
    // recognizer at 16000 Hz is dropped.
    if (rate > 0 && rate != object->sampling_rate) {
      report_nonfatal_error(kNew, "Verifier front end runs at %d Hz, the recognizer at %d Hz.\n", rate,
                            object->sampling_rate);
      verifier = nullptr;
    }
  }
  if (verifier == nullptr || !verifier->valid()) {
    if (verifier != nullptr) object->pool->Forget(holder);
    report_info(kNew, "Speaker verification is DISABLED.\n");
    return;
  }
  // Reached only with a valid verifier. The returns above leave these three fields null, as CALLOC
  // made them, so they are present or absent together.
  object->verifier = verifier;
  object->verification_result = new SV_Result();
  object->kept_utterance = new_lbuf("last_utterance");
  set_lbuf_block_size(object->kept_utterance, 4096);
}

// For failures after the object has taken over the recognizer and the pool client: RecDeleteObject
// frees both, so the caller must not free them again. The null return lets a caller clean up and
// leave in one statement.
RecObject *fail_object(RecObject *object, int *status, int code) {
  RecDeleteObject(object);
  set_status(status, code);
  return nullptr;
}

// Takes ownership of the client in every outcome: it is either deleted on failure or handed to the
// new object. Until the object exists each error branch frees by hand; afterwards fail_object does
// it.
RecObject *RecNewObjectInScope(ResourcePoolClient *client, VoxiraConfig *config, int *status) {
  int code = VOXIRA_OK;
  // Set before RecognizerInitialize, so that the engine table is in place while the recognizer is
  // built.
  PassSetLibraryEngines(LibraryEngines());
  RECOGNIZER *recognizer = RecognizerInitialize(client, config, &code);
  if (recognizer == nullptr) {
    delete client;
    set_status(status, code);
    return nullptr;
  }
  if (!SetPostInitRecognizerConfigParams(recognizer, config)) {
    report_nonfatal_error(kNew, "SetPostInitRecognizerConfigParams() failed!\n");
    // The recognizer goes before the pool client it was built with, the same order as in
    // RecDeleteObject.
    RecognizerFree(recognizer);
    delete client;
    set_status(status, VOXIRA_REC_OBJECT_INIT_FAILED);
    return nullptr;
  }
  // The zeroed memory matters: RecDeleteObject may run on a half-built object and tells from null
  // fields what was never made.
  auto *object = static_cast<RecObject *>(CALLOC(1, sizeof(RecObject), kAccount));
  if (object == nullptr) {
    report_nonfatal_error(kNew, "Failed to allocate a RecObject.\n");
    RecognizerFree(recognizer);
    delete client;
    set_status(status, VOXIRA_ALLOCATE_FAILED);
    return nullptr;
  }
  object->pool = client;
  object->recognizer = recognizer;
  // RecObjectCheck compares this marker, so the object passes as valid from here on.
  object->valid = kRecObjectValid;
  RecognizerSetOwner(recognizer, object);
  // Read before the next two steps because both use it: verification compares it with the
  // verifier's rate, and the endpointer is set up with it.
  if ((code = VoxiraConfigGetIntParameter(config, "rec.SamplingRate", &object->sampling_rate)) != VOXIRA_OK) {
    report_nonfatal_error(kNew, "Cannot find sampling rate parameter in configuration object.\n");
    return fail_object(object, status, code);
  }
  set_up_verification(object, config);
  object->endpointer = EpInitialize(config, object->sampling_rate);
  if (object->endpointer == nullptr) {
    report_nonfatal_error(kNew, "EpInitialize() failed.\n");
    return fail_object(object, status, VOXIRA_ENDPOINTER_INIT_FAILED);
  }
  report_info(kNew, "EPconfig: %s\n", EpPrintConfiguration(object->endpointer));
  object->endpointing = 1;
  struct Flag {
    const char *name;
    int *value;
  } flags[] = {{"rec.ClipConfidenceScore", &object->clip_confidence}, {"rec.SuppressNullResult", &object->suppress_null}};
  // Each lookup writes straight into the object's field through the table. Unlike the settings in
  // SetPostInitRecognizerConfigParams, a missing flag fails the whole creation.
  for (const Flag &flag : flags) {
    if ((code = VoxiraConfigGetIntParameter(config, flag.name, flag.value)) != VOXIRA_OK) {
      report_nonfatal_error(kNew, "Cannot find %s in configuration object.\n", flag.name);
      return fail_object(object, status, code);
    }
  }
  set_status(status, VOXIRA_OK);
  return object;
}

}  // namespace

// Checks the package's ID, version and location, in that order, before the costly loading starts.
// The client is made first, so each early return deletes it; they also call Unsetenv themselves,
// because the scope object that would do so does not exist yet.
RecObject *RecNewObject(ResourcePool *pool, VoxiraConfig *config, int *status) {
  install_scorers_once();
  auto *client = new ResourcePoolClient(pool);
  char package_id[kPackageIdSize] = {};
  int code = VoxiraConfigGetStringParameter(config, "package.ID", package_id, kPackageIdSize);
  if (code != VOXIRA_OK) {
    report_nonfatal_error(kNew, "Cannot access %s\n", "package.ID");
    delete client;
    Unsetenv(kPackageVariable);
    set_status(status, code);
    return nullptr;
  }
  PackageId id(package_id);
  // The version must match exactly; a newer package is refused just like an older one.
  if (id.Version() != kRecPackageVersion) {
    report_nonfatal_error(kNew, "Recognition library version %s not compatible with package whose ID is %s.\n",
                          VoxiraVersionName(), package_id);
    delete client;
    Unsetenv(kPackageVariable);
    set_status(status, VOXIRA_VERSION_OR_PACKAGE_MISMATCH);
    return nullptr;
  }
  char location[kPathSize] = {};
  if (VoxiraConfigGetStringParameter(config, "package.Location", location, kPathSize) != VOXIRA_OK) {
    report_nonfatal_error(kNew, "Cannot get package directory.\n");
    delete client;
    Unsetenv(kPackageVariable);
    set_status(status, VOXIRA_NO_PACKAGE);
    return nullptr;
  }
  PackageVariableScope scope(location);
  // The return value is computed before `scope` is destroyed, so the variable lasts through the
  // whole load and is gone when the caller gets the object.
  return RecNewObjectInScope(client, config, status);
}

// Also serves objects whose creation stopped halfway, so optional parts are tested before they are
// freed, or go to a delete that ignores null. A null object counts as success.
int RecDeleteObject(RecObject *object) {
  if (object == nullptr) return VOXIRA_OK;
  if (RecognizerIsValid(object->recognizer)) RecognizerFree(object->recognizer);
  if (object->endpointer != nullptr) EpFree(object->endpointer);
  if (object->kept_utterance != nullptr) free_lbuf(object->kept_utterance);
  delete object->claimant;
  delete object->verification_result;
  FREE(object->required_phrase);
  // The verifier is shared, so it is given back to the pool rather than deleted, and this has to
  // happen while the pool client still exists.
  if (object->verifier != nullptr) {
    SV_VerifierResourceType holder(&object->verifier);
    object->pool->Forget(holder);
  }
  // Last of the owned parts, since the recognizer and the verifier both depend on it.
  delete object->pool;
  object->valid = 0;
  FREEAndCheck(object, sizeof(RecObject), kAccount);
  return VOXIRA_OK;
}

// Each setting is optional: a lookup that fails leaves the recognizer's present value alone and is
// not reported. Only a null argument gives 0, which makes RecNewObjectInScope give up.
int SetPostInitRecognizerConfigParams(RECOGNIZER *recognizer, VoxiraConfig *config) {
  constexpr const char *kFunction = "SetPostInitRecognizerConfigParams";
  if (recognizer == nullptr) {
    report_nonfatal_error(kFunction, "NULL recognizer pointer.\n");
    return 0;
  }
  if (config == nullptr) {
    report_nonfatal_error(kFunction, "NULL configuration pointer.\n");
    return 0;
  }
  PASS *pass = RecognizerGetPass(recognizer);
  // Shared by the four lookups, but read only after one succeeds, so a value left from an earlier
  // setting is not applied to a later one.
  int value = 0;
  if (VoxiraConfigGetIntParameter(config, "rec.RejectWeight", &value) == VOXIRA_OK) {
    PassSetRejectWeight(pass, value);
    report_info(kFunction, "Setting Reject Weight to %d for all passes.\n", value);
  }
  if (VoxiraConfigGetIntParameter(config, "rec.Pruning", &value) == VOXIRA_OK) {
    PassSetPruning(pass, value);
    report_info(kFunction, "Setting Pruning to %d for all passes.\n", value);
  }
  if (VoxiraConfigGetIntParameter(config, "rec.NumNBest", &value) == VOXIRA_OK) {
    PassSetNumNBest(pass, value);
    report_info(kFunction, "Setting NumNBest to %d for all passes.\n", value);
  }
  if (VoxiraConfigGetIntParameter(config, "rec.Interpret", &value) == VOXIRA_OK) {
    // Interpretation is set on the recognizer itself, whereas the three settings above go to its
    // pass.
    RecognizerSetInterpret(recognizer, value);
    report_info(kFunction, "Setting interpretation to %d.\n", value);
  }
  return 1;
}
