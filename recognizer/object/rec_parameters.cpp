// Run-time parameters of the recognizer object: checked against the table of known parameters,
// then handed to their owner ("ep" to this object's endpointer, the engine owners to the
// recognizer's dispatch).
#include <cstring>

#include "audio/endpointer_parameters.h"
#include "recognizer/core/recognizer_parameters.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/object/rec_object_check.h"
#include "recognizer/object/rec_sv_requests.h"
#include "utilities/parameter_table.h"
#include "utilities/voxira_status.h"

namespace {

// kNone is not a failure: it means the table knows the name but neither the endpointer nor the
// recognizer owns it. The public functions turn it into VOXIRA_IRRELEVANT_PARAMETER.
enum class Route { kEndpointer, kRecognizer, kNone };

// Owner codes of the parameter table.
constexpr int kOwnerEndpointer = 8;
// An owner code must be listed here for its parameters to reach the recognizer. A code that is
// neither here nor 8, such as 1, leaves the route at kNone.
constexpr int kRecognizerOwners[] = {0 /* obs */, 2 /* pp */, 3 /* nbest */, 4 /* bt */, 5 /* ppr */,
                                     6 /* gp */,  7 /* pass1 */, 9 /* rec */, 20 /* rescore */};

// Writes *route only when the owner lookup succeeds, so callers must test the status before they
// read the route.
int route_of(const char *name, Route *route) {
  int owner = -1;
  int status = GetParameterOwner(name, &owner);
  if (status != VOXIRA_OK) return status;
  *route = Route::kNone;
  if (owner == kOwnerEndpointer) *route = Route::kEndpointer;
  for (int code : kRecognizerOwners)
    if (owner == code) *route = Route::kRecognizer;
  return VOXIRA_OK;
}

// The checks every setter makes before its owner sees the value; 0 with the route.
template <typename Check>
int check_set(const RecObject *object, const char *function, const char *name, Check value_check, Route *route) {
  // Each step runs only while the status is still VOXIRA_OK, so the first failure is the one
  // returned and the route is looked up last, for a value that has passed.
  int status = RecObjectCheck(object, function);
  if (status == VOXIRA_OK) status = IsSettableAtRunTime(name);
  // The callable carries the name and the typed value, which lets one template serve the int,
  // float and string setters.
  if (status == VOXIRA_OK) status = value_check();
  if (status == VOXIRA_OK) status = route_of(name, route);
  return status;
}

// The getters' counterpart of check_set. There is no value to check, so the parameter's type is
// checked instead, before an owner writes through the caller's pointer.
int check_get(const RecObject *object, const char *function, const char *name, int (*type_check)(const char *),
              Route *route) {
  int status = RecObjectCheck(object, function);
  if (status == VOXIRA_OK) status = IsGettableAtRunTime(name);
  if (status == VOXIRA_OK) status = type_check(name);
  if (status == VOXIRA_OK) status = route_of(name, route);
  return status;
}

// Verification requests go to their own handlers once the object is known to be valid.
template <typename Handler>
int sv_request(RecObject *object, const char *function, Handler handler) {
  // The handlers dereference the object without testing it, so this check has to come first.
  const int status = RecObjectCheck(object, function);
  return status != VOXIRA_OK ? status : handler();
}

// Compares the first 6 characters only, so it also accepts names that the handlers do not know. A
// null name gives false and goes on to the ordinary checks.
bool is_sv_name(const char *name) { return name != nullptr && std::strncmp(name, "rec.sv", 6) == 0; }

}  // namespace

// Tries the verification handlers first and the parameter table second. A name the handlers
// recognise returns here, without the table's run-time and value checks.
int RecSetIntParameter(RecObject *object, const char *name, int value) {
  if (is_sv_name(name)) {
    const int sv = sv_request(object, "RecSetIntParameter", [&] { return RecSvSetInt(object, name, value); });
    // kNotVerificationRequest means only that the prefix matched and the name did not; such a name
    // carries on as an ordinary parameter. Any other status is final, including a failed object
    // check.
    if (sv != kNotVerificationRequest) return sv;
  }
  // Left uninitialised, because check_set fills it whenever it returns VOXIRA_OK and it is not
  // read otherwise.
  Route route;
  int status = check_set(object, "RecSetIntParameter", name, [&] { return CheckIntParameterValue(name, value); }, &route);
  if (status != VOXIRA_OK) return status;
  if (route == Route::kEndpointer) return EpSetIntParameter(object->endpointer, name, value);
  if (route == Route::kRecognizer) return RecognizerSetIntParameter(object->recognizer, name, value);
  return VOXIRA_IRRELEVANT_PARAMETER;
}

int RecSetFloatParameter(RecObject *object, const char *name, float value) {
  if (is_sv_name(name)) {
    const int sv = sv_request(object, "RecSetFloatParameter", [&] { return RecSvSetFloat(object, name, value); });
    if (sv != kNotVerificationRequest) return sv;
  }
  Route route;
  int status =
      check_set(object, "RecSetFloatParameter", name, [&] { return CheckFloatParameterValue(name, value); }, &route);
  if (status != VOXIRA_OK) return status;
  if (route == Route::kEndpointer) return EpSetFloatParameter(object->endpointer, name, value);
  if (route == Route::kRecognizer) return RecognizerSetFloatParameter(object->recognizer, name, value);
  return VOXIRA_IRRELEVANT_PARAMETER;
}

// The same value pointer goes to the check and then to the owner, so it must stay valid for the
// whole call.
int RecSetStringParameter(RecObject *object, const char *name, const char *value) {
  if (is_sv_name(name)) {
    const int sv = sv_request(object, "RecSetStringParameter", [&] { return RecSvSetString(object, name, value); });
    if (sv != kNotVerificationRequest) return sv;
  }
  Route route;
  int status =
      check_set(object, "RecSetStringParameter", name, [&] { return CheckStringParameterValue(name, value); }, &route);
  if (status != VOXIRA_OK) return status;
  if (route == Route::kEndpointer) return EpSetStringParameter(object->endpointer, name, value);
  if (route == Route::kRecognizer) return RecognizerSetStringParameter(object->recognizer, name, value);
  return VOXIRA_IRRELEVANT_PARAMETER;
}

int RecGetIntParameter(RecObject *object, const char *name, int *value) {
  if (is_sv_name(name)) {
    const int sv = sv_request(object, "RecGetIntParameter", [&] { return RecSvGetInt(object, name, value); });
    if (sv != kNotVerificationRequest) return sv;
  }
  Route route;
  // Bool parameters have no getter of their own; they are read through this one as int.
  int status = check_get(object, "RecGetIntParameter", name, CheckParameterIsIntOrBool, &route);
  if (status != VOXIRA_OK) return status;
  if (route == Route::kEndpointer) return EpGetIntParameter(object->endpointer, name, value);
  if (route == Route::kRecognizer) return RecognizerGetIntParameter(object->recognizer, name, value);
  return VOXIRA_IRRELEVANT_PARAMETER;
}

int RecGetFloatParameter(RecObject *object, const char *name, float *value) {
  if (is_sv_name(name)) {
    const int sv = sv_request(object, "RecGetFloatParameter", [&] { return RecSvGetFloat(object, name, value); });
    if (sv != kNotVerificationRequest) return sv;
  }
  Route route;
  int status = check_get(object, "RecGetFloatParameter", name, CheckParameterIsFloat, &route);
  if (status != VOXIRA_OK) return status;
  if (route == Route::kEndpointer) return EpGetFloatParameter(object->endpointer, name, value);
  if (route == Route::kRecognizer) return RecognizerGetFloatParameter(object->recognizer, name, value);
  return VOXIRA_IRRELEVANT_PARAMETER;
}

int RecGetStringParameter(RecObject *object, const char *name, char *buffer, int size) {
  if (is_sv_name(name)) {
    const int sv = sv_request(object, "RecGetStringParameter", [&] { return RecSvGetString(object, name, buffer, size); });
    if (sv != kNotVerificationRequest) return sv;
  }
  Route route;
  // Only the type is checked here; buffer and size go to the owner as the caller gave them.
  int status = check_get(object, "RecGetStringParameter", name, CheckParameterIsString, &route);
  if (status != VOXIRA_OK) return status;
  if (route == Route::kEndpointer) return EpGetStringParameter(object->endpointer, name, buffer, size);
  if (route == Route::kRecognizer) return RecognizerGetStringParameter(object->recognizer, name, buffer, size);
  return VOXIRA_IRRELEVANT_PARAMETER;
}
